// The font handlers of the download page: the "Font" button, the font ID chooser and the
// preparation of soft fonts, TrueType fonts and tables and Asian fonts.
#include "pages/download/Frame_Ferrun.h"

void TFerrunFrame::BitBtn_FontClick() {}

std::string TFerrunFrame::ChooseFontId(const std::string& /*prefix*/, int /*rootIndex*/) { return std::string(); }

void TFerrunFrame::PrepareSoftFont() {}

void TFerrunFrame::PrepareTrueTypeFont() {}

void TFerrunFrame::PrepareTrueTypeTable() {}

void TFerrunFrame::PrepareAsianFont() {}

void TFerrunFrame::WriteSoftFontHeader(QByteArray& /*stream*/) {}

void TFerrunFrame::WriteSoftFontGlyph(int /*code*/, QByteArray& /*stream*/) {}

QFontMetrics TFerrunFrame::GetFontMetrics() { return QFontMetrics(font()); }

uint16_t TFerrunFrame::ToBigEndian16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

void TFerrunFrame::ClearPicture(QImage& /*picture*/) {}

int TFerrunFrame::CountBlankTopRows(const QImage& /*bitmap*/) { return 0; }

int TFerrunFrame::CountBlankBottomRows(const QImage& /*bitmap*/) { return 0; }

int TFerrunFrame::CountBlankLeftColumns(const QImage& /*bitmap*/) { return 0; }
