// The configuration page: reads a printer's settings and interface settings, lets the user change
// them and writes the ticked ones back. Its controls mirror the settings record (SettingsRecord.h).
#pragma once

#include "pages/config/TavsetText.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class RalvoPrinter;

// A spin edit that lets any text be typed; Enter is handed to the page (press and release)
// instead of being interpreted by the spin box. Keypad Enter counts as Return.
class TSpinEdit : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent = nullptr);
    std::function<void()> OnEnterPress;
    std::function<void()> OnEnterRelease;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// A line edit whose length limit holds for typing only: texts set by the program (read from a
// printer or a recipe) are never cut.
class TLimitEdit : public QLineEdit {
public:
    explicit TLimitEdit(QWidget* parent = nullptr);
    void SetTypingLimit(int limit) { limit_ = limit; }
    int TypingLimit() const { return limit_; }

private:
    int limit_ = 0;    // 0: no limit
    QString last_;
};

class TTavsetFrame : public QWidget {
public:
    // configurationProgram chooses the configuration program's item texts (LCD language list).
    explicit TTavsetFrame(QWidget* parent = nullptr, bool configurationProgram = true);
    ~TTavsetFrame() override;

    // ---- Controls (objectName = member name) ----
    QTabWidget* PageCtrl_Main = nullptr;
    QWidget* Tab_Config = nullptr;
    QWidget* Tab_IO = nullptr;
    QGroupBox* GroupBox1 = nullptr;

    QLabel* Lbl_PrinterModel = nullptr;
    QLineEdit* Ed_PrinterModel = nullptr;
    QLabel* Lbl_Resolution = nullptr;
    QLineEdit* Ed_Resolution = nullptr;

    QCheckBox* Chk_Darkness = nullptr;
    QLabel* Lbl_Darkness = nullptr;
    QComboBox* Cbo_Darkness = nullptr;
    QCheckBox* Chk_Speed = nullptr;
    QLabel* Lbl_Speed = nullptr;
    QComboBox* Cbo_Speed = nullptr;
    QCheckBox* Chk_Stripper = nullptr;
    QLabel* Lbl_Stripper = nullptr;
    QComboBox* Cbo_Stripper = nullptr;
    QCheckBox* Chk_PerCut = nullptr;
    QLabel* Lbl_PerCut = nullptr;
    TSpinEdit* SpinEd_PerCut = nullptr;
    QCheckBox* Chk_PrintingMode = nullptr;
    QLabel* Lbl_PrintingMode = nullptr;
    QComboBox* Cbo_PrintingMode = nullptr;
    QCheckBox* Chk_StopPos = nullptr;
    QLabel* Lbl_StopPos = nullptr;
    TSpinEdit* SpinEd_StopPos = nullptr;
    QCheckBox* Chk_AutoSensorMode = nullptr;
    QLabel* Lbl_AutoSensorMode = nullptr;
    QComboBox* Cbo_AutoSensorMode = nullptr;
    QCheckBox* Chk_Codepage = nullptr;
    QLabel* Lbl_Codepage = nullptr;
    QComboBox* Cbo_Codepage = nullptr;
    QCheckBox* Chk_XOffset = nullptr;
    QLabel* Lbl_XOffset = nullptr;
    TSpinEdit* SpinEd_XOffset = nullptr;
    QCheckBox* Chk_YOffset = nullptr;
    QLabel* Lbl_YOffset = nullptr;
    TSpinEdit* SpinEd_YOffset = nullptr;

    QCheckBox* Chk_LcdLang = nullptr;
    QLabel* Lbl_LcdLang = nullptr;
    QComboBox* Cbo_LcdLang = nullptr;
    QCheckBox* Chk_Keyboard = nullptr;
    QLabel* Lbl_Keyboard = nullptr;
    QComboBox* Cbo_Keyboard = nullptr;
    QCheckBox* Chk_Buzzer = nullptr;
    QLabel* Lbl_Buzzer = nullptr;
    QComboBox* Cbo_Buzzer = nullptr;
    QCheckBox* Chk_SmartBack = nullptr;
    QLabel* Lbl_SmartBack = nullptr;
    QComboBox* Cbo_SmartBack = nullptr;
    QCheckBox* Chk_TopOfForm = nullptr;
    QLabel* Lbl_TopOfForm = nullptr;
    QComboBox* Cbo_TopOfForm = nullptr;
    QCheckBox* Chk_Simulation = nullptr;
    QLabel* Lbl_Simulation = nullptr;
    QComboBox* Cbo_Simulation = nullptr;
    QCheckBox* Chk_RTC = nullptr;
    QLabel* Lbl_RTC = nullptr;
    QRadioButton* RBtn_RtcByPC = nullptr;
    QRadioButton* RBtn_RtcByUser = nullptr;
    QDateEdit* DateTimePicker_Date = nullptr;
    QTimeEdit* DateTimePicker_Time = nullptr;
    QCheckBox* Chk_LcdPwd = nullptr;
    QLabel* Lbl_LcdPwd = nullptr;
    QComboBox* Cbo_LcdPwd = nullptr;
    TLimitEdit* Ed_LcdPwd = nullptr;
    QCheckBox* Chk_ShowLcdPwd = nullptr;     // reveals the password on purpose

