// One-bit bitmaps as the printers take them: a BMP file with the palette (black, white), white
// being bit 1, rows bottom-up, each padded to four bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>

// Whether a pixel becomes white: its grey level (transparency over white) is at least half.
bool IsWhitePixel(QRgb pixel);
// The one-bit rows of an image, top row first, (width + 7) / 8 bytes each, bit 1 for white, most
// significant bit leftmost, unused bits of the last byte 0.
QByteArray MonoRows(const QImage& image);
// The whole BMP file of the image in one bit per pixel; empty for a null image.
QByteArray MonoBmpBytes(const QImage& image);
// Loads a picture file and gives its one-bit BMP file; empty with the reason when it cannot be
// loaded.
QByteArray MonoBmpFromFile(const QString& path, QString* reason);
