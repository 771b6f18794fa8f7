// What the glyph renderer draws for the font formats to pack: the soft-font picture and metrics,
// the Asian encodings, and the two glyph-source interfaces the formats read from (the program
// draws with the chosen font, the format tests with fixed drawings of their own).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Text metrics of the chosen font on a bitmap canvas, in pixels.
struct SoftFontMetrics {
    int height = 0;        // ascent plus descent
    int descent = 0;
    int maxCharWidth = 0;
    std::string faceName;  // in the ANSI code page
};

// One character drawn in black on a white monochrome picture at (0, 0): textHeight rows of
// textWidth rounded up to a multiple of 8 columns; bit 1 is white (paper), bit 0 ink, most
// significant bit leftmost.
struct SoftGlyphPicture {
    int textHeight = 0;  // H
    int textWidth = 0;   // Wt, the advance of the character
    std::string rows;    // textHeight * Stride() bytes
    int PaddedWidth() const { return (textWidth + 7) / 8 * 8; }  // Wp
    int Stride() const { return PaddedWidth() / 8; }
};

// Where the glyphs of a soft font come from; the program draws them with the chosen font, the
// format tests with a fixed drawing of their own.
class SoftGlyphSource {
public:
    virtual ~SoftGlyphSource() = default;
    virtual SoftFontMetrics Metrics() = 0;
    // Measures and draws one character code (32 to 255); false when its measured width or height
    // is 0 (the character has nothing to draw).
    virtual bool Draw(int code, SoftGlyphPicture& picture) = 0;
};

// An encoding of the Asian bitmap font generator: its command letters, code page and byte ranges.
struct AsianEncoding {
    int index;                 // position in the generator's encoding list
    char kind;                 // kind letter of the download command
    const char* name;          // encoding name of the download command
    const char* codec;         // iconv name of the code page
    std::vector<std::pair<int, int>> leadRanges;
    int firstTrail;
    int lastTrail;
    bool big5;                 // trail bytes 127 to 160 are passed over
};

// Draws one glyph with ink as 1: a double-byte glyph is dots rows of dots/8 bytes, a half-width
// glyph dots rows of (dots - 8)/8 bytes; rows from the top, most significant bit leftmost.
class AsianGlyphSource {
public:
    virtual ~AsianGlyphSource() = default;
    virtual void DrawDoubleByte(unsigned char lead, unsigned char trail, unsigned char* rows) = 0;
    virtual void DrawHalfWidth(unsigned char code, unsigned char* rows) = 0;
};
