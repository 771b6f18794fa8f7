#include "pages/download/Cfontmethod.h"

#include <QFontMetrics>

void ClearImage(QImage& image) { image.fill(Qt::white); }

void SetImageSize(QImage& image, int width, int height)
{
    image = QImage(width, height, QImage::Format_Grayscale8);
    // Point sizes are taken at 96 dots per inch, as on a bitmap canvas of the screen.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    ClearImage(image);
}

QFont BitFont(QFont font)
{
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont SetCanvasFontHeight(const QFont& canvasFont, int height)
{
    QFont font(canvasFont.family());
    font.setWeight(canvasFont.bold() ? QFont::Bold : QFont::Normal);
    font.setItalic(canvasFont.italic());
    font.setUnderline(canvasFont.underline());
    font.setStrikeOut(canvasFont.strikeOut());
    font = BitFont(font);
    // A plain pixel size would give a taller cell than asked for in most faces (and clip): take
    // the largest size whose ascent and descent fit.
    for (int size = height; size > 1; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= height) return font;
    }
    font.setPixelSize(1);
    return font;
}

QFont SetCanvasFontHeightCharset(const QFont& canvasFont, int height, const QFont& /*font*/)
{
    return SetCanvasFontHeight(canvasFont, height);
}
