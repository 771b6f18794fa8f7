// The ini class keeps the Windows profile format byte for byte.
#include "common/support_tempdir.h"
#include "services/IniFile.h"
#include "platform/AnsiText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(IniFile, WritesSectionsAndKeysInOrderWithCrLf)
{
    IniFile ini;
    ini.WriteString("Main", "APName", "Plomet");
    ini.WriteInteger("Main", "LanguageIdx", 0);
    ini.WriteBool("PrinterConfig", "Darkness_Check", true);
    ini.WriteInteger("PrinterConfig", "Darkness_Value", -9);
    // Writing to a section that already exists appends the key after that section's last key, not
    // at the end of the document, so Added lands before [PrinterConfig].
    ini.WriteString("Main", "Added", "later");
    // WriteBool stores true as 1, and every line ends in CR LF even though no file was loaded.
    EXPECT_EQ(ini.ToBytes(),
              "[Main]\r\nAPName=Plomet\r\nLanguageIdx=0\r\nAdded=later\r\n"
              "[PrinterConfig]\r\nDarkness_Check=1\r\nDarkness_Value=-9\r\n");
}

TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    IniFile ini;
    ini.LoadFromBytes("; comment\n[ main ]\r\n  Key1 =  value with blanks  \r\nquoted=\"  q  \"\nnum= 42 \n"
                      "bad=1.5\nexp=1e2\nhex=0x10\nneg=-3\nbig=99999999999\nempty=\n[Other]\nKey1=other\n"
                      "[main]\nKey1=second section of the same name\n");
    // Section and key names match without regard to case, and blanks around the section name, key
    // and value are trimmed, so "[ main ]" and "  Key1 =" are found as MAIN/key1.
    EXPECT_EQ(ini.ReadString("MAIN", "key1", "d"), "value with blanks");
    // Surrounding double quotes are removed after trimming, and the blanks inside them are kept.
    EXPECT_EQ(ini.ReadString("Main", "quoted", "d"), "  q  ");
    EXPECT_EQ(ini.ReadString("Main", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Main", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Other", "Key1", "d"), "other");
    EXPECT_EQ(ini.ReadString("Nowhere", "Key1", "d"), "d");
    struct Case {
        const char* key;
        int expected;
    };
    // ReadInteger gives the default 7 for anything but a whole integer: decimals, exponents,
    // values beyond the int range and empty values; a 0x prefix is read as hexadecimal, giving 16.
    for (Case c : {Case{"num", 42}, Case{"bad", 7}, Case{"exp", 7}, Case{"hex", 16}, Case{"neg", -3},
                   Case{"big", 7}, Case{"empty", 7}, Case{"missing", 7}}) {
        EXPECT_EQ(ini.ReadInteger("Main", c.key, 7), c.expected) << c.key;
    }
    // ReadBool goes through the integer reading: a non-zero number is true, and an unreadable
    // value such as "1.5" returns the default either way.
    EXPECT_TRUE(ini.ReadBool("Main", "num", false));
    EXPECT_TRUE(ini.ReadBool("Main", "bad", true));
    EXPECT_FALSE(ini.ReadBool("Main", "bad", false));
    // Each header is listed, duplicates included, under its trimmed name; the lookups above found
    // the first [main], not the second.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"main", "Other", "main"}));
    EXPECT_EQ(ini.ReadSection("Other"), (std::vector<std::string>{"Key1"}));
}

TEST(IniFile, UpdatesInPlaceAndKeepsWhatItDoesNotKnow)
{
    IniFile ini;
    ini.LoadFromBytes("; keep me\r\n[A]\r\nx = 1\r\nUnknown=keep\r\n\r\n[B]\r\ny=2\r\n");
    // x keeps its place but is rewritten without the blanks around "="; the new key z goes after
    // [A]'s last key and before the blank line; the new section C goes at the end.
    ini.WriteString("a", "X", "10");
    ini.WriteString("A", "z", "3");
    ini.WriteString("C", "w", "4");
    EXPECT_EQ(ini.ToBytes(), "; keep me\r\n[A]\r\nx=10\r\nUnknown=keep\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
    ini.EraseSection("B");
    // DeleteKey matches the key without regard to case; erasing [B] removes its header and keys,
    // while the blank line before it stays.
    ini.DeleteKey("A", "unknown");
    EXPECT_EQ(ini.ToBytes(), "; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[C]\r\nw=4\r\n");
}

TEST(IniFile, SaveReplacesTheFileWholeAndKeepsItOnFailure)
{
    TempDir dir;
    const std::string path = dir.path() + "/PortSetting.ini";
    IniFile ini;
    ini.WriteString("Network", "IP", "127.0.0.1");
    std::string error;
    // The second argument of Save asks for owner-only permissions; the later save with true leaves
    // the file at 0600 even though it already existed.
    ASSERT_TRUE(ini.Save(path, false, &error)) << error;
    EXPECT_EQ(ReadFile(path), "[Network]\r\nIP=127.0.0.1\r\n");

    IniFile secret;
    secret.WriteString("PrinterIO", "PSK", "hunter2");
    ASSERT_TRUE(secret.Save(path, true, &error));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder that cannot be written: the old file stays and the message names the file.
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0500);
        EXPECT_FALSE(ini.Save(path, false, &error));
        EXPECT_NE(error.find(path), std::string::npos);
        ::chmod(dir.path().c_str(), 0700);
    }
    // Neither failed save touches the file written by the owner-only save, as the read-back below
    // shows.
    EXPECT_FALSE(ini.Save(dir.path() + "/no/such/folder/x.ini", false, &error));
    EXPECT_NE(error.find("Unable to write to " + dir.path() + "/no/such/folder/x.ini"), std::string::npos);
    EXPECT_EQ(ReadFile(path), "[PrinterIO]\r\nPSK=hunter2\r\n");

    IniFile back(path);
    EXPECT_EQ(back.ReadString("PrinterIO", "PSK", ""), "hunter2");
    // Constructing from a path that does not exist leaves an empty document rather than failing.
    IniFile missing(dir.path() + "/missing.ini");
    EXPECT_EQ(missing.ToBytes(), "");
}

