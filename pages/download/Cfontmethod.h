// Drawing helpers of the font generators: the white picture glyphs are drawn on, and the fonts
// fitted to a cell height in pixels.
#pragma once

#include <QFont>
#include <QImage>

// Paints the whole picture white.
void ClearImage(QImage& image);
// Makes the picture a white greyscale picture of that size.
void SetImageSize(QImage& image, int width, int height);
// The canvas font with its cell height (ascent plus descent) fitted into height pixels: face,
// bold, italic, underline and strike-out kept, antialiasing and font merging off.
QFont SetCanvasFontHeight(const QFont& canvasFont, int height);
// The same for the font of a given character set; fonts carry no character set here, so the
// result is that of SetCanvasFontHeight.
QFont SetCanvasFontHeightCharset(const QFont& canvasFont, int height, const QFont& font);
// The font ready for drawing bits: antialiasing and font merging off.
QFont BitFont(QFont font);
