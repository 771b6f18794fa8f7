// Language texts: the built-in English texts, the slot table and the loading of ".lng" files.

#include "common/support_tempdir.h"
#include "services/Clanguage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(LanguageDefaults, SlotTableCoversEveryTextOnce)
{
    // The table is indexed by slot number; each entry's slot must equal its index, and each
    // section/key pair may appear only once.
    const auto& slots = LanguageSlots();
    ASSERT_EQ(static_cast<size_t>(kLanguageSlotCount), slots.size());
    std::set<std::string> keys;
    for (int i = 0; i < kLanguageSlotCount; ++i) {
        EXPECT_EQ(i, slots[i].slot);
        EXPECT_TRUE(keys.insert(std::string(slots[i].section) + "/" + slots[i].key).second) << slots[i].key;
    }
    // Slot ranges of the sections.
    struct Range {
        int first, last;
        const char* section;
    };
    // Each section holds one unbroken run of slots in a fixed order, and together the ranges cover
    // slots 0 to 158 with no gap.
    for (const Range& r : {Range{0, 0, "Main"}, Range{1, 19, "Common"}, Range{20, 41, "Medrix"},
                           Range{42, 107, "Tavset"}, Range{108, 143, "Ferrun"}, Range{144, 158, "Novlet"}}) {
        for (int i = r.first; i <= r.last; ++i) EXPECT_STREQ(r.section, slots[i].section) << i;
    }
    // A default record holds exactly the built-in texts, slot by slot.
    const LanguageInfo info;
    // A default LanguageInfo holds the built-in text in every slot; Text gives "" for a slot
    // outside the table rather than failing.
    for (const auto& s : slots) EXPECT_EQ(s.builtInText, info.Text(s.slot)) << s.key;
    EXPECT_EQ("", info.Text(-1));
    EXPECT_EQ("", info.Text(kLanguageSlotCount));
}

TEST(LanguageDefaults, OddTextsAsDesigned)
{
    const LanguageInfo info;
    struct Case {
        int slot;
        const char* key;
        std::string text;
    };
    // Each case pins a built-in text whose wording, spacing or punctuation differs from its key,
    // and checks which key the slot carries.
    const Case cases[] = {
        {0, "Name", "New"},
        {4, "PortSetting", "Port"},
        {14, "SearchPrinter", "Search"},
        {15, "AutoBaudRate", "Automatic switching baudrate when searching for printers"},
        {18, "Disable", "Disable!"},
        {29, "Btn_Transmissive", "See-through Sensing"},
        {57, "Lbl_StopPos", "Tear-off Position (mm)"},
        {92, "Lbl_WepKey_3", "WEP Key #3"},
        {93, "Lbl_WepKey_4", "WEP Key #4"},
        {131, "RBtn_KO", "Korean (KS X 1001:1992)"},
        {135, "Msg_ExistInList", "Duplicate file in download list. Do you want to overwrite it ?"},
        {138, "Grp_FileAccessSetup", " Access Printer File Setup "},
        {140, "RBtn_ByUSB", "File in USB Flash Drive "},
        {141, "Lbl_UsbPath", "USB Flash Drive Drive "},
        {158, "Msg_FileNotExist", "file does not exist."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, info.Text(c.slot)) << c.slot;
        EXPECT_STREQ(c.key, LanguageSlots()[c.slot].key) << c.slot;
    }
    // Members carry the keys' names.
    EXPECT_EQ("Disable!", info.Common.Disable);
    EXPECT_EQ("WEP Key #4", info.Tavset.Lbl_WepKey_4);
    EXPECT_EQ("Baud Rate", info.Novlet.Lbl_BaudRate);
    // Tavset and Novlet each have a baud-rate label, with keys differing only in case and with
    // different built-in texts.
    EXPECT_EQ("Baudrate", info.Tavset.Lbl_Baudrate);
}

TEST(LanguageDefaults, SlotLookupBySectionAndKey)
{
    EXPECT_EQ(0, LanguageSlotOf("Main", "Name"));
    // Section and key match without regard to case, and the lookup is scoped to its section: a key
    // that exists only in another section gives -1.
    EXPECT_EQ(8, LanguageSlotOf("common", "ok"));
    EXPECT_EQ(73, LanguageSlotOf("Tavset", "Lbl_Baudrate"));
    EXPECT_EQ(148, LanguageSlotOf("Novlet", "Lbl_BaudRate"));
    EXPECT_EQ(-1, LanguageSlotOf("Medrix", "Lbl_Baudrate"));
    EXPECT_EQ(-1, LanguageSlotOf("Common", "Unknown"));

    LanguageInfo info;
    // MutableText points into the named member for a slot, so writing through it changes that
    // member; past the last slot it is null.
    ASSERT_NE(nullptr, info.MutableText(148));
    *info.MutableText(148) = "Baudios";
    EXPECT_EQ("Baudios", info.Novlet.Lbl_BaudRate);
    EXPECT_EQ(nullptr, info.MutableText(159));
}

TEST(LanguageDefaults, StartLanguageIsTheLastEnglishElseTheFirst)
{
    auto named = [](std::vector<std::string> names) {
        std::vector<LanguageInfo> list(names.size());
        for (size_t i = 0; i < names.size(); ++i) list[i].Name = names[i];
        return list;
    };
    // The last entry named exactly "English" wins, since "english" is not chosen; otherwise, and
    // for an empty list, the index is 0.
    EXPECT_EQ(0, StartLanguageIndex({}));
    EXPECT_EQ(0, StartLanguageIndex(named({"Deutsch", "Polski"})));
    EXPECT_EQ(1, StartLanguageIndex(named({"Deutsch", "English"})));
    EXPECT_EQ(2, StartLanguageIndex(named({"English", "Deutsch", "English"})));
    EXPECT_EQ(0, StartLanguageIndex(named({"New", "english"})));
}

