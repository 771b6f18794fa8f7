// The Asian bitmap font download file: the four encodings with their byte ranges, the walk over
// every double-byte slot, and the file with its command line and XOR-checked blocks. Glyphs come
// from a source the caller gives (the program draws them with the chosen font).
#pragma once

#include "pages/download/GlyphSource.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// 0 Big5, 1 GB, 2 Shift-JIS, 3 Korean; anything else gives Big5.
const AsianEncoding& AsianEncodingAt(int index);
// The number of double-byte slots the walk visits.
int AsianSlotCount(const AsianEncoding& encoding);

// Appends the glyphs of one lead range (lead byte outer, trail byte inner); afterLead runs after
// each lead byte (the progress gauge).
void RenderDoubleByteGlyphs(std::string& out, int firstLead, int firstTrail, int lastLead, int lastTrail, int dots,
                            bool big5, AsianGlyphSource& source, const std::function<void()>& afterLead = {});
// Appends the 128 half-width glyphs of the codes 0 to 127.
void RenderHalfWidthGlyphs(std::string& out, int dots, AsianGlyphSource& source,
                           const std::function<void()>& afterGlyph = {});
// All glyphs of an encoding: the double-byte part over every lead range, then the half-width
// glyphs. doubleByteSize receives D.
std::string RenderAsianGlyphs(const AsianEncoding& encoding, int dots, AsianGlyphSource& source, int* doubleByteSize,
                              const std::function<void()>& afterLead = {});

// "AZ" and the ID.
std::string AsianObjectName(int id);
// The download file: two CR, the command line, the glyph data in XOR-checked blocks of 1000
// bytes, "~X5".
std::string AsianFontFileBytes(const std::string& glyphs, const AsianEncoding& encoding, int id, int dots,
                               int doubleByteSize, const std::function<void()>& afterBlock = {});
