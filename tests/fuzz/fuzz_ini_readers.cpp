// libFuzzer target for the readers built on the ini class: custom buttons ("Customize.ini"),
// recipe keys (".rcp" and the settings profile) and language files (".lng"). Any bytes read
// without fault; language texts are always valid UTF-8; a recipe written back reads back the same.
// sources: services/IniFile.cpp services/Clanguage.cpp services/Cfunc.cpp platform/AnsiText.cpp platform/RegularFile.cpp pages/config/Cglobalinfo.cpp pages/config/SettingsRecord.cpp pages/diagnostics/MedrixText.cpp link/ReplyWatch.cpp link/LinkState.cpp link/IdentifyAnswer.cpp services/GlobalData.cpp
// pkg: Qt6Core
#include "pages/config/Cglobalinfo.h"
#include "pages/diagnostics/MedrixText.h"
#include "services/Clanguage.h"
#include "services/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::vector<std::string> Texts(const stDataInfo& r)
{
    const stPntIO& io = r.PrinterIO;
    return {r.PrinterConfig.PrinterModel, r.PrinterConfig.Resolution, r.PrinterConfig.LcdPwd.Text,
            io.Net.AliasName, io.Net.IP, io.Net.SubMask, io.Net.Gateway, io.WiFi.SSID,
            io.WiFi.WepKey1.Data, io.WiFi.WepKey2.Data, io.WiFi.WepKey3.Data, io.WiFi.WepKey4.Data,
            io.WiFi.PSK, io.BT.PinCode};
}

std::vector<int> Numbers(const stDataInfo& r)
{
    const stPntConf& c = r.PrinterConfig;
    const stPntIO& io = r.PrinterIO;
    return {c.Darkness.Value, c.Speed.Value, c.StopPos.Value, c.RTC.Value, c.LcdPwd.Value, io.Baudrate,
            io.Net.NetPort, io.Net.DHCP_On, io.WiFi.Security, io.WiFi.WepKey4.Size, io.BT.OperationMode,
            io.PortActive_Bluetooth};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile ini;
    ini.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));

    const medrix::CustomButtons buttons = medrix::ReadCustomButtons(ini);
    if (buttons.BtnNo == 0) {
        for (const auto& t : buttons.Texts) {
            if (!t.empty()) std::abort();
        }
    }

    cLanguage language;
    language.Ini = &ini;
    LanguageInfo info;
    language.ReadLanguageFile(info);
    for (int slot = 0; slot < kLanguageSlotCount; ++slot) {
        if (!IsValidUtf8(info.Text(slot))) std::abort();
    }

    stDataInfo read;
    cGlobalInfo::ReadRecipeKeys(ini, read);
    IniFile written;
    cGlobalInfo::WriteRecipeKeys(written, read);
    stDataInfo again;
    cGlobalInfo::ReadRecipeKeys(written, again);
    if (Texts(again) != Texts(read) || Numbers(again) != Numbers(read)) std::abort();
    // Through the file's bytes too, unless the ANSI bytes happen to form UTF-8 (then the file
    // reads as UTF-8, as every file that is UTF-8 as a whole does).
    IniFile reloaded;
    reloaded.LoadFromBytes(written.ToBytes());
    stDataInfo fromFile;
    cGlobalInfo::ReadRecipeKeys(reloaded, fromFile);
    if (!reloaded.IsUtf8() && Texts(fromFile) != Texts(read)) std::abort();
    return 0;
}
