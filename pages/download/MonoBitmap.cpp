/*
 * Converts pictures into one-bit BMP files. MonoBmpFromFile opens a regular file, decodes it with
 * QImageReader and hands the image to MonoBmpBytes. MonoBmpBytes writes the 14-byte file header,
 * the 40-byte info header and a two-entry palette, then copies the rows from MonoRows bottom-up
 * with padding. MonoRows decides each pixel through IsWhitePixel.
 */
#include "pages/download/MonoBitmap.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QImageReader>
#include <unistd.h>

namespace {

void PutLE32(QByteArray& out, quint32 v)
{
    // Least significant byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutLE16(QByteArray& out, quint16 v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

}  // namespace

bool IsWhitePixel(QRgb pixel)
{
    const int a = qAlpha(pixel);
    // Composite over white.
    const int r = (qRed(pixel) * a + 255 * (255 - a)) / 255;
    const int g = (qGreen(pixel) * a + 255 * (255 - a)) / 255;
    const int b = (qBlue(pixel) * a + 255 * (255 - a)) / 255;
    return qGray(r, g, b) >= 128;
}

QByteArray MonoRows(const QImage& image)
{
    QByteArray rows;
    if (image.isNull()) return rows;
    const int w = image.width();
    const int h = image.height();
    // Width 10 gives 2 bytes per row; the bits for x 10 to 15 stay 0.
    const int rowBytes = (w + 7) / 8;
    rows.reserve(rowBytes * h);
    for (int y = 0; y < h; ++y) {
        for (int byte = 0; byte < rowBytes; ++byte) {
            unsigned char v = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // The x < w test keeps the padding bits of the last byte at 0.
                if (x < w && IsWhitePixel(image.pixel(x, y))) v = static_cast<unsigned char>(v | (0x80 >> bit));
            }
            rows.append(static_cast<char>(v));
        }
    }
    return rows;
}

QByteArray MonoBmpBytes(const QImage& image)
{
    QByteArray out;
    if (image.isNull()) return out;
    const int w = image.width();
    const int h = image.height();
    const int rowBytes = (w + 7) / 8;
    // File rows are padded to a multiple of four bytes: rowBytes 5 gives a stride of 8, so each
    // row gets three zero bytes.
    const int stride = (rowBytes + 3) / 4 * 4;
    const QByteArray rows = MonoRows(image);
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the 8-byte
    // palette, at byte 62.
    const quint32 dataOffset = 14 + 40 + 8;
    const quint32 imageSize = static_cast<quint32>(stride) * static_cast<quint32>(h);
    // File header.
    out.append("BM");
    PutLE32(out, dataOffset + imageSize);
    PutLE32(out, 0);
    PutLE32(out, dataOffset);
    // Info header.
    PutLE32(out, 40);
    PutLE32(out, static_cast<quint32>(w));
    // A positive height marks the rows as stored bottom-up, which is why the row loop starts at h
    // - 1.
    PutLE32(out, static_cast<quint32>(h));
    // One colour plane, then one bit per pixel.
    PutLE16(out, 1);
    PutLE16(out, 1);
    PutLE32(out, 0);  // no compression
    PutLE32(out, imageSize);
    // The two zeros are the horizontal and vertical resolution; then come two palette colours
    // used, and 0 meaning all of them are important.
    PutLE32(out, 0);
    PutLE32(out, 0);
    PutLE32(out, 2);
    PutLE32(out, 0);
    // Palette: black, then white (blue, green, red, reserved).
    out.append(QByteArray("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8));
    // Rows bottom-up.
    for (int y = h - 1; y >= 0; --y) {
        // The palette puts white at index 1, which matches MonoRows' bit 1 for white.
        out.append(rows.constData() + static_cast<qsizetype>(y) * rowBytes, rowBytes);
        out.append(QByteArray(stride - rowBytes, '\0'));
    }
    return out;
}

QByteArray MonoBmpFromFile(const QString& path, QString* reason)
{
    // Only a regular file is opened: a named pipe or a device in its place would never end the read.
    platform::FileReadStatus status = platform::FileReadStatus::Ok;
    std::string error;
    const QByteArray name = path.toLocal8Bit();
    const int fd = platform::OpenRegularFile(std::string(name.constData(), static_cast<size_t>(name.size())), &status,
                                             &error);
    // A negative descriptor means the open failed, and error holds its text.
    if (fd < 0) {
        if (reason) *reason = QStringLiteral("Cannot load the picture %1: %2").arg(path, QString::fromLocal8Bit(error.c_str()));
        return QByteArray();
    }
    QFile file;
    // With AutoCloseHandle the QFile closes fd when it is destroyed; if open fails, the descriptor
    // is closed here by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (reason) *reason = QStringLiteral("Cannot load the picture %1: %2").arg(path, file.errorString());
        return QByteArray();
    }
    QImageReader reader(&file);
    // With auto-transform off, the pixel rows stay as stored, with no rotation from orientation
    // metadata.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (reason) *reason = QStringLiteral("Cannot load the picture %1: %2").arg(path, reader.errorString());
        return QByteArray();
    }
    return MonoBmpBytes(image);
}
