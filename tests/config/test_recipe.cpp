// Recipe files and the settings profile.
#include "common/support_tempdir.h"
#include "pages/config/Cglobalinfo.h"
#include "services/IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture that gives each test a temporary folder of its own; the profile's executable path and
// every recipe file are built under dir, so no test reads or writes a profile outside it.
class Recipe : public ::testing::Test {
protected:
    TempDir folder{"ralvo-recipe"};
    // Declared after folder, so folder is already constructed when its path is read here; swapping
    // the two members would read the folder before it exists.
    const std::string dir = folder.path();
};

// A record in which every field differs from the defaults and from its neighbours.
stDataInfo FullRecord()
{
    stDataInfo r;
    r.LanguageIdx = 3;
    stPntConf& c = r.PrinterConfig;
    c.PrinterModel = "RL4";
    c.Resolution = "300";
    stCheckValue* checks[] = {&c.Darkness, &c.Speed,     &c.Stripper,  &c.PerCut,    &c.PrintingMode,
                              &c.StopPos,  &c.AutoSensorMode, &c.Codepage, &c.LcdLang, &c.Keyboard,
                              &c.Buzzer,   &c.SmartBack, &c.TopOfForm, &c.Simulation, &c.RTC};
    // Even positions are checked and odd ones are not, and each value is 100 plus its position.
    // Speed at 1 gives Speed_Check=0 and Speed_Value=101, and RTC at 14 gives RTC_Check=1 and
    // RTC_Value=114, which is what the expected file text requires.
    for (int i = 0; i < 15; ++i) {
        checks[i]->Check = i % 2 == 0;
        checks[i]->Value = 100 + i;
    }
    // Set after the loop so that a negative value is round-tripped as well; the expected head of
    // the file holds Darkness_Value=-1.
    c.Darkness.Value = -1;
    // The password text holds ^ and ~, and the test checks after loading that they come back
    // unchanged.
    c.LcdPwd = {true, 1, "pw^~1"};
    stPntIO& io = r.PrinterIO;
    io.Baudrate = 5;
    io.Parity = 2;
    io.DataBits = 1;
    io.StopBits = 1;
    io.Net = {"Alias 1", 600, false, "10.0.0.2", "255.0.0.0", "10.0.0.1"};
    io.WiFi.ModuleActive = 1;
    io.WiFi.CountryCode = 1;
    io.WiFi.SSID = "My Net";
    io.WiFi.Security = 3;
    io.WiFi.Authentication = 1;
    io.WiFi.DefaultKey = 2;
    io.WiFi.WepKey1 = {1, 1, "abcde"};
    io.WiFi.WepKey2 = {1, 0, "0123456789"};
    io.WiFi.WepKey3 = {2, 1, "abcdefghijklm"};
    io.WiFi.WepKey4 = {2, 0, "0123456789abcdef0123456789"};
    io.WiFi.PSK_Encryption = 1;
    io.WiFi.PSK = "secret psk";
    // In the file these four fields appear in this order as DevicePower=1, DeviceVisible=1,
    // OperationMode=1 and PinCode=0000, which the expected tail checks.
    io.BT = {1, 1, 1, "0000"};
    // The port flags alternate 0 and 1, so writing two neighbouring flags in swapped order would
    // change the tail.
    io.PortActive_LPT = 0;
    io.PortActive_COM = 1;
    io.PortActive_Ethernet = 0;
    io.PortActive_USB = 1;
    io.PortActive_Bluetooth = 0;
    return r;
}

// Serialises both records through WriteRecipeKeys into in-memory IniFiles and compares the bytes,
// so every field a recipe holds is compared without a field-by-field equality operator;
// LanguageIdx is also compared on its own.
void ExpectSame(const stDataInfo& a, const stDataInfo& b)
{
    IniFile x, y;
    cGlobalInfo::WriteRecipeKeys(x, a);
    cGlobalInfo::WriteRecipeKeys(y, b);
    EXPECT_EQ(x.ToBytes(), y.ToBytes());
    EXPECT_EQ(a.LanguageIdx, b.LanguageIdx);
}

}  // namespace

