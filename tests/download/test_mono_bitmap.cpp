// One-bit BMP files of the download page's pictures: (black, white) palette, white is bit 1.
#include "pages/download/MonoBitmap.h"

#include "common/support_qtapp.h"
#include "common/support_tempdir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_mono_bitmap");

std::string Bytes(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

// The headers of a one-bit BMP of w x h pixels whose rows take stride bytes.
std::string Headers(int w, int h, int stride)
{
    auto le32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    };
    const uint32_t image = static_cast<uint32_t>(stride * h);
    return std::string("BM") + le32(62 + image) + le32(0) + le32(62) + le32(40) + le32(static_cast<uint32_t>(w)) +
           le32(static_cast<uint32_t>(h)) + std::string("\x01\x00\x01\x00", 4) + le32(0) + le32(image) + le32(0) +
           le32(0) + le32(2) + le32(0) + std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
}

TEST(MonoBitmap, ColourPictureBecomesBlackAndWhiteByGreyLevel)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));      // dark red: black
    image.setPixel(1, 0, qRgb(255, 255, 255));  // white
    image.setPixel(2, 0, qRgb(255, 255, 0));    // yellow: white
    image.setPixel(0, 1, qRgb(0, 0, 255));      // blue: black
    image.setPixel(1, 1, qRgb(0, 255, 0));      // green, just below half: black
    image.setPixel(2, 1, qRgba(0, 0, 0, 0));    // transparent: the white behind it
    const std::string expected = Headers(3, 2, 4) + std::string("\x20\0\0\0", 4)  // bottom row first
                                 + std::string("\x60\0\0\0", 4);
    EXPECT_EQ(Bytes(MonoBmpBytes(image)), expected);
}

TEST(MonoBitmap, GreyPictureSplitsAtHalfAndPadsItsRow)
{
    QImage image(9, 1, QImage::Format_Grayscale8);
    const int levels[9] = {0, 127, 128, 255, 200, 10, 128, 127, 255};
    for (int x = 0; x < 9; ++x) image.setPixel(x, 0, qRgb(levels[x], levels[x], levels[x]));
    const std::string expected = Headers(9, 1, 4) + std::string("\x3A\x80\0\0", 4);
    EXPECT_EQ(Bytes(MonoBmpBytes(image)), expected);
}

TEST(MonoBitmap, OneBitFileInQtsPaletteOrderKeepsItsColours)
{
    // Qt writes (white, black) with black as bit 1; the printer's file must turn that round.
    QImage mono(2, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.setPixel(0, 0, 1);
    mono.setPixel(1, 0, 0);
    mono.setPixel(0, 1, 0);
    mono.setPixel(1, 1, 1);
    TempDir dir("ralvo-mono");
    const QString path = QString::fromStdString(dir.path() + "/qt.bmp");
    ASSERT_TRUE(mono.save(path, "BMP"));
    QString reason;
    const QByteArray bmp = MonoBmpFromFile(path, &reason);
    const std::string expected = Headers(2, 2, 4) + std::string("\x80\0\0\0", 4) + std::string("\x40\0\0\0", 4);
    EXPECT_EQ(Bytes(bmp), expected) << reason.toStdString();
    // Loaded back, the file shows the same picture.
    QImage back;
    ASSERT_TRUE(back.loadFromData(bmp, "BMP"));
    EXPECT_EQ(back.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(MonoBitmap, UnreadablePictureGivesNothingAndTheReason)
{
    TempDir dir("ralvo-mono");
    const std::string path = dir.File("broken.bmp", "BM this is not a bitmap");
    QString reason;
    EXPECT_TRUE(MonoBmpFromFile(QString::fromStdString(path), &reason).isEmpty());
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(MonoBmpBytes(QImage()).isEmpty());
}

TEST(MonoBitmap, NamedPipeInPlaceOfThePictureIsRefusedWithoutWaiting)
{
    TempDir dir("ralvo-mono");
    const std::string pipe = dir.path() + "/pipe.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    QString reason;
    EXPECT_TRUE(MonoBmpFromFile(QString::fromStdString(pipe), &reason).isEmpty());
    EXPECT_NE(reason.indexOf(QStringLiteral("is not a regular file")), -1) << reason.toStdString();
}

}  // namespace