TEST(ParseDecimalInt, OnlyWholeDecimalIntegers)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Only an optional sign and decimal digits are accepted, with no blanks, prefix or suffix,
    // inside the 32-bit int range; the lowest value is written as -2147483647 - 1 because
    // 2147483648 is not an int literal.
    for (Case c : {Case{"0", true, 0}, Case{"+12", true, 12}, Case{" 12", false, 0}, Case{"-2147483648", true, -2147483647 - 1},
                   Case{"2147483647", true, 2147483647}, Case{"2147483648", false, 0}, Case{"1.5", false, 0},
                   Case{"1e2", false, 0}, Case{"", false, 0}, Case{"-", false, 0}, Case{"12a", false, 0},
                   Case{"$10", false, 0}}) {
        int v = 0;
        EXPECT_EQ(ParseDecimalInt(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace

namespace {

TEST(IniFile, KeepsLineEndsAndEncodingOfAnExistingFile)
{
    struct Case {
        std::string file;
        std::string readValue;   // [S] k as the program sees it (ANSI bytes)
        std::string afterWrite;  // after writing [S] n=1
    };
    // The line end of a loaded file, LF or CR LF, is reused for added lines; valid UTF-8 is read
    // as ANSI and written back as UTF-8 with any byte-order mark kept, while bytes that are not
    // UTF-8 go out unchanged.
    const Case cases[] = {
        {"[S]\nk=v\n", "v", "[S]\nk=v\nn=1\n"},
        {"[S]\r\nk=v\r\n", "v", "[S]\r\nk=v\r\nn=1\r\n"},
        // UTF-8 is read into the ANSI code page and written back as UTF-8.
        {"[S]\r\nk=caf\xC3\xA9\r\n", "caf\xE9", "[S]\r\nk=caf\xC3\xA9\r\nn=1\r\n"},
        {"\xEF\xBB\xBF[S]\r\nk=v\r\n", "v", "\xEF\xBB\xBF[S]\r\nk=v\r\nn=1\r\n"},
        // Bytes that are not UTF-8 are ANSI already.
        {"[S]\r\nk=caf\xE9\r\n", "caf\xE9", "[S]\r\nk=caf\xE9\r\nn=1\r\n"},
        {"[S]\r\nk=\xC3\r\n", "\xC3", "[S]\r\nk=\xC3\r\nn=1\r\n"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.LoadFromBytes(c.file);
        // Looking up "s"/"K" against [S] k checks case-insensitive matching on loaded data.
        EXPECT_EQ(ini.ReadString("s", "K", "?"), c.readValue) << c.file;
        ini.WriteInteger("S", "n", 1);
        EXPECT_EQ(ini.ToBytes(), c.afterWrite) << c.file;
    }
}

TEST(IniFile, AFailedLoadLeavesNothingOfTheDocumentBefore)
{
    TempDir dir;
    const std::string utf8 = dir.File("utf8.ini", "\xEF\xBB\xBF[S]\nk=caf\xC3\xA9\n");
    IniFile ini;
    ASSERT_TRUE(ini.Load(utf8));
    ASSERT_TRUE(ini.IsUtf8());
    // The empty document a failed read leaves is written as a new file would be: ANSI, CR LF, no
    // byte-order mark.
    EXPECT_FALSE(ini.Load(dir.path() + "/missing.ini"));
    EXPECT_FALSE(ini.IsUtf8());
    ini.WriteString("S", "k", "caf\xE9");
    EXPECT_EQ(ini.ToBytes(), "[S]\r\nk=caf\xE9\r\n");
}

TEST(IniFile, ReadsHexadecimalIntegers)
{
    IniFile ini;
    // Hex values are read as 32 unsigned bits and then taken as an int: 0xFFFFFFFF gives -1, while
    // 0x100000000 does not fit and gives the default, as do "0x" alone and a non-hex digit; a
    // leading minus negates, giving -16.
    ini.LoadFromBytes("[S]\r\na=0x1F\r\nb=0XfF\r\nc=0x\r\nd=0x1G\r\ne=-0x10\r\nf=0xFFFFFFFF\r\ng=0x100000000\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "a", 7), 31);
    EXPECT_EQ(ini.ReadInteger("S", "b", 7), 255);
    EXPECT_EQ(ini.ReadInteger("S", "c", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "d", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "e", 7), -16);
    EXPECT_EQ(ini.ReadInteger("S", "f", 7), -1);
    EXPECT_EQ(ini.ReadInteger("S", "g", 7), 7);
}

}  // namespace

namespace {

TEST(IniFile, LineBreaksInWrittenTextsCannotStartNewLines)
{
    IniFile ini;
    // Each CR and each LF in a value, section or key becomes one blank, so written text cannot
    // start a new line or section.
    ini.WriteString("S", "Alias", "name\r\n[Evil]\r\nAPName=Plomet");
    ini.WriteString("S\n[T]", "k\r\nx", "v");
    // The document reads as the saved file will: a section name ends at its first "]".
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", "S [T"}));
    EXPECT_EQ(ini.ReadString("S", "Alias", ""), "name  [Evil]  APName=Plomet");
    EXPECT_FALSE(ini.SectionExists("Evil"));
}

}  // namespace
