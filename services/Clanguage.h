// Language files: ini files with the extension ".lng" in the program folder. Each holds the
// texts of one language; every text has a built-in English value used when a file lacks its key.
#pragma once

#include "services/Cfunc.h"

#include <string>
#include <vector>

class IniFile;
class QString;

// The texts of the five groups, in slot order: slot, key (also the member's name), built-in text.
// [Common]
#define RALVO_LANGUAGE_COMMON(X) \
    X(1, File, "File") \
    X(2, Open, "Open") \
    X(3, Save, "Save") \
    X(4, PortSetting, "Port") \
    X(5, Customize, "Customize") \
    X(6, Language, "Language") \
    X(7, Help, "Help") \
    X(8, OK, "OK") \
    X(9, Cancel, "Cancel") \
    X(10, Exit, "Exit") \
    X(11, Close, "Close") \
    X(12, PrinterList, "Printer List") \
    X(13, Communication, "Communication") \
    X(14, SearchPrinter, "Search") \
    X(15, AutoBaudRate, "Automatic switching baudrate when searching for printers") \
    X(16, Finished, "Finished!") \
    X(17, Enable, "Enable") \
    X(18, Disable, "Disable!") \
    X(19, Combine, "Combine")

// [Medrix]
#define RALVO_LANGUAGE_MEDRIX(X) \
    X(20, Btn_PrinterConfig, "Printer Configuration") \
    X(21, Btn_TphMileage, "TPH Mileage") \
    X(22, Btn_DotTest, "TPH Dot Test") \
    X(23, Btn_Buzzer, "Buzzer Test") \
    X(24, Btn_Cutter, "Cutter Test") \
    X(25, Btn_Dump, "Dump Mode") \
    X(26, Btn_CmdMode, "Command Mode") \
    X(27, Btn_AutoCal, "Auto-Calibration") \
    X(28, Btn_Reflect, "Reflective Sensing Test") \
    X(29, Btn_Transmissive, "See-through Sensing") \
    X(30, Btn_CommTest, "Communication Test") \
    X(31, Btn_PrinterStatus, "Printer Status") \
    X(32, Btn_FacDefault, "Factory Default") \
    X(33, Btn_ResetPrinter, "Reset Printer") \
    X(34, Btn_Clear, "Clear") \
    X(35, Btn_Send, "Send") \
    X(36, Btn_SendFile, "Send File") \
    X(37, Btn_CmdClear, "Clear") \
    X(38, Tab_Default, "Default") \
    X(39, Lbl_BtnNo, "The Number of Buttons") \
    X(40, Lbl_Text, "Text") \
    X(41, Lbl_Cmd, "Command")

