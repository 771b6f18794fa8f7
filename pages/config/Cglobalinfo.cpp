/*
 * Loads and saves one settings record as an ini file: a "Main" section with the marker and the
 * language index, then "PrinterConfig" and "PrinterIO". The kCheckKeys table of member pointers
 * drives both ReadRecipeKeys and WriteRecipeKeys, so each of those settings is read and written
 * under the same "<name>_Check" and "<name>_Value" keys, in the same order. LoadRecipe treats the
 * settings profile leniently and other files strictly. SaveRecipe builds a fresh document on each
 * call before writing it.
 */
#include "pages/config/Cglobalinfo.h"

#include "services/IniFile.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const char kMain[] = "Main";
const char kConfig[] = "PrinterConfig";
const char kIo[] = "PrinterIO";
const char kMarkerWord[] = "Plomet";

// One row of the table: the setting's key stem, a pointer to its stCheckValue member of stPntConf,
// and the defaults used when "_Check" or "_Value" is absent.
struct CheckKey {
    const char* name;
    stCheckValue stPntConf::*field;
    bool checkDefault;
    int valueDefault;
};

// Example: the first row reads "Darkness_Check" (default true) and "Darkness_Value" (default 9)
// into PrinterConfig.Darkness. The rows from "LcdLang" on default their check to false.
const CheckKey kCheckKeys[] = {
    {"Darkness", &stPntConf::Darkness, true, 9},
    {"Speed", &stPntConf::Speed, true, 1},
    {"Stripper", &stPntConf::Stripper, true, 0},
    {"PerCut", &stPntConf::PerCut, true, 0},
    {"PrintingMode", &stPntConf::PrintingMode, true, 1},
    {"StopPos", &stPntConf::StopPos, true, 12},
    {"AutoSensorMode", &stPntConf::AutoSensorMode, true, 2},
    {"Codepage", &stPntConf::Codepage, true, 0},
    {"LcdLang", &stPntConf::LcdLang, false, 0},
    {"Keyboard", &stPntConf::Keyboard, false, 0},
    {"Buzzer", &stPntConf::Buzzer, false, 1},
    {"SmartBack", &stPntConf::SmartBack, false, 0},
    {"TopOfForm", &stPntConf::TopOfForm, false, 2},
    {"Simulation", &stPntConf::Simulation, false, 0},
    {"RTC", &stPntConf::RTC, false, 0},
};

}  // namespace

// Only '/' separates directories, and a dot counts as an extension only after the last slash:
// "/opt/tool.bin" gives "/opt/tool.ini", while "/opt/a.d/tool" gives "/opt/a.d/tool.ini". An empty
// path gives ".ini".
std::string ProfilePathFor(const std::string& executablePath)
{
    const size_t slash = executablePath.find_last_of('/');
    const size_t dot = executablePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? executablePath.substr(0, dot) : executablePath) + ".ini";
}

cGlobalInfo::cGlobalInfo(const std::string& executablePath)
{
    std::string exe = executablePath;
    // With no path and no running application object the path stays empty, so the profile becomes
    // ".ini".
    if (exe.empty() && QCoreApplication::instance())
        exe = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    profilePath_ = ProfilePathFor(exe);
}

int cGlobalInfo::LoadRecipe(const std::string& path, stDataInfo& into, std::string* error) const
{
    const std::string file = path.empty() ? profilePath_ : path;
    // The profile is recognised by exact string equality with profilePath_; the same file named
    // another way is treated as a recipe.
    const bool isProfile = file == profilePath_;
    IniFile ini;
    // For the profile no error text is passed, and a failed load does not stop the read.
    if (!ini.Load(file, isProfile ? nullptr : error) && !isProfile) return 0;
    // The marker is checked only for recipes; returning here leaves the record untouched, since
    // nothing has been written into it yet.
    if (ini.ReadString(kMain, "APName", "") != kMarkerWord && !isProfile) return 0;
    into.LanguageIdx = ini.ReadInteger(kMain, "LanguageIdx", 0);
    ReadRecipeKeys(ini, into);
    // Every path that gets this far returns 1, the profile included.
    return 1;
}

bool cGlobalInfo::SaveRecipe(const std::string& path, const stDataInfo& from, std::string* error) const
{
    const std::string file = path.empty() ? profilePath_ : path;
    IniFile ini;   // a fresh document: the file holds nothing but what is written now
    // The marker is written to every file, the profile included, so a saved profile also passes
    // the recipe check on load.
    ini.WriteString(kMain, "APName", kMarkerWord);
    ini.WriteInteger(kMain, "LanguageIdx", from.LanguageIdx);
    WriteRecipeKeys(ini, from);
    return ini.Save(file, true, error);
}

