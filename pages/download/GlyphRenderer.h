// Glyph drawing with the installed fonts: text drawn with QPainter into a greyscale picture with
// antialiasing and font merging off, then thresholded into bits.
#pragma once

#include "pages/download/GlyphSource.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>

// A picture of a fixed size that one font draws on, the top of its cell at row 0.
class InkCanvas {
public:
    InkCanvas(int width, int height, const QFont& font);
    ~InkCanvas();
    InkCanvas(const InkCanvas&) = delete;
    InkCanvas& operator=(const InkCanvas&) = delete;

    // Draws the text at (0, 0) and writes the picture's rows, (width + 7) / 8 bytes each, most
    // significant bit leftmost; inkIsOne chooses whether ink or paper is the 1 bit.
    void Draw(const QString& text, unsigned char* rows, bool inkIsOne = true);
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    QPainter painter_;
    int ascent_ = 0;
};

// The glyphs of an Asian font from the generator's chosen font: the double-byte glyphs of Big5
// with the whole font, those of the other encodings and all half-width glyphs with its face name
// only; each fitted into the dot count. Byte pairs are decoded through the encoding's code page;
// a pair that does not decode gives a blank glyph.
class QtAsianGlyphSource : public AsianGlyphSource {
public:
    QtAsianGlyphSource(const QFont& chosenFont, const AsianEncoding& encoding, int dots);
    ~QtAsianGlyphSource() override;
    void DrawDoubleByte(unsigned char lead, unsigned char trail, unsigned char* rows) override;
    void DrawHalfWidth(unsigned char code, unsigned char* rows) override;

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    InkCanvas full_;
    InkCanvas half_;
};

// The character a soft font's code stands for: the byte in the ANSI code page (Windows-1252).
QString SoftFontCharacter(int code);

// The glyphs of a soft font from the chosen font on a 96-dpi bitmap canvas; character codes
// are taken in the ANSI code page.
class QtSoftGlyphSource : public SoftGlyphSource {
public:
    explicit QtSoftGlyphSource(const QFont& chosenFont);
    SoftFontMetrics Metrics() override;
    bool Draw(int code, SoftGlyphPicture& picture) override;

private:
    QFont font_;
    QImage device_;
};