    QPushButton* Btn_SelectAll = nullptr;
    QPushButton* Btn_UnselectAll = nullptr;
    QPushButton* Btn_Default = nullptr;
    QPushButton* Btn_Get_Config = nullptr;
    QPushButton* Btn_Set_Config = nullptr;

    QTabWidget* PageCtrl_IO = nullptr;
    QWidget* Tab_Com = nullptr;
    QWidget* Tab_Net = nullptr;
    QWidget* Tab_WiFi = nullptr;
    QWidget* Tab_BT = nullptr;
    QWidget* Tab_PortActive = nullptr;

    QLabel* Lbl_Baudrate = nullptr;
    QComboBox* Cbo_Baudrate = nullptr;
    QLabel* Lbl_Parity = nullptr;
    QComboBox* Cbo_Parity = nullptr;
    QLabel* Lbl_DataBits = nullptr;
    QComboBox* Cbo_DataBits = nullptr;
    QLabel* Lbl_StopBits = nullptr;
    QComboBox* Cbo_StopBits = nullptr;

    QLabel* Lbl_Alias = nullptr;
    TLimitEdit* Ed_Alias = nullptr;
    QLabel* Lbl_NetPort = nullptr;
    QSpinBox* SpinEd_NetPort = nullptr;
    QRadioButton* RBtn_DHCP = nullptr;
    QRadioButton* RBtn_StaticIP = nullptr;
    QLabel* Lbl_IP = nullptr;
    TLimitEdit* Ed_IP = nullptr;
    QLabel* Lbl_SubMask = nullptr;
    TLimitEdit* Ed_SubMask = nullptr;
    QLabel* Lbl_Gateway = nullptr;
    TLimitEdit* Ed_Gateway = nullptr;

    QLabel* Lbl_ModuleActive = nullptr;
    QComboBox* Cbo_ModuleActive = nullptr;
    QLabel* Lbl_CountryCode = nullptr;
    QComboBox* Cbo_CountryCode = nullptr;
    QLabel* Lbl_SSID = nullptr;
    TLimitEdit* Ed_SSID = nullptr;
    QLabel* Lbl_Security = nullptr;
    QComboBox* Cbo_Security = nullptr;
    QLabel* Lbl_Authentication = nullptr;
    QComboBox* Cbo_Authentication = nullptr;
    QLabel* Lbl_DefaultKey = nullptr;
    QComboBox* Cbo_DefaultKey = nullptr;
    std::array<QLabel*, 4> Lbl_WepKey{};          // Lbl_WepKey_1 .. Lbl_WepKey_4
    std::array<QComboBox*, 4> Cbo_KeySize{};      // Cbo_KeySize_1 .. Cbo_KeySize_4
    std::array<TLimitEdit*, 4> Ed_WepKey{};       // Ed_WepKey_1 .. Ed_WepKey_4
    std::array<QComboBox*, 4> Cbo_KeyType{};      // Cbo_KeyType_1 .. Cbo_KeyType_4
    QLabel* Lbl_PskEncryption = nullptr;
    QComboBox* Cbo_PskEncryption = nullptr;
    QLabel* Lbl_PSK = nullptr;
    TLimitEdit* Ed_PSK = nullptr;
    QCheckBox* Chk_ShowWiFiKeys = nullptr;        // reveals the WEP keys and the PSK on purpose

    QLabel* Lbl_DevicePower = nullptr;
    QComboBox* Cbo_DevicePower = nullptr;
    QLabel* Lbl_DeviceVisible = nullptr;
    QComboBox* Cbo_DeviceVisible = nullptr;
    QLabel* Lbl_OperationMode = nullptr;
    QComboBox* Cbo_OperationMode = nullptr;
    QLabel* Lbl_PinCode = nullptr;
    TLimitEdit* Ed_PinCode = nullptr;
    QCheckBox* Chk_ShowPinCode = nullptr;         // reveals the PIN on purpose

