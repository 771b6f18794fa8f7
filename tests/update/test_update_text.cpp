// Reading identify answers, the emulation letter, connection records and the page's texts.
#include "common/support_tempdir.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/Frame_Novlet.h"
#include "pages/update/UpdateImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Resolution(const std::string& model, const std::string&)
{
    if (model == "RL4") return "300";
    if (model == "TL41") return "203";
    return "200";
}

TEST(UpdateIdentify, AnswerForms)
{
    struct Case {
        const char* answer;
        int ok;
        int cloud;
        const char* model;
        const char* version;
        const char* dpi;
        const char* emulation;
        const char* identify;
    };
    const Case cases[] = {
        {"RL4 G1.001\r\n", 1, 0, "RL4", "G1.001", "300", "QXPL", "RL4 G1.001"},
        {"TL41 Z2.10", 1, 0, "TL41", "Z2.10", "203", "QZPL", "TL41 Z2.10"},
        {"X E1.0\r\n", 1, 0, "X", "E1.0", "200", "QEPL", "X E1.0"},
        {"X V1.0\r\n", 1, 0, "X", "V1.0", "200", "Auto", "X V1.0"},
        {"X g1.0\r\n", 1, 0, "X", "g1.0", "200", "Auto", "X g1.0"},          // case-sensitive
        {"X 1.0\r\n", 1, 0, "X", "1.0", "200", "Auto", "X 1.0"},             // "." too early: unchanged
        {"BOOT V1.00\r\nF/W : RL4 G1.001\r\n", 1, 1, "RL4", "G1.001", "300", "QXPL", "RL4 G1.001"},
        // An answer the printer's silence ended has no line end: its version, or model, stays whole.
        {"BOOT F/W : RL4 G1.001", 1, 1, "RL4", "G1.001", "300", "QXPL", "RL4 G1.001"},
        {"BOOT V1.00\r\nF/W : RL4 G1.001\r", 1, 1, "RL4", "G1.001", "300", "QXPL", "RL4 G1.001"},
        {"BOOT V1.00\r\nModel : RL4\r\n", 1, 1, "RL4", "N/A", "300", "Auto", "RL4"},
        {"BOOT V1.00\r\nModel : RL4", 1, 1, "RL4", "N/A", "300", "Auto", "RL4"},
        // Both markers: the "F/W :" line alone decides.
        {"BOOT\r\nF/W : TL41 Z2.10\r\nModel : RL4\r\n", 1, 1, "TL41", "Z2.10 Model : RL4", "203", "QZPL",
         "TL41 Z2.10  Model : RL4"},
        // A boot answer without a blank after "F/W :" sets no model: nothing is inherited.
        {"BOOT F/W : G1.001\r\n", 1, 1, "", "", "200", "QXPL", "G1.001"},
        {"RL4  G1.001\r\n", 0, 1, "", "", "200", "Auto", ""},
        {"RL4 G1.001 extra\r\n", 0, 1, "", "", "200", "Auto", ""},
        {"RL4\r\n", 0, 1, "", "", "200", "Auto", ""},
        {"", 0, 1, "", "", "200", "Auto", ""},
    };
    for (const auto& c : cases) {
        const IdentifyResult r = ParseIdentifyReply(c.answer, &Resolution, "");
        EXPECT_EQ(r.Ok, c.ok) << c.answer;
        EXPECT_EQ(r.CloudFw, c.cloud) << c.answer;
        EXPECT_EQ(r.Model, c.model) << c.answer;
        EXPECT_EQ(r.FirmwareVersion, c.version) << c.answer;
        EXPECT_EQ(r.Dpi, c.dpi) << c.answer;
        EXPECT_EQ(r.Emulation, c.emulation) << c.answer;
        EXPECT_EQ(r.IdentifyText, c.identify) << c.answer;
    }
}

