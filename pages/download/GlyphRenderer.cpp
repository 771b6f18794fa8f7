/*
 * Turns characters into one-bit glyph rows with the installed fonts. InkCanvas owns a QImage and a
 * QPainter that stays active for the canvas's lifetime. Each Draw clears the picture to white,
 * draws the text on the ascent line and thresholds every pixel into packed bits.
 * QtAsianGlyphSource keeps a full-width and a half-width canvas and decodes byte pairs to UTF-16
 * through iconv before drawing. QtSoftGlyphSource measures each character on a 1-by-1 96-dpi image
 * and builds a fresh canvas sized to that character.
 */
#include "pages/download/GlyphRenderer.h"

#include "pages/download/Cfontmethod.h"
#include "platform/AnsiText.h"

#include <QFontMetrics>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

constexpr int kDotsPerMeter96 = 3780;  // a 96-dpi canvas

}  // namespace

InkCanvas::InkCanvas(int width, int height, const QFont& font)
{
    SetImageSize(image_, width, height);
    // The painter is begun once here and ended only in the destructor, so every Draw reuses the
    // same painter, font and pen.
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, false);
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    // The ascent is measured against the image itself, so it matches the resolution the painter
    // draws at.
    ascent_ = QFontMetrics(font, &image_).ascent();
}

InkCanvas::~InkCanvas() { painter_.end(); }

void InkCanvas::Draw(const QString& text, unsigned char* rows, bool inkIsOne)
{
    const int w = image_.width();
    const int h = image_.height();
    painter_.fillRect(0, 0, w, h, Qt::white);
    if (!text.isEmpty()) painter_.drawText(0, ascent_, text);
    // Width 24 gives 3 bytes per row; width 17 also gives 3, with the last 7 bits of the third
    // byte left at the fill value.
    const int stride = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        const uchar* line = image_.constScanLine(y);
        unsigned char* out = rows + static_cast<size_t>(y) * stride;
        // Each row starts at 0x00 when ink is 1 and at 0xFF when paper is 1; a dark pixel then
        // flips its bit, so ink reads 1 in the first case and 0 in the second.
        for (int i = 0; i < stride; ++i) out[i] = inkIsOne ? 0x00 : 0xFF;
        for (int x = 0; x < w; ++x) {
            // Each pixel is read as one byte of the scan line, and under 128 counts as ink; x >> 3
            // picks the byte and 0x80 >> (x & 7) the bit, so x = 10 flips 0x20 in byte 1.
            if (line[x] < 128) out[x >> 3] ^= static_cast<unsigned char>(0x80 >> (x & 7));
        }
    }
}

struct QtAsianGlyphSource::Decoder {
    // A value of -1 cast to iconv_t is iconv_open's failure value, so the destructor closes only a
    // descriptor that was actually opened.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Decoder()
    {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // The pair as text; empty when the code page has no character for it.
    QString Decode(unsigned char lead, unsigned char trail)
    {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[16];
        char* ip = in;
        char* op = out;
        size_t il = 2, ol = sizeof out;
        // Resetting the conversion state first keeps a previous pair's shift state from affecting
        // this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A failed conversion, or a pair left partly unconverted (il not 0), gives empty text,
        // which DrawDoubleByte treats as a blank glyph.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return QString();
        // The output is UTF-16LE, so every two bytes form one code unit, low byte first; a
        // character outside the basic plane comes out as a surrogate pair of two units.
        const size_t n = static_cast<size_t>(op - out) / 2;
        QString text;
        for (size_t i = 0; i < n; ++i)
            text += QChar(static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                                (static_cast<unsigned char>(out[2 * i + 1]) << 8)));
        return text;
    }
};

// The half-width canvas is dots - 8 pixels wide: with dots 24 it is 16 pixels, or two bytes per
// row.
QtAsianGlyphSource::QtAsianGlyphSource(const QFont& chosenFont, const AsianEncoding& encoding, int dots)
    : decoder_(new Decoder),
      full_(dots, dots,
            SetCanvasFontHeightCharset(encoding.big5 ? chosenFont : QFont(chosenFont.family()), dots, chosenFont)),
      half_(dots - 8, dots, SetCanvasFontHeight(QFont(chosenFont.family()), dots))
{
    // If the code page cannot be opened, the exception leaves the object unconstructed, and the
    // members already built, including the Decoder, are destroyed.
    decoder_->cd = iconv_open("UTF-16LE", encoding.codec);
    if (decoder_->cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("The code page ") + encoding.codec + " is not available.");
}

QtAsianGlyphSource::~QtAsianGlyphSource() = default;

void QtAsianGlyphSource::DrawDoubleByte(unsigned char lead, unsigned char trail, unsigned char* rows)
{
    const QString text = decoder_->Decode(lead, trail);
    // Returning without drawing leaves rows exactly as the caller passed them.
    if (text.isEmpty()) return;  // left blank
    full_.Draw(text, rows);
}

void QtAsianGlyphSource::DrawHalfWidth(unsigned char code, unsigned char* rows)
{
    // Code 0 leaves rows untouched; any other byte is drawn as the Unicode character with the same
    // number, so 0xA4 becomes U+00A4.
    if (code == 0) return;
    half_.Draw(QString(QChar(static_cast<char16_t>(code))), rows);
}

QtSoftGlyphSource::QtSoftGlyphSource(const QFont& chosenFont)
    : font_(BitFont(chosenFont)), device_(1, 1, QImage::Format_Grayscale8)
{
    // 3780 dots per metre is about 96 dpi (3780 × 0.0254 ≈ 96); QFontMetrics uses this resolution
    // to turn the font's size into pixels.
    device_.setDotsPerMeterX(kDotsPerMeter96);
    device_.setDotsPerMeterY(kDotsPerMeter96);
}

SoftFontMetrics QtSoftGlyphSource::Metrics()
{
    const QFontMetrics fm(font_, &device_);
    SoftFontMetrics m;
    m.height = fm.ascent() + fm.descent();
    m.descent = fm.descent();
    m.maxCharWidth = fm.maxWidth();
    m.faceName = font_.family().toLatin1().toStdString();
    return m;
}

QString SoftFontCharacter(int code)
{
    // The code is a byte of the ANSI code page (Windows-1252): 0x80 to 0x9F are the euro sign,
    // quotes, dashes and the like, as the language files read them.
    return QString::fromStdString(Windows1252ToUtf8(std::string(1, static_cast<char>(code & 0xFF))));
}

bool QtSoftGlyphSource::Draw(int code, SoftGlyphPicture& picture)
{
    const QString text = SoftFontCharacter(code);
    const QFontMetrics fm(font_, &device_);
    picture.textHeight = fm.ascent() + fm.descent();
    picture.textWidth = fm.horizontalAdvance(text);
    // For a zero height or width, false is returned before any canvas is made; the measured sizes
    // are still written and rows is left as it was.
    if (picture.textHeight <= 0 || picture.textWidth <= 0) return false;
    // The canvas is PaddedWidth wide, so its row stride matches picture.Stride(): a textWidth of
    // 13 gives 16 columns and 2 bytes per row.
    InkCanvas canvas(picture.PaddedWidth(), picture.textHeight, font_);
    picture.rows.assign(static_cast<size_t>(picture.textHeight) * picture.Stride(), '\0');
    // Passing inkIsOne as false makes paper the 1 bit, as SoftGlyphPicture expects.
    canvas.Draw(text, reinterpret_cast<unsigned char*>(&picture.rows[0]), false);
    return true;
}