// [Tavset]
#define RALVO_LANGUAGE_TAVSET(X) \
    X(42, Tab_Config, "Printer Configuration") \
    X(43, Tab_IO, "Printer I/O Setup") \
    X(44, Tab_Com, "COM") \
    X(45, Tab_Net, "Ethernet") \
    X(46, Tab_WiFi, "WiFi") \
    X(47, Tab_BT, "Bluetooth") \
    X(48, Btn_Get, "Get") \
    X(49, Btn_Set, "Set") \
    X(50, Lbl_PrinterModel, "Printer Model") \
    X(51, Lbl_Resolution, "Resolution") \
    X(52, Lbl_Darkness, "Darkness") \
    X(53, Lbl_Speed, "Speed") \
    X(54, Lbl_Stripper, "Stripper") \
    X(55, Lbl_PerCut, "Label per Cut") \
    X(56, Lbl_PrintingMode, "Printing Mode") \
    X(57, Lbl_StopPos, "Tear-off Position (mm)") \
    X(58, Lbl_AutoSensorMode, "Auto Sensor Mode") \
    X(59, Lbl_Codepage, "Codepage Setup") \
    X(60, Lbl_LcdLang, "LCD Language") \
    X(61, Lbl_Keyboard, "Keyboard Setup") \
    X(62, Lbl_Buzzer, "Buzzer") \
    X(63, Lbl_SmartBack, "Smart Backfeed") \
    X(64, Lbl_TopOfForm, "Top of Form") \
    X(65, Lbl_Simulation, "PL Simulation") \
    X(66, Lbl_RTC, "RTC Date / Time (Set Only)") \
    X(67, Lbl_LcdPwd, "LCD Password (Set Only)") \
    X(68, RBtn_RtcByPC, "Set By PC Time") \
    X(69, RBtn_RtcByUser, "Set By User") \
    X(70, Btn_Default, "Default") \
    X(71, Btn_SelectAll, "Select All") \
    X(72, Btn_UnselectAll, "Unselect All") \
    X(73, Lbl_Baudrate, "Baudrate") \
    X(74, Lbl_Parity, "Parity") \
    X(75, Lbl_DataBits, "Data Bits") \
    X(76, Lbl_StopBits, "Stop Bits") \
    X(77, Lbl_Alias, "Alias Name (1 ~ 16)") \
    X(78, Lbl_NetPort, "Port (500~65535)") \
    X(79, RBtn_DHCP, "Get IP from DHCP server") \
    X(80, RBtn_StaticIP, "Static IP (User Define)") \
    X(81, Lbl_IP, "IP Address") \
    X(82, Lbl_SubMask, "Subnet Mask") \
    X(83, Lbl_Gateway, "Default Gateway") \
    X(84, Lbl_ModuleActive, "Module Active") \
    X(85, Lbl_CountryCode, "Country Code") \
    X(86, Lbl_SSID, "Service Set Identifier (SSID)") \
    X(87, Lbl_Security, "Security") \
    X(88, Lbl_Authentication, "Network Authentication") \
    X(89, Lbl_DefaultKey, "Default Key") \
    X(90, Lbl_WepKey_1, "WEP Key #1") \
    X(91, Lbl_WepKey_2, "WEP Key #2") \
    X(92, Lbl_WepKey_3, "WEP Key #3") \
    X(93, Lbl_WepKey_4, "WEP Key #4") \
    X(94, Lbl_PskEncryption, "Pre-Share Key Encryption") \
    X(95, Lbl_PSK, "Pre-Share Key") \
    X(96, Lbl_DevicePower, "Device Power") \
    X(97, Lbl_DeviceVisible, "Device Visible") \
    X(98, Lbl_OperationMode, "Operation Mode") \
    X(99, Lbl_PinCode, "Pin Code") \
    X(100, Lbl_LPT, "LPT") \
    X(101, Lbl_COM, "COM") \
    X(102, Lbl_Ethernet, "Ethernet") \
    X(103, Lbl_USB, "USB") \
    X(104, Lbl_Bluetooth, "Bluetooth") \
    X(105, Tab_PortActive, "Port Active") \
    X(106, Lbl_XOffset, "Horizontal Offset") \
    X(107, Lbl_YOffset, "Vertical Offset")

// [Ferrun]
#define RALVO_LANGUAGE_FERRUN(X) \
    X(108, Tab_FileManage, "File Management") \
    X(109, Tab_Download, "Object Download") \
    X(110, Btn_Del, "Delete File") \
    X(111, Btn_DelAll, "Delete All") \
    X(112, Btn_Refresh, "Refresh") \
    X(113, Btn_Download, "Start Download") \
    X(114, Btn_DelObject, "Delete") \
    X(115, Btn_ClearAll, "Clear All") \
    X(116, BitBtn_Img, "Graphics") \
    X(117, BitBtn_Font, "Font") \
    X(118, BitBtn_Cmd, "Cmd File") \
    X(119, BitBtn_DBF, "DBF/CSV") \
    X(120, BitBtn_Any, "Any File") \
    X(121, BitBtn_Txt, "Text File") \
    X(122, Title_SelFontType, "Select Download Font Type") \
    X(123, RBtn_SoftFont, "Soft Font") \
    X(124, RBtn_AsianFont, "Asian Font") \
    X(125, RBtn_TTF, "True Type Font (TTF)") \
    X(126, RBtn_TTFTable, "TTF Table") \
    X(127, Title_SelAsianFont, "Download Asian Font") \
    X(128, RBtn_Big5, "Chinese Traditional (Big5)") \
    X(129, RBtn_GB, "Chinese Simplified (GB)") \
    X(130, RBtn_JP, "Japanese (JIT)") \
    X(131, RBtn_KO, "Korean (KS X 1001:1992)") \
    X(132, Btn_CreateFontFile, "Create Font File") \
    X(133, Title_SelFontName, "Select Font Name") \
    X(134, Lbl_FontName, "Font Name") \
    X(135, Msg_ExistInList, "Duplicate file in download list. Do you want to overwrite it ?") \
    X(136, Msg_ExistInPrinter, "Duplicate file in printer. Do you want to overwrite it ?") \
    X(137, Grp_AutoFileCopy, "USB Flash Drive - Auto File Copy") \
    X(138, Grp_FileAccessSetup, " Access Printer File Setup ") \
    X(139, RBtn_ByPrinter, "File in Printer") \
    X(140, RBtn_ByUSB, "File in USB Flash Drive ") \
    X(141, Lbl_UsbPath, "USB Flash Drive Drive ") \
    X(142, Title_SelDelimiter, "Please Select CSV Delimiter") \
    X(143, Lbl_Delimiter, "CSV Delimiter")