// The answer within what the identify read: up to the end of the line that makes it whole; what
// followed in the same read is no part of it, and a reply no line makes whole is no answer.
TEST(UpdateIdentify, TheAnswerEndsWithTheLineThatMakesItWhole)
{
    struct Case {
        std::string reply;
        std::string answer;
        const char* model;     // what the answer identifies; nullptr: nothing
        const char* version;
    };
    const std::string boot = "BOOT V1.00\r\nF/W : RL4 G1.001\r\n";
    const Case cases[] = {
        {boot, boot, "RL4", "G1.001"},
        {boot + "READY\r\n", boot, "RL4", "G1.001"},
        {"RL4 G1.001\r\nREADY\r\n", "RL4 G1.001\r\n", "RL4", "G1.001"},
        {"\r\nRL4 G1.001\n", "\r\nRL4 G1.001\n", "RL4", "G1.001"},
        // A CR followed by anything but an LF ends its line by itself.
        {"BOOT V1.00\r\nF/W : RL4 G1.001\rX", "BOOT V1.00\r\nF/W : RL4 G1.001\r", "RL4", "G1.001"},
        // The model's line ends the answer when it comes first; when the firmware line does, that one.
        {"BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 G1.001\r\n", "BOOT V1.00\r\nModel : RL4\r\n", "RL4", "N/A"},
        {"BOOT\r\nF/W : TL41 Z2.10\r\nModel : RL4\r\n", "BOOT\r\nF/W : TL41 Z2.10\r\n", "TL41", "Z2.10"},
        // Not whole: no identity, not even a piece of one.
        {"BOOT V1.00\r\nF/W : RL4 G1.001\r", "", nullptr, nullptr},
        {"BOOT V1.00\r\nF/W : RL4 G1.", "", nullptr, nullptr},
        {"BOOT V1.00\r\nF/W :", "", nullptr, nullptr},
        {"BOOT V1.00\r\n", "", nullptr, nullptr},
        {"RL4 G1.001", "", nullptr, nullptr},
        {"RL4 G1.001 extra\r\n", "", nullptr, nullptr},
        {"", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        EXPECT_EQ(WholeIdentifyAnswer(c.reply), c.answer);
        if (!c.model) continue;
        const IdentifyResult r = ParseIdentifyReply(WholeIdentifyAnswer(c.reply), &Resolution, "");
        EXPECT_EQ(r.Ok, 1);
        EXPECT_EQ(r.Model, c.model);
        EXPECT_EQ(r.FirmwareVersion, c.version);
    }
}

// A read that ended at the printer's silence: that silence ends the reply's last line, so an
// answer whose last line lacks only its line end is whole, and identifies the printer in full. One
// that stops short of what it must say is no answer, silence or not.
TEST(UpdateIdentify, TheSilenceEndsTheAnswersLastLine)
{
    struct Case {
        std::string reply;
        const char* model;     // nullptr: no answer
        const char* version;
        const char* emulation;
        bool lineEnded;        // whole without the silence too
    };
    const Case cases[] = {
        {"BOOT V1.00\r\nF/W : PX-4 G1.001", "PX-4", "G1.001", "QXPL", false},
        {"BOOT V1.00\r\nF/W : PX-4 Z2.10\r", "PX-4", "Z2.10", "QZPL", false},
        {"PX-4 G1.001", "PX-4", "G1.001", "QXPL", false},
        {"BOOT V1.00\r\nModel : PX-4", "PX-4", "N/A", "Auto", false},
        // A line that ended before still ends the answer there.
        {"BOOT V1.00\r\nModel : RL4\r\nF/W : PX-4 G1.001", "RL4", "N/A", "Auto", true},
        {"BOOT V1.00\r\nF/W :", nullptr, nullptr, nullptr, false},
        {"BOOT V1.00\r\nF/W : ", nullptr, nullptr, nullptr, false},
        {"BOOT V1.00\r\n", nullptr, nullptr, nullptr, false},
        {"BOOT V1.00", nullptr, nullptr, nullptr, false},
        {"PX-4 G1.001 more", nullptr, nullptr, nullptr, false},
        {"", nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        const std::string answer = WholeIdentifyAnswer(c.reply, true);
        // Not ended by silence (cut short, or still being read), the last line has not ended.
        EXPECT_EQ(WholeIdentifyAnswer(c.reply, false).empty(), !c.lineEnded);
        if (!c.model) {
            EXPECT_EQ(answer, "");
            continue;
        }
        const IdentifyResult r = ParseIdentifyReply(answer, &Resolution, "");
        EXPECT_EQ(r.Ok, 1);
        EXPECT_EQ(r.Model, c.model);
        EXPECT_EQ(r.FirmwareVersion, c.version);
        EXPECT_EQ(r.Emulation, c.emulation);
    }
}

TEST(UpdateIdentify, EmulationLetterKeepsTheCurrentValueWithoutASuitableDot)
{
    EXPECT_EQ(EmulationFromVersion("G1.0", "QZPL"), "QXPL");
    EXPECT_EQ(EmulationFromVersion("1.0", "QZPL"), "QZPL");
    EXPECT_EQ(EmulationFromVersion(".G10", "QEPL"), "QEPL");
    EXPECT_EQ(EmulationFromVersion("G10", "QEPL"), "QEPL");
    EXPECT_EQ(EmulationFromVersion("AB1.0", "QEPL"), "Auto");
}

TEST(UpdateRecords, BuiltFromInterfacePortAndNumber)
{
    const strConnPara empty = MakeConnPara("", "", 0);
    EXPECT_EQ(empty.Interface, "");
    EXPECT_EQ(empty.BaudRate, 9600);
    EXPECT_EQ(empty.NetPort, 9100);
    EXPECT_EQ(empty.CloudFw, 1);
    EXPECT_EQ(empty.Dpi, "200");
    EXPECT_EQ(empty.Emulation, "Auto");

    EXPECT_EQ(MakeConnPara("lpt", "LPT2", 0).Interface, "LPT");
    EXPECT_EQ(MakeConnPara("lpt", "LPT2", 0).LptCode, 5);
    EXPECT_EQ(MakeConnPara("LPT", "LPT1", 0).LptCode, 0);
    EXPECT_EQ(MakeConnPara("LPT", "lpt2", 0).LptCode, 0);
    const strConnPara com = MakeConnPara("com", "COM3 (USB)", 19200);
    EXPECT_EQ(com.ComPort, "COM3 (USB)");
    EXPECT_EQ(com.BaudRate, 19200);
    const strConnPara net = MakeConnPara("Net", "10.0.0.5", 6101);
    EXPECT_EQ(net.IpAddress, "10.0.0.5");
    EXPECT_EQ(net.NetPort, 6101);
    EXPECT_EQ(MakeConnPara("USB", "RL4#S1", 7).UsbPath, "RL4#S1");
    EXPECT_EQ(MakeConnPara("USB", "RL4#S1", 7).BaudRate, 9600);
    EXPECT_EQ(MakeConnPara("DRIVER", "Queue A", 0).DriverName, "Queue A");
    EXPECT_EQ(MakeConnPara("TCP", "x", 5).IpAddress, "");
}

TEST(UpdatePageText, DetailsStatusPanelAndColours)
{
    strConnPara usb = MakeConnPara("USB", "RL4#S1", 0);
    usb.Model = "RL4";
    usb.FirmwareVersion = "G1.001";
    usb.Emulation = "QXPL";
    usb.Dpi = "300";
    EXPECT_EQ(PrinterDetailText(usb), "USB\r\nRL4#S1\r\nRL4 G1.001 (QXPL)\r\nDPI = 300\r\nCloud F/W = Y");
    strConnPara lpt = MakeConnPara("LPT", "LPT2", 0);
    lpt.CloudFw = 0;
    EXPECT_EQ(PrinterDetailText(lpt), "LPT\r\nLPT2\r\n  (Auto)\r\nDPI = 200\r\nCloud F/W = N");
    EXPECT_EQ(PrinterDetailText(MakeConnPara("DRIVER", "Q", 0)).substr(0, 9), "DRIVER\r\nQ");
    EXPECT_EQ(StatusBarPortText(MakeConnPara("COM", "COM2", 4800)), "COM2:4800");
    EXPECT_EQ(StatusBarPortText(MakeConnPara("LPT", "LPT1", 0)), "LPT1");
    EXPECT_EQ(StatusBarPortText(MakeConnPara("DRIVER", "Q", 0)), "");
    EXPECT_EQ(StatusCellColour("100%"), StatusColour::Green);
    EXPECT_EQ(StatusCellColour("Stop"), StatusColour::Red);
    EXPECT_EQ(StatusCellColour("Fail"), StatusColour::Red);
    EXPECT_EQ(StatusCellColour("37%"), StatusColour::White);
    EXPECT_EQ(StatusCellColour("---"), StatusColour::White);
}

TEST(UpdatePageText, FileMarkerIsLookedForInRegularFilesOnly)
{
    TempDir dir;
    EXPECT_TRUE(FileHoldsMarker(dir.File("lcd.bin", "xxLCD_yy"), "LCD_"));
    EXPECT_FALSE(FileHoldsMarker(dir.File("other.bin", "xxLCD-yy"), "LCD_"));
    EXPECT_FALSE(FileHoldsMarker(dir.path() + "/missing.bin", "LCD_"));
    EXPECT_FALSE(FileHoldsMarker(dir.path(), "LCD_"));

    // A named pipe without a writer is passed over at once, not waited on.
    const std::string pipe = dir.path() + "/pipe.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    bool holds = true;
    std::thread look([&] {
        holds = FileHoldsMarker(pipe, "LCD_");
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool inTime = done;
    if (!inTime) {
        // Release a reader stuck in the open: a writer comes and goes at once.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    look.join();
    EXPECT_TRUE(inTime) << "the look waited on the named pipe";
    EXPECT_FALSE(holds);
}

// The file of a run is read once into memory of its own: what happens to the file afterwards
// (rewritten in place, truncated) never shows in the copy, which every holder shares and which
// goes with the last. Empty files give an empty image; a missing file, and a file above the cap
// (its size named, nothing read), are refused naming the file.
TEST(UpdateImageFile, FilesAreReadOnceIntoOneSharedCopy)
{
    TempDir dir;
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 23);
    content.replace(200000, 4, "~LOA");
    const std::string path = dir.File("image.bin", content);
    std::string reason;
    std::shared_ptr<const QByteArray> image = ReadImageFile(path, &reason);
    ASSERT_TRUE(image) << reason;
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string other(content.size() / 2, 'Z');
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), static_cast<off_t>(content.size() / 2)),
                  static_cast<ssize_t>(other.size()));
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ::close(fd);
    }
    ASSERT_EQ(image->size(), static_cast<qsizetype>(content.size()));
    EXPECT_TRUE(std::string(image->constData(), content.size()) == content);
    std::weak_ptr<const QByteArray> watch = image;
    std::shared_ptr<const QByteArray> second = image;
    image.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());

    const std::string marked = dir.File("marked.bin", content);
    EXPECT_TRUE(ImageFileHoldsMarker(marked, "~LOA"));
    EXPECT_FALSE(ImageFileHoldsMarker(marked, "LCD_"));

    const std::shared_ptr<const QByteArray> empty = ReadImageFile(dir.File("empty.bin", ""), &reason);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());

    reason.clear();
    EXPECT_FALSE(ReadImageFile(dir.path() + "/missing.bin", &reason));
    EXPECT_EQ(reason, "The file " + dir.path() + "/missing.bin does not exist.");

    const std::string huge = dir.path() + "/huge.bin";
    WriteFile(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), kMaxImageFileSize + 1), 0);
    reason.clear();
    EXPECT_FALSE(ReadImageFile(huge, &reason));
    EXPECT_EQ(reason, "The file " + huge + " holds 67108865 bytes; files of more than 67108864 bytes are not sent.");
    EXPECT_FALSE(ImageFileHoldsMarker(huge, "LCD_"));
}

}  // namespace
