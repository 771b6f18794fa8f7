// Files in the program folder that are damaged or unusual: never waited on, never bloated, never
// replaced by something else than what was saved.
#include "common/support_fakesys.h"
#include "common/support_tempdir.h"
#include "platform/Devices.h"
#include "platform/RegularFile.h"
#include "services/Clanguage.h"
#include "services/FactoryPc.h"
#include "services/IniFile.h"
#include "services/ModelResolution.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A named pipe without a writer: opening it for reading the usual way waits for ever.
std::string MakeFifo(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.path() + "/" + name;
    if (::mkfifo(path.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << path << ": " << errno;
    return path;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(RegularFile, ReadsOnlyRegularFilesWithinTheCap)
{
    TempDir dir;
    const std::string plain = dir.File("plain.ini", "[A]\r\nk=v\r\n");
    const std::string fifo = MakeFifo(dir, "pipe.ini");
    MakeDirs(dir.path() + "/folder.ini");
    const std::string link = dir.path() + "/link.ini";
    ASSERT_EQ(::symlink(plain.c_str(), link.c_str()), 0);
    const std::string linkToFifo = dir.path() + "/linkpipe.ini";
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string dangling = dir.path() + "/dangling.ini";
    ASSERT_EQ(::symlink((dir.path() + "/gone").c_str(), dangling.c_str()), 0);

    struct Case {
        std::string path;
        size_t cap;
        platform::FileReadStatus status;
        std::string bytes;
        std::string message;   // part of the message
    };
    using S = platform::FileReadStatus;
    const Case cases[] = {
        {plain, 100, S::Ok, "[A]\r\nk=v\r\n", ""},
        {plain, 10, S::Ok, "[A]\r\nk=v\r\n", ""},   // exactly the cap
        {plain, 9, S::TooLarge, "", plain + " is larger than 9 bytes."},
        {link, 100, S::Ok, "[A]\r\nk=v\r\n", ""},
        {fifo, 100, S::NotRegular, "", fifo + " is not a regular file."},
        {linkToFifo, 100, S::NotRegular, "", linkToFifo + " is not a regular file."},
        {dir.path() + "/folder.ini", 100, S::NotRegular, "", "folder.ini is not a regular file."},
        {"/dev/null", 100, S::NotRegular, "", "/dev/null is not a regular file."},
        {dangling, 100, S::Missing, "", dangling + " does not exist."},
        {dir.path() + "/none.ini", 100, S::Missing, "", "none.ini does not exist."},
    };
    for (const Case& c : cases) {
        std::string bytes = "old", error;
        EXPECT_EQ(platform::ReadRegularFile(c.path, c.cap, bytes, &error), c.status) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
        if (c.message.empty()) {
            EXPECT_EQ(error, "") << c.path;
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    if (::geteuid() != 0) {
        ::chmod(plain.c_str(), 0);
        std::string bytes, error;
        EXPECT_EQ(platform::ReadRegularFile(plain, 100, bytes, &error), S::Failed);
        EXPECT_NE(error.find("Unable to read " + plain), std::string::npos) << error;
    }
}

TEST(RegularFile, NamedPipesInThePlaceOfSettingsAreSkipped)
{
    // Every reader of the program folder returns at once with what a missing file gives.
    TempDir dir;
    MakeFifo(dir, "Deutsch.lng");
    dir.File("English.lng", "[Main]\r\nName=English\r\n[Common]\r\nFile=Datei\r\n");
    MakeFifo(dir, "PortSetting.ini");
    MakeFifo(dir, kPrinterModelFile);
    MakeFifo(dir, kFactoryPcListFile);

    IniFile ini;
    std::string error;
    EXPECT_FALSE(ini.Load(dir.path() + "/PortSetting.ini", &error));
    EXPECT_EQ(error, dir.path() + "/PortSetting.ini is not a regular file.");
    EXPECT_EQ(ini.ToBytes(), "");

    cLanguage loader;
    loader.LoadLanguageFiles(dir.path());
    ASSERT_EQ(LanguageList.size(), 2u);
    EXPECT_EQ(LanguageList[0].Name, "New");   // the pipe gives the built-in texts
    EXPECT_EQ(LanguageList[1].Common.File, "Datei");

    EXPECT_EQ(GetModelResolution("RL4", dir.path()), "200");
    std::vector<std::string> list{"stale"};
    ReadFactoryPcList(list, dir.path());
    EXPECT_TRUE(list.empty());
}

TEST(IniSave, KeepsThePermissionsOfTheReplacedFile)
{
    TempDir dir;
    struct Case {
        mode_t before;
        bool ownerOnly;
        mode_t after;
    };
    for (const Case& c : {Case{0640, false, 0640}, Case{0604, false, 0604}, Case{0600, false, 0600},
                          Case{0644, true, 0600}, Case{0400, true, 0400}}) {
        const std::string path = dir.File("Customize.ini", "[Main]\r\nBtnNo=1\r\n");
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        IniFile ini(path);
        ini.WriteInteger("Main", "BtnNo", 2);
        std::string error;
        ASSERT_TRUE(ini.Save(path, c.ownerOnly, &error)) << error;
        EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before;
        EXPECT_EQ(ReadFile(path), "[Main]\r\nBtnNo=2\r\n");
        ::unlink(path.c_str());
    }
    // A new file gets the usual permissions.
    const mode_t mask = ::umask(022);
    IniFile fresh;
    fresh.WriteString("Network", "IP", "127.0.0.1");
    ASSERT_TRUE(fresh.Save(dir.path() + "/new.ini"));
    EXPECT_EQ(ModeOf(dir.path() + "/new.ini"), 0644u);
    ::umask(mask);
}

TEST(IniSave, ALinkIsWrittenThroughToItsTarget)
{
    TempDir dir;
    MakeDirs(dir.path() + "/real");
    const std::string target = dir.File("real/PortSetting.ini", "; shared\r\n[Network]\r\nIP=10.0.0.1\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir.path() + "/PortSetting.ini";
    ASSERT_EQ(::symlink("real/PortSetting.ini", link.c_str()), 0);
    const std::string chain = dir.path() + "/chain.ini";
    ASSERT_EQ(::symlink("PortSetting.ini", chain.c_str()), 0);

    IniFile ini(chain);
    ini.WriteString("Network", "IP", "127.0.0.1");
    std::string error;
    ASSERT_TRUE(ini.Save(chain, false, &error)) << error;
    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(chain.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), "; shared\r\n[Network]\r\nIP=127.0.0.1\r\n");
    EXPECT_EQ(ModeOf(target), 0640u);
    // No temporary file is left beside the link or the target.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/real")) entries += e.path().empty() ? 0 : 1;
    EXPECT_EQ(entries, 1u);

    // A link to nowhere and a pipe are not replaced; the message names the file.
    const std::string dangling = dir.path() + "/dangling.ini";
    ASSERT_EQ(::symlink("missing/x.ini", dangling.c_str()), 0);
    const std::string fifo = MakeFifo(dir, "pipe.ini");
    for (const std::string& path : {dangling, fifo}) {
        error.clear();
        EXPECT_FALSE(ini.Save(path, false, &error)) << path;
        EXPECT_NE(error.find("Unable to write to " + path), std::string::npos) << error;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << path;
    }
}

TEST(IniValues, ExactValuesReadBackAsWritten)
{
    struct Case {
        std::string value;
        std::string stored;   // the line written
    };
    const Case cases[] = {
        {"Office", "k=Office"},              // as today
        {"My Net", "k=My Net"},
        {"", "k="},
        {" Office", "k=\" Office\""},
        {" Lab Net ", "k=\" Lab Net \""},
        {"\tTab", "k=\"\tTab\""},
        {"\"quoted\"", "k=\"\"quoted\"\""},
        {"'single'", "k=\"'single'\""},
        {"\"", "k=\"\"\""},
        {"end\"", "k=\"end\"\""},
        {"mid\"dle", "k=mid\"dle"},
        {"a\r\nb", "k=a  b"},                // a line break becomes a blank
        {"\nlead", "k=\" lead\""},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.WriteExactString("S", "k", c.value);
        EXPECT_EQ(ini.ToBytes(), "[S]\r\n" + c.stored + "\r\n") << c.value;
        IniFile back;
        back.LoadFromBytes(ini.ToBytes());
        std::string expected = c.value;
        for (char& ch : expected) {
            if (ch == '\r' || ch == '\n') ch = ' ';
        }
        EXPECT_EQ(back.ReadString("S", "k", "?"), expected) << c.value;
    }
}

TEST(IniValues, TextsAsUnicode)
{
    struct Case {
        std::string file;
        std::string text;   // UTF-8
    };
    const Case cases[] = {
        // Windows-1252: euro sign, curly quotes, dash, a Latin-1 letter.
        {"[S]\r\nk=\x80 \x93q\x94 \x96 \xFC\r\n", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xC3\xBC"},
        // UTF-8 as a whole, with and without byte-order mark.
        {"[S]\r\nk=\xE2\x82\xAC 5\r\n", "\xE2\x82\xAC 5"},
        {"\xEF\xBB\xBF[S]\r\nk=\xC3\xBC\r\n", "\xC3\xBC"},
        // One byte that is no UTF-8 makes the whole file Windows-1252.
        {"[S]\r\nk=\xE2\x82\xAC\r\nx=\xFF\r\n", "\xC3\xA2\xE2\x80\x9A\xC2\xAC"},
        {"[S]\r\nk=plain\r\n", "plain"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.LoadFromBytes(c.file);
        EXPECT_EQ(ini.ReadText("S", "k", "?"), c.text) << c.file;
        EXPECT_EQ(ini.ReadText("S", "none", "d\xC3\xA9"), "d\xC3\xA9");
    }
    // Characters beyond the ANSI code page survive a save of a UTF-8 file.
    IniFile utf8;
    utf8.LoadFromBytes("; \xE2\x82\xAC price\r\n[S]\r\nk=\xE2\x82\xAC\r\n");
    utf8.WriteString("S", "n", "caf\xE9");
    EXPECT_EQ(utf8.ToBytes(), "; \xE2\x82\xAC price\r\n[S]\r\nk=\xE2\x82\xAC\r\nn=caf\xC3\xA9\r\n");

    // A language file's texts reach the controls as Unicode.
    TempDir dir;
    dir.File("a.lng", "[Main]\r\nName=Fran\xE7" "ais\r\n[Common]\r\nFile=Fichier \x80\r\n");
    dir.File("b.lng", "[Main]\r\nName=Deutsch\r\n[Common]\r\nFile=Datei \xE2\x82\xAC\r\n");
    cLanguage loader;
    loader.LoadLanguageFiles(dir.path());
    ASSERT_EQ(LanguageList.size(), 2u);
    EXPECT_EQ(LanguageText(LanguageList[0].Name), QString::fromUtf8("Fran\xC3\xA7" "ais"));
    EXPECT_EQ(LanguageText(LanguageList[0].Common.File), QString::fromUtf8("Fichier \xE2\x82\xAC"));
    EXPECT_EQ(LanguageText(LanguageList[1].Common.File), QString::fromUtf8("Datei \xE2\x82\xAC"));
}

TEST(IniIndex, LargeDocumentsReadLikeSmallOnes)
{
    // Many sections and keys, duplicates of both, and blank lines between: every lookup gives
    // the first key of the first section of its name, as a line-by-line search would.
    std::string text = "top=0\n";
    for (int s = 0; s < 300; ++s) {
        text += "[Sec" + std::to_string(s % 200) + "]\n\n";
        for (int k = 0; k < 20; ++k) text += "Key" + std::to_string(k % 15) + "=" + std::to_string(s * 100 + k) + "\n";
    }
    text += "[sec5]\nExtra=late\n";
    IniFile ini;
    ini.LoadFromBytes(text);
    EXPECT_EQ(ini.ReadString("", "TOP", "?"), "0");
    EXPECT_EQ(ini.ReadInteger("SEC7", "key3", -1), 703);
    EXPECT_EQ(ini.ReadInteger("Sec199", "Key14", -1), 19914);
    EXPECT_EQ(ini.ReadString("Sec5", "Extra", "none"), "none");   // in the second [sec5]
    EXPECT_EQ(ini.ReadSection("Sec0").size(), 20u);
    EXPECT_EQ(ini.ReadSections().size(), 301u);
    ini.WriteString("Sec7", "Key3", "x");
    ini.WriteString("Sec7", "New", "y");
    ini.DeleteKey("Sec8", "Key0");
    ini.EraseSection("Sec9");
    EXPECT_EQ(ini.ReadString("Sec7", "Key3", "?"), "x");
    EXPECT_EQ(ini.ReadString("Sec7", "New", "?"), "y");
    EXPECT_EQ(ini.ReadInteger("Sec8", "Key0", -1), 815);   // the second Key0 of the section
    EXPECT_EQ(ini.ReadInteger("Sec9", "Key0", -1), 20900);  // the next [Sec9] now comes first
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    EXPECT_EQ(again.ToBytes(), ini.ToBytes());
    EXPECT_EQ(again.ReadString("Sec7", "New", "?"), "y");

    // A file of blank lines just under the cap loads into nothing but its bytes.
    TempDir dir;
    const std::string path = dir.File("blank.ini", std::string(IniFile::kMaxSize - 1, '\n'));
    std::string error;
    IniFile blank;
    ASSERT_TRUE(blank.Load(path, &error)) << error;
    EXPECT_TRUE(blank.ReadSections().empty());
    const std::string over = dir.File("over.ini", std::string(IniFile::kMaxSize + 1, '\n'));
    EXPECT_FALSE(blank.Load(over, &error));
    EXPECT_NE(error.find(over + " is larger than"), std::string::npos) << error;
}

TEST(RegularFile, PipesInTheDeviceTreeAreNotWaitedOn)
{
    // A USB printer whose device ID and product are pipes, and a serial port whose UART type is
    // one: the listings pass them over as missing attributes.
    FakeSystem fake;
    fake.AddUsbPrinter(0, "/dev/null", "MFG:RaLVO;MDL:RL4;", "Product", "S1");
    fake.AddSerialPort("ttyS0", "/dev/null", "serial8250", "4");
    const std::string iface = fake.SysRoot() + "/devices/usb1/1-0/1-0:1.0";
    for (const std::string& path : {iface + "/ieee1284_id", fake.SysRoot() + "/devices/usb1/1-0/product",
                                    fake.SysRoot() + "/class/tty/ttyS0/type"}) {
        ::unlink(path.c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    }
    platform::DeviceRoots roots;
    roots.sysRoot = fake.SysRoot();
    roots.devRoot = fake.DevRoot();
    const auto printers = platform::ListUsbPrinters(roots);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_FALSE(printers[0].hasDescription);
    EXPECT_EQ(printers[0].serial, "S1");
    const auto ports = platform::ListSerialPorts(roots);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "ttyS0");
}

}  // namespace