// [Novlet]
#define RALVO_LANGUAGE_NOVLET(X) \
    X(144, Btn_SearchAll, "Search All") \
    X(145, Btn_USB, "Search USB") \
    X(146, Btn_Net, "Search Network") \
    X(147, Btn_COM, "Search COM") \
    X(148, Lbl_BaudRate, "Baud Rate") \
    X(149, Lbl_FW, "Printer F/W") \
    X(150, Lbl_LcdFW, "LCD F/W") \
    X(151, Lbl_LcdGraphic, "LCD Graphics") \
    X(152, Lbl_SettingFile, "Setting File") \
    X(153, Btn_Update, "Update") \
    X(154, Btn_Stop, "Stop") \
    X(155, Msg_NotLcdFW, "This is not a LCD F/W file") \
    X(156, Msg_NotLcdGraphic, "This is not a LCD Graphics file") \
    X(157, Lbl_ObjDownload, "Object Download") \
    X(158, Msg_FileNotExist, "file does not exist.")

#define RALVO_LANGUAGE_MEMBER(slot, key, text) std::string key = text;

struct TxtCommonInfo {
    RALVO_LANGUAGE_COMMON(RALVO_LANGUAGE_MEMBER)
};
struct TxtMedrix {
    RALVO_LANGUAGE_MEDRIX(RALVO_LANGUAGE_MEMBER)
};
struct TxtTavset {
    RALVO_LANGUAGE_TAVSET(RALVO_LANGUAGE_MEMBER)
};
struct TxtFerrun {
    RALVO_LANGUAGE_FERRUN(RALVO_LANGUAGE_MEMBER)
};
struct TxtNovlet {
    RALVO_LANGUAGE_NOVLET(RALVO_LANGUAGE_MEMBER)
};

#undef RALVO_LANGUAGE_MEMBER

// Number of texts of one language: the name and the five groups.
constexpr int kLanguageSlotCount = 159;

// One language's texts (Unicode, in UTF-8), addressed by name (Common.File) or by slot (0 Name, 1-19 Common,
// 20-41 Medrix, 42-107 Tavset, 108-143 Ferrun, 144-158 Novlet). A default-made record holds the
// built-in English texts.
struct LanguageInfo {
    std::string Name = "New";
    TxtCommonInfo Common;
    TxtMedrix Medrix;
    TxtTavset Tavset;
    TxtFerrun Ferrun;
    TxtNovlet Novlet;

    // The text of a slot; an empty text for a slot outside 0-158.
    const std::string& Text(int slot) const;
    // The text of a slot to change; null for a slot outside 0-158.
    std::string* MutableText(int slot);
};

// Where each slot's text lives in a language file.
struct LanguageSlot {
    int slot;
    const char* section;      // "Main", "Common", "Medrix", "Tavset", "Ferrun" or "Novlet"
    const char* key;
    const char* builtInText;
};

// The 159 slots in slot order.
const std::vector<LanguageSlot>& LanguageSlots();
// The slot of a section's key (both without regard to case); -1 when there is none.
int LanguageSlotOf(const std::string& section, const std::string& key);

// Languages found by the last load, in the order of their files (sorted by file name without
// regard to case).
extern std::vector<LanguageInfo> LanguageList;
// Number of language files found by the last load.
extern int LanguageCount;
// True when the last load found at least one language file.
extern bool LanguageFilesFound;

// The language chosen at start: the last one named "English" (case-sensitive), else the first.
// 0 for an empty list too.
int StartLanguageIndex(const std::vector<LanguageInfo>& languages);

class cLanguage {
public:
    // Reads every ".lng" file of the folder (empty: the program's folder) into LanguageList and
    // sets LanguageCount and LanguageFilesFound. Without any file LanguageList stays as it was.
    void LoadLanguageFiles(const std::string& folder = std::string());
    // Reads the file held by Ini into one record; every missing key gives its built-in text. A
    // file that is valid UTF-8 as a whole gives its texts as they stand, any other is taken as
    // Windows-1252.
    void ReadLanguageFile(LanguageInfo& info);

    IniFile* Ini = nullptr;   // the file being read, during one file's reading
    cFunc Func;
};

// A language text for a control: the texts are Unicode in UTF-8.
QString LanguageText(const std::string& text);

// Extension of the language files.
constexpr const char* kLanguageFileExt = ".lng";