// Each field gets its key's value or, when the key is absent, the default given beside it; no read
// here fails.
void cGlobalInfo::ReadRecipeKeys(const IniFile& ini, stDataInfo& into)
{
    stPntConf& c = into.PrinterConfig;
    c.PrinterModel = ini.ReadString(kConfig, "PrinterModel", "");
    c.Resolution = ini.ReadString(kConfig, "Resolution", "");
    // c.*(k.field) picks the member named in the row, so a row added to kCheckKeys is both read
    // and written.
    for (const CheckKey& k : kCheckKeys) {
        stCheckValue& v = c.*(k.field);
        v.Check = ini.ReadBool(kConfig, std::string(k.name) + "_Check", k.checkDefault);
        v.Value = ini.ReadInteger(kConfig, std::string(k.name) + "_Value", k.valueDefault);
    }
    // LcdPwd is read outside the table because it carries a Text besides Check and Value.
    c.LcdPwd.Check = ini.ReadBool(kConfig, "LcdPwd_Check", false);
    c.LcdPwd.Value = ini.ReadInteger(kConfig, "LcdPwd_Value", 0);
    c.LcdPwd.Text = ini.ReadString(kConfig, "LcdPwd_Text", "");

    stPntIO& io = into.PrinterIO;
    io.Baudrate = ini.ReadInteger(kIo, "Baudrate", 1);
    io.Parity = ini.ReadInteger(kIo, "Parity", 0);
    io.DataBits = ini.ReadInteger(kIo, "DataBits", 0);
    io.StopBits = ini.ReadInteger(kIo, "StopBits", 0);
    io.Net.AliasName = ini.ReadString(kIo, "AliasName", "RaLVO");
    io.Net.NetPort = ini.ReadInteger(kIo, "NetPort", 9100);
    io.Net.DHCP_On = ini.ReadBool(kIo, "DHCP_On", true);
    io.Net.IP = ini.ReadString(kIo, "IP", "0.0.0.0");
    io.Net.SubMask = ini.ReadString(kIo, "SubMask", "255.255.255.0");
    io.Net.Gateway = ini.ReadString(kIo, "Gateway", "192.168.102.254");
    io.WiFi.ModuleActive = ini.ReadInteger(kIo, "ModuleActive", 0);
    io.WiFi.CountryCode = ini.ReadInteger(kIo, "CountryCode", 0);
    io.WiFi.SSID = ini.ReadString(kIo, "SSID", "");
    io.WiFi.Security = ini.ReadInteger(kIo, "Security", 0);
    io.WiFi.Authentication = ini.ReadInteger(kIo, "Authentication", 0);
    io.WiFi.DefaultKey = ini.ReadInteger(kIo, "DefaultKey", 0);
    stWepKey* keys[] = {&io.WiFi.WepKey1, &io.WiFi.WepKey2, &io.WiFi.WepKey3, &io.WiFi.WepKey4};
    // The pointer array lets one loop build the keys "WepKey1_Size" through "WepKey4_Data" for the
    // four key records.
    for (int i = 0; i < 4; ++i) {
        const std::string base = "WepKey" + std::to_string(i + 1);
        keys[i]->Size = ini.ReadInteger(kIo, base + "_Size", 0);
        keys[i]->Type = ini.ReadInteger(kIo, base + "_Type", 0);
        keys[i]->Data = ini.ReadString(kIo, base + "_Data", "");
    }
    io.WiFi.PSK_Encryption = ini.ReadInteger(kIo, "PSK_Encryption", 0);
    io.WiFi.PSK = ini.ReadString(kIo, "PSK", "");
    io.BT.DevicePower = ini.ReadInteger(kIo, "DevicePower", 0);
    io.BT.DeviceVisible = ini.ReadInteger(kIo, "DeviceVisible", 0);
    io.BT.OperationMode = ini.ReadInteger(kIo, "OperationMode", 0);
    io.BT.PinCode = ini.ReadString(kIo, "PinCode", "");
    io.PortActive_LPT = ini.ReadInteger(kIo, "PortActive_LPT", 1);
    io.PortActive_COM = ini.ReadInteger(kIo, "PortActive_COM", 1);
    io.PortActive_Ethernet = ini.ReadInteger(kIo, "PortActive_Ethernet", 1);
    io.PortActive_USB = ini.ReadInteger(kIo, "PortActive_USB", 1);
    io.PortActive_Bluetooth = ini.ReadInteger(kIo, "PortActive_Bluetooth", 1);
}