    QLabel* Lbl_LPT = nullptr;
    QComboBox* Cbo_LPT = nullptr;
    QLabel* Lbl_COM = nullptr;
    QComboBox* Cbo_COM = nullptr;
    QLabel* Lbl_Ethernet = nullptr;
    QComboBox* Cbo_Ethernet = nullptr;
    QLabel* Lbl_USB = nullptr;
    QComboBox* Cbo_USB = nullptr;
    QLabel* Lbl_Bluetooth = nullptr;
    QComboBox* Cbo_Bluetooth = nullptr;

    QPushButton* Btn_Get_IO = nullptr;
    QPushButton* Btn_Set_IO = nullptr;

    // ---- Texts ----
    std::string FinishedText;    // shown after every Set; empty until the program sets it
    std::string StopPosText;     // the stop position's text taken at Enter
    std::string XOffsetText;
    std::string YOffsetText;

    // ---- Handlers ----
    void Btn_Get_ConfigClick();
    void Btn_Set_ConfigClick();
    void Btn_Get_IOClick();
    void Btn_Set_IOClick();
    void Btn_DefaultClick();
    void Btn_SelectAllClick();
    void Btn_UnselectAllClick();
    void SpinEd_PerCutChange();
    void Cbo_StripperChange();
    void SpinEd_StopPosKeyPress();
    void SpinEd_StopPosKeyUp();
    void SpinEd_XOffsetKeyPress();
    void SpinEd_XOffsetKeyUp();
    void SpinEd_YOffsetKeyPress();
    void SpinEd_YOffsetKeyUp();

    // ---- Operations ----
    void SetMainGroup(bool checked);
    void SetExtraGroup(bool checked);
    // true: idle; false: an exchange runs and fills the page. While it runs, the exchange
    // buttons, the main menu and every field, check box and tab of the page are disabled, so no
    // input is taken that the exchange would overwrite; afterwards the focus goes back to the
    // control that had it (or the page's first control when that one cannot take it now).
    void SetBusy(bool enabled);
    bool IsBusy() const { return busy_; }

    // Reply parsers: a reply into the controls.
    void ParseConfigReply(const std::string& reply);
    void ParseNetConfigReply(const std::string& reply);
    void ParseLanguageReply(const std::string& reply);
    void ParseKeyboardReply(const std::string& reply);
    // Sends the identify query on the open connection; gives the current emulation after
    // updating it from the firmware version.
    std::string ReadFirmwareVersion();
    void SetWepKeyFormat(QComboBox* keySize, QComboBox* keyType, const std::string& key);

    static bool IsNumeric(const std::string& text);
    static bool IsValidIpv4(const std::string& text);

    // Sets the caption of the control of that name (labels, buttons, radio buttons, tab sheets);
    // "Btn_Get" and "Btn_Set" name both buttons of their kind. False for an unknown name.
    bool SetCaption(const QString& name, const QString& text);
    // Tab sheets of the two page controls: shown in or taken out of the tab row.
    void SetTabSheetVisible(QWidget* sheet, bool visible);
    bool IsTabSheetVisible(QWidget* sheet) const;

    // The page's own printer object; every exchange of the page goes through it.
    RalvoPrinter& Printer() { return *printer_; }
    void SetPrinter(std::shared_ptr<RalvoPrinter> printer);
    // The PC's clock for the clock item (tests replace it).
    std::function<QDateTime()> Clock;

    // The values Set would send, read from the controls.
    tavset::ConfigSetInput ReadConfigSetInput() const;

private:
    void BuildConfigTab(bool configurationProgram);
    void BuildIoTab();
    void GetConfig();
    void SetConfig();
    // Drops what the printer still had to say, sends the identify query on the open connection
    // and gives its answer as it came (whole or not: IdentifyAnswerWhole tells, its last line
    // ended by the printer's silence when the wait ended so); nothing through a spooler queue,
    // which is not waited on.
    std::string ReadIdentifyAnswer();
    void GetIo();
    void SetIo();
    void EnterPressed(TSpinEdit* spin, std::string& store);
    void EnterReleased(TSpinEdit* spin, std::string& store);
    QString CaptionOf(const std::string& key) const;
    void RestoreFocusAfterBusy();

    std::shared_ptr<RalvoPrinter> printer_;
    bool busy_ = false;
    QPointer<QWidget> focusBeforeBusy_;   // the page's control that had the focus when busy began
    bool focusWasOnPage_ = false;
};

// The page's module-level printer object, shared by every configuration page of the program.
std::shared_ptr<RalvoPrinter> ConfigPagePrinter();

// Sets a list's chosen item; an index outside the list leaves no item chosen.
void SetItemIndex(QComboBox* box, int index);
// Replaces a list's items; no item is chosen afterwards (a list that was empty would otherwise
// choose its first new item).
void FillList(QComboBox* box, const std::vector<std::string>& items);