TEST(RecipeProfile, ProfileIsTheExecutablePathWithIni)
{
    EXPECT_EQ(ProfilePathFor("/opt/ralvo/Tavset"), "/opt/ralvo/Tavset.ini");
    EXPECT_EQ(ProfilePathFor("/opt/ralvo/Tavset.exe"), "/opt/ralvo/Tavset.ini");
    // A dot in a directory name is not taken as an extension: the result is Tavset.ini inside
    // ralvo.d, not ralvo.ini.
    EXPECT_EQ(ProfilePathFor("/opt/ralvo.d/Tavset"), "/opt/ralvo.d/Tavset.ini");
    EXPECT_EQ(cGlobalInfo("/x/Tavset").ProfilePath(), "/x/Tavset.ini");
}

TEST_F(Recipe, SavedRecipeLoadsBackFieldForFieldInTableOrder)
{
    // The executable path lies in the temporary folder, so the profile this instance uses is
    // dir/Tavset.ini.
    cGlobalInfo info(dir + "/Tavset");
    const stDataInfo original = FullRecord();
    const std::string path = dir + "/a.rcp";
    std::string error;
    ASSERT_TRUE(info.SaveRecipe(path, original, &error)) << error;

    stDataInfo loaded;
    // A return of 1 means the file was accepted as a recipe and its keys were read.
    ASSERT_EQ(info.LoadRecipe(path, loaded), 1);
    ExpectSame(loaded, original);
    EXPECT_EQ(loaded.PrinterConfig.LcdPwd.Text, "pw^~1");
    EXPECT_EQ(loaded.PrinterIO.WiFi.WepKey4.Data, "0123456789abcdef0123456789");

    const std::string text = ReadFile(path);
    const std::string head =
        "[Main]\r\nAPName=Plomet\r\nLanguageIdx=3\r\n[PrinterConfig]\r\nPrinterModel=RL4\r\nResolution=300\r\n"
        "Darkness_Check=1\r\nDarkness_Value=-1\r\nSpeed_Check=0\r\nSpeed_Value=101\r\n";
    // The file starts with the [Main] section and its marker, uses CRLF line ends, and writes keys
    // in table order.
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string mid =
        "RTC_Check=1\r\nRTC_Value=114\r\nLcdPwd_Check=1\r\nLcdPwd_Value=1\r\nLcdPwd_Text=pw^~1\r\n[PrinterIO]\r\n"
        "Baudrate=5\r\nParity=2\r\nDataBits=1\r\nStopBits=1\r\nAliasName=Alias 1\r\nNetPort=600\r\nDHCP_On=0\r\n"
        "IP=10.0.0.2\r\nSubMask=255.0.0.0\r\nGateway=10.0.0.1\r\nModuleActive=1\r\nCountryCode=1\r\nSSID=My Net\r\n"
        "Security=3\r\nAuthentication=1\r\nDefaultKey=2\r\nWepKey1_Size=1\r\nWepKey1_Type=1\r\nWepKey1_Data=abcde\r\n";
    // The middle block is found anywhere in the file, so the fields before it need not be spelled
    // out here.
    EXPECT_NE(text.find(mid), std::string::npos) << text;
    const std::string tail =
        "PSK_Encryption=1\r\nPSK=secret psk\r\nDevicePower=1\r\nDeviceVisible=1\r\nOperationMode=1\r\n"
        "PinCode=0000\r\nPortActive_LPT=0\r\nPortActive_COM=1\r\nPortActive_Ethernet=0\r\nPortActive_USB=1\r\n"
        "PortActive_Bluetooth=0\r\n";
    // Guards the substr below, which would throw if the file were shorter than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Secrets are kept in plain values, in a file only its owner can read.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits; 0600 leaves read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Recipe, SavingReplacesTheWholeFile)
{
    cGlobalInfo info(dir + "/Tavset");
    const std::string path = dir + "/old.rcp";
    WriteFile(path, "; notes\r\n[Other]\r\nKey=1\r\n[Main]\r\nAPName=Plomet\r\nExtra=2\r\n");
    ASSERT_TRUE(info.SaveRecipe(path, FullRecord()));
    IniFile ini(path);
    // Only the three written sections remain, in this order, so the old [Other] section and its
    // comment line are gone rather than merged.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "PrinterConfig", "PrinterIO"}));
    EXPECT_FALSE(ini.ValueExists("Main", "Extra"));
    EXPECT_EQ(ReadFile(path).find("notes"), std::string::npos);
}

TEST_F(Recipe, LineBreaksInTextsCannotStartNewKeys)
{
    cGlobalInfo info(dir + "/Tavset");
    stDataInfo r = FullRecord();
    // Written raw, this alias would end its line and start a second [Main] section holding its own
    // APName key.
    r.PrinterIO.Net.AliasName = "A\r\n[Main]\r\nAPName=X";
    const std::string path = dir + "/b.rcp";
    ASSERT_TRUE(info.SaveRecipe(path, r));
    stDataInfo loaded;
    ASSERT_EQ(info.LoadRecipe(path, loaded), 1);
    // Each line break became a blank.
    EXPECT_EQ(loaded.PrinterIO.Net.AliasName, "A  [Main]  APName=X");
    // Still three sections, so the injected header never became a section.
    EXPECT_EQ(IniFile(path).ReadSections().size(), 3u);
}

TEST_F(Recipe, AFailedSaveKeepsTheOldFileAndNamesIt)
{
    cGlobalInfo info(dir + "/Tavset");
    const std::string path = dir + "/keep.rcp";
    const std::string old = "[Main]\r\nAPName=Plomet\r\nLanguageIdx=7\r\n";
    WriteFile(path, old);

    // A file size limit makes every write past 16 bytes fail, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal
    // ending the test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = info.SaveRecipe(path, FullRecord(), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    // The error text must name the file that could not be saved.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), old);
    // No temporary file is left behind.
    const std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 1";
    // The shell test exits with 0 only when the folder holds exactly one entry, keep.rcp, and
    // system then returns 0.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(Recipe, OnlyTheProfileMayLackTheMarkerWord)
{
    cGlobalInfo info(dir + "/Tavset");
    const std::string body = "[PrinterConfig]\r\nDarkness_Value=4\r\n";
    struct Case {
        std::string name;
        std::string main;
        // The value LoadRecipe must return for the case: 0 when the file is refused, 1 when it is
        // read.
        int result;
    } cases[] = {
        {"/x.rcp", "", 0},
        {"/y.rcp", "[Main]\r\nAPName=plomet\r\n", 0},
        {"/z.rcp", "[Main]\r\nAPName=Plomet \r\n", 1},   // blanks around values are not part of them
        {"/Tavset.ini", "", 1},
        {"/Tavset.ini", "[Main]\r\nAPName=plomet\r\n", 1},
    };
    for (const Case& c : cases) {
        WriteFile(dir + c.name, c.main + body);
        stDataInfo r;
        // The preset 77 shows whether a refused load left the record untouched. It stays 77 when
        // the result is 0 and becomes the body's 4 otherwise.
        r.PrinterConfig.Darkness.Value = 77;
        // The cases show that a recipe needs [Main] with APName exactly Plomet, where case matters
        // but blanks around the value do not. The profile is read with or without that marker.
        EXPECT_EQ(info.LoadRecipe(dir + c.name, r), c.result) << c.name << " " << c.main;
        EXPECT_EQ(r.PrinterConfig.Darkness.Value, c.result ? 4 : 77) << c.name;
    }
    // The profile is also what an empty path names.
    stDataInfo r;
    // Reads dir/Tavset.ini, which the last case wrote with a lower-case marker and
    // Darkness_Value=4.
    EXPECT_EQ(info.LoadRecipe("", r), 1);
    EXPECT_EQ(r.PrinterConfig.Darkness.Value, 4);
    // A missing recipe reads as empty: no marker.
    EXPECT_EQ(info.LoadRecipe(dir + "/missing.rcp", r), 0);
}

TEST_F(Recipe, MissingProfileGivesTheDefaults)
{
    cGlobalInfo info(dir + "/Tavset");
    // The record starts full and must come back with the defaults, so a load replaces every field
    // rather than merging into the record.
    stDataInfo r = FullRecord();
    ASSERT_EQ(info.LoadRecipe("", r), 1);
    const stPntConf& c = r.PrinterConfig;
    EXPECT_EQ(r.LanguageIdx, 0);
    EXPECT_EQ(c.PrinterModel, "");
    const std::pair<stCheckValue, std::pair<bool, int>> expected[] = {
        {c.Darkness, {true, 9}},     {c.Speed, {true, 1}},      {c.Stripper, {true, 0}},  {c.PerCut, {true, 0}},
        {c.PrintingMode, {true, 1}}, {c.StopPos, {true, 12}},   {c.AutoSensorMode, {true, 2}},
        {c.Codepage, {true, 0}},     {c.LcdLang, {false, 0}},   {c.Keyboard, {false, 0}}, {c.Buzzer, {false, 1}},
        {c.SmartBack, {false, 0}},   {c.TopOfForm, {false, 2}}, {c.Simulation, {false, 0}}, {c.RTC, {false, 0}},
    };
    // Printed with each failure so the failing row can be found.
    int i = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(e.first.Check, e.second.first) << i;
        EXPECT_EQ(e.first.Value, e.second.second) << i;
        ++i;
    }
    EXPECT_FALSE(c.LcdPwd.Check);
    EXPECT_EQ(c.LcdPwd.Text, "");
    const stPntIO& io = r.PrinterIO;
    EXPECT_EQ(io.Baudrate, 1);
    EXPECT_EQ(io.Net.AliasName, "RaLVO");
    EXPECT_EQ(io.Net.NetPort, 9100);
    EXPECT_TRUE(io.Net.DHCP_On);
    EXPECT_EQ(io.Net.IP, "0.0.0.0");
    EXPECT_EQ(io.Net.SubMask, "255.255.255.0");
    EXPECT_EQ(io.Net.Gateway, "192.168.102.254");
    EXPECT_EQ(io.WiFi.SSID, "");
    EXPECT_EQ(io.WiFi.WepKey3.Data, "");
    // FullRecord left these five flags summing to 2, so a sum of 5 shows they were all reset.
    EXPECT_EQ(io.PortActive_LPT + io.PortActive_COM + io.PortActive_Ethernet + io.PortActive_USB +
                  io.PortActive_Bluetooth,
              5);
}

TEST_F(Recipe, HandWrittenRecipeWithOddCaseQuotesAndBadNumbers)
{
    cGlobalInfo info(dir + "/Tavset");
    const std::string path = dir + "/hand.rcp";
    // Section and key names come in mixed case, and the [printerconfig] line ends in a bare LF.
    // The parser must accept both.
    WriteFile(path,
             "[main]\r\napname = Plomet\r\nLANGUAGEIDX=2\r\n"
             "[printerconfig]\n"
             "darkness_check=0\r\n"
             "DARKNESS_VALUE= 12 \r\n"
             "Speed_Value=1.5\r\n"
             "Stripper_Check=7\r\n"
             "StopPos_Value=abc\r\n"
             "LcdPwd_Text=\"  quoted  \"\r\n"
             "[PrinterIO]\r\n"
             "aliasname=  Shop  \r\n"
             "DHCP_On=no\r\n"
             "SSID='Guest'\r\n");
    stDataInfo r;
    ASSERT_EQ(info.LoadRecipe(path, r), 1);
    EXPECT_EQ(r.LanguageIdx, 2);
    EXPECT_FALSE(r.PrinterConfig.Darkness.Check);
    // The blanks around 12 are dropped before the number is read.
    EXPECT_EQ(r.PrinterConfig.Darkness.Value, 12);
    EXPECT_EQ(r.PrinterConfig.Speed.Value, 1) << "not a number: the default";
    EXPECT_TRUE(r.PrinterConfig.Stripper.Check) << "any number but 0 is set";
    // The value abc is not a number, so StopPos keeps its default of 12.
    EXPECT_EQ(r.PrinterConfig.StopPos.Value, 12);
    // The double quotes are removed, and the blanks inside them are kept.
    EXPECT_EQ(r.PrinterConfig.LcdPwd.Text, "  quoted  ");
    EXPECT_EQ(r.PrinterIO.Net.AliasName, "Shop");
    // The value no is not a number, so DHCP_On keeps its default of on.
    EXPECT_TRUE(r.PrinterIO.Net.DHCP_On);
    // Single quotes are removed the same way as double quotes.
    EXPECT_EQ(r.PrinterIO.WiFi.SSID, "Guest");
}