// Writes the same keys as ReadRecipeKeys in the same order; numbers and flags go through
// WriteInteger and WriteBool, texts through WriteExactString.
void cGlobalInfo::WriteRecipeKeys(IniFile& ini, const stDataInfo& from)
{
    const stPntConf& c = from.PrinterConfig;
    ini.WriteExactString(kConfig, "PrinterModel", c.PrinterModel);
    ini.WriteExactString(kConfig, "Resolution", c.Resolution);
    for (const CheckKey& k : kCheckKeys) {
        const stCheckValue& v = c.*(k.field);
        ini.WriteBool(kConfig, std::string(k.name) + "_Check", v.Check);
        ini.WriteInteger(kConfig, std::string(k.name) + "_Value", v.Value);
    }
    ini.WriteBool(kConfig, "LcdPwd_Check", c.LcdPwd.Check);
    ini.WriteInteger(kConfig, "LcdPwd_Value", c.LcdPwd.Value);
    ini.WriteExactString(kConfig, "LcdPwd_Text", c.LcdPwd.Text);

    const stPntIO& io = from.PrinterIO;
    ini.WriteInteger(kIo, "Baudrate", io.Baudrate);
    ini.WriteInteger(kIo, "Parity", io.Parity);
    ini.WriteInteger(kIo, "DataBits", io.DataBits);
    ini.WriteInteger(kIo, "StopBits", io.StopBits);
    ini.WriteExactString(kIo, "AliasName", io.Net.AliasName);
    ini.WriteInteger(kIo, "NetPort", io.Net.NetPort);
    ini.WriteBool(kIo, "DHCP_On", io.Net.DHCP_On);
    ini.WriteExactString(kIo, "IP", io.Net.IP);
    ini.WriteExactString(kIo, "SubMask", io.Net.SubMask);
    ini.WriteExactString(kIo, "Gateway", io.Net.Gateway);
    ini.WriteInteger(kIo, "ModuleActive", io.WiFi.ModuleActive);
    ini.WriteInteger(kIo, "CountryCode", io.WiFi.CountryCode);
    ini.WriteExactString(kIo, "SSID", io.WiFi.SSID);
    ini.WriteInteger(kIo, "Security", io.WiFi.Security);
    ini.WriteInteger(kIo, "Authentication", io.WiFi.Authentication);
    ini.WriteInteger(kIo, "DefaultKey", io.WiFi.DefaultKey);
    const stWepKey* keys[] = {&io.WiFi.WepKey1, &io.WiFi.WepKey2, &io.WiFi.WepKey3, &io.WiFi.WepKey4};
    // Uses the same key names as the read loop, "WepKey1_Size" to "WepKey4_Data", so each key
    // record is read back under the names it was written with.
    for (int i = 0; i < 4; ++i) {
        const std::string base = "WepKey" + std::to_string(i + 1);
        ini.WriteInteger(kIo, base + "_Size", keys[i]->Size);
        ini.WriteInteger(kIo, base + "_Type", keys[i]->Type);
        ini.WriteExactString(kIo, base + "_Data", keys[i]->Data);
    }
    ini.WriteInteger(kIo, "PSK_Encryption", io.WiFi.PSK_Encryption);
    ini.WriteExactString(kIo, "PSK", io.WiFi.PSK);
    ini.WriteInteger(kIo, "DevicePower", io.BT.DevicePower);
    ini.WriteInteger(kIo, "DeviceVisible", io.BT.DeviceVisible);
    ini.WriteInteger(kIo, "OperationMode", io.BT.OperationMode);
    ini.WriteExactString(kIo, "PinCode", io.BT.PinCode);
    ini.WriteInteger(kIo, "PortActive_LPT", io.PortActive_LPT);
    ini.WriteInteger(kIo, "PortActive_COM", io.PortActive_COM);
    ini.WriteInteger(kIo, "PortActive_Ethernet", io.PortActive_Ethernet);
    ini.WriteInteger(kIo, "PortActive_USB", io.PortActive_USB);
    ini.WriteInteger(kIo, "PortActive_Bluetooth", io.PortActive_Bluetooth);
}
