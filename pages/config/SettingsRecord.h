// The settings record: one full set of the configuration page's values, the print settings
// with the tick of each and the interface settings. Recipe files and the settings profile are
// read into it and written from it; CurrentSettings is the program's one instance.
#pragma once

#include <cstdint>
#include <string>

struct stCheckValue {
    bool Check = false;
    int32_t Value = 0;
};

struct stCheckValue2 {
    bool Check = false;
    int32_t Value = 0;
    std::string Text;
};

struct stPntConf {
    std::string PrinterModel;    // carried from file to file, never shown or sent
    std::string Resolution;
    stCheckValue Darkness, Speed, Stripper, PerCut, PrintingMode, StopPos, AutoSensorMode, Codepage, LcdLang,
        Keyboard, Buzzer, SmartBack, TopOfForm, Simulation, RTC;
    stCheckValue2 LcdPwd;
};

struct stPntIoNet {
    std::string AliasName;
    int32_t NetPort = 0;
    bool DHCP_On = false;
    std::string IP;
    std::string SubMask;
    std::string Gateway;
};

struct stWepKey {
    int32_t Size = 0;
    int32_t Type = 0;
    std::string Data;
};

struct stPntIoWiFi {
    int32_t ModuleActive = 0;
    int32_t CountryCode = 0;
    std::string SSID;
    int32_t Security = 0;
    int32_t Authentication = 0;
    int32_t DefaultKey = 0;
    stWepKey WepKey1, WepKey2, WepKey3, WepKey4;
    int32_t PSK_Encryption = 0;
    std::string PSK;
};

struct stPntIoBT {
    int32_t DevicePower = 0;
    int32_t DeviceVisible = 0;
    int32_t OperationMode = 0;
    std::string PinCode;
};

struct stPntIO {
    int32_t Baudrate = 0, Parity = 0, DataBits = 0, StopBits = 0;
    stPntIoNet Net;
    stPntIoWiFi WiFi;
    stPntIoBT BT;
    int32_t PortActive_LPT = 0, PortActive_COM = 0, PortActive_Ethernet = 0, PortActive_USB = 0,
            PortActive_Bluetooth = 0;
};

struct stDataInfo {
    stPntConf PrinterConfig;
    stPntIO PrinterIO;
    int32_t LanguageIdx = 0;
};

// The program's settings record (user-interface thread only).
extern stDataInfo CurrentSettings;