// LoadLanguageFiles writes the globals LanguageList, LanguageCount and LanguageFilesFound, so they
// are reset before each test to keep one test's results from reaching the next.
class LanguageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageList.clear();
        LanguageCount = -1;
        LanguageFilesFound = false;
    }
    TempDir dir;
};

TEST_F(LanguageFiles, ReadsEveryFileSortedWithDefaultsForMissingKeys)
{
    // Only names ending in ".lng", in any case, are read; names starting with "." and other
    // extensions are skipped, leaving three languages here.
    dir.File("english.lng",
             "[Main]\r\nName=English\r\n[Common]\r\nFile=File\r\nOpen=\r\n[Medrix]\r\nBtn_Buzzer=Beep\r\n");
    dir.File("Deutsch.LNG",
             "; German texts\r\n[main]\r\nname = Deutsch \r\n[COMMON]\r\nfile=Datei\r\nPortSetting=Anschluss\r\n"
             "[Tavset]\r\nLbl_WepKey_4=WEP-Schl\xFC" "ssel 4\r\nUnknownKey=ignored\r\n");
    dir.File("partial.lng", "[Common]\nSave=Sichern\n");
    dir.File(".hidden.lng", "[Main]\r\nName=Hidden\r\n");
    dir.File("notes.txt", "[Main]\r\nName=Text\r\n");

    cLanguage loader;
    loader.LoadLanguageFiles(dir.path());
    EXPECT_TRUE(LanguageFilesFound);
    EXPECT_EQ(3, LanguageCount);
    ASSERT_EQ(3u, LanguageList.size());
    // The loader keeps no IniFile in its Ini member once loading returns.
    EXPECT_EQ(nullptr, loader.Ini);

    // Sorted by file name without regard to case: Deutsch.LNG, english.lng, partial.lng.
    const LanguageInfo& de = LanguageList[0];
    EXPECT_EQ("Deutsch", de.Name);
    EXPECT_EQ("Datei", de.Common.File);
    EXPECT_EQ("Anschluss", de.Common.PortSetting);
    // A key that is missing, or whose section the file lacks, keeps its built-in text; an unknown
    // key such as UnknownKey is ignored.
    EXPECT_EQ("Save", de.Common.Save);
    // A file that is not UTF-8 is Windows-1252; the texts are held as UTF-8.
    EXPECT_EQ(std::string("WEP-Schl\xC3\xBCssel 4"), de.Tavset.Lbl_WepKey_4);
    EXPECT_EQ("Buzzer Test", de.Medrix.Btn_Buzzer);

    const LanguageInfo& en = LanguageList[1];
    EXPECT_EQ("English", en.Name);
    EXPECT_EQ("", en.Common.Open);  // present but empty: an empty text, not the built-in one
    EXPECT_EQ("Beep", en.Medrix.Btn_Buzzer);
    EXPECT_EQ(" Access Printer File Setup ", en.Ferrun.Grp_FileAccessSetup);

    const LanguageInfo& partial = LanguageList[2];
    // Name is filled like any other text, so a file without [Main] shows the built-in "New".
    EXPECT_EQ("New", partial.Name);  // no name: the built-in one
    EXPECT_EQ("Sichern", partial.Common.Save);
    EXPECT_EQ("File", partial.Common.File);

    EXPECT_EQ(1, StartLanguageIndex(LanguageList));
}

TEST_F(LanguageFiles, CorruptOrUnreadableFilesGiveBuiltInTexts)
{
    // The explicit length keeps the leading NUL byte in the file instead of ending the string
    // there.
    dir.File("binary.lng", std::string("\x00\xFF[Main\r\n=\r\n[[]]\r\nName\r\n\x01\x02=\x03", 22));
    // A directory with a ".lng" name still counts as a language and yields only built-in texts.
    ASSERT_EQ(0, ::mkdir((dir.path() + "/folder.lng").c_str(), 0700));

    cLanguage loader;
    loader.LoadLanguageFiles(dir.path());
    EXPECT_TRUE(LanguageFilesFound);
    ASSERT_EQ(2u, LanguageList.size());
    const LanguageInfo defaults;
    for (const auto& info : LanguageList) {
        for (int slot = 0; slot < kLanguageSlotCount; ++slot) EXPECT_EQ(defaults.Text(slot), info.Text(slot)) << slot;
    }
}

TEST_F(LanguageFiles, NoFileLeavesTheListAsItWas)
{
    // When no ".lng" file is found, the list is left as it was, but LanguageCount becomes 0 and
    // LanguageFilesFound false.
    LanguageList.resize(1);
    LanguageList[0].Name = "Earlier";
    dir.File("readme.txt", "");
    cLanguage loader;
    loader.LoadLanguageFiles(dir.path());
    EXPECT_FALSE(LanguageFilesFound);
    EXPECT_EQ(0, LanguageCount);
    ASSERT_EQ(1u, LanguageList.size());
    EXPECT_EQ("Earlier", LanguageList[0].Name);
}

}  // namespace
