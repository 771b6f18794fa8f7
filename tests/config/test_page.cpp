// The configuration page's own behaviour: its state after construction, the tick groups, the
// typed-value rules, the cut interval and stripper rule, the settings record transfers, the
// recipe menu commands and the captions of the language switch.
#include "support_config.h"

#include "common/support_tempdir.h"

#include "pages/config/Cglobalinfo.h"
#include "pages/config/TavsetActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ticks relies on this fixed order of the eighteen tick boxes, and the expected strings in the
// tests are written in it.
std::vector<QCheckBox*> AllTicks(TTavsetFrame& p)
{
    return {p.Chk_Darkness, p.Chk_Speed,   p.Chk_Stripper,  p.Chk_PerCut,     p.Chk_PrintingMode, p.Chk_StopPos,
            p.Chk_AutoSensorMode, p.Chk_Codepage, p.Chk_XOffset, p.Chk_YOffset, p.Chk_LcdLang,  p.Chk_Keyboard,
            p.Chk_Buzzer,  p.Chk_SmartBack, p.Chk_TopOfForm, p.Chk_Simulation, p.Chk_RTC,      p.Chk_LcdPwd};
}

// Each box becomes '1' or '0', so a whole tick state compares as one string. "111111111100000000"
// means Darkness through YOffset are ticked.
std::string Ticks(TTavsetFrame& p)
{
    std::string s;
    for (QCheckBox* c : AllTicks(p)) s += c->isChecked() ? '1' : '0';
    return s;
}

}  // namespace

using ConfigPage = PageTest;

TEST_F(ConfigPage, FreshPageState)
{
    TTavsetFrame& p = *page;
    // A fresh page ticks the first ten boxes, from Darkness to YOffset, and leaves the other eight
    // clear.
    EXPECT_EQ(Ticks(p), "111111111100000000");
    EXPECT_TRUE(p.RBtn_RtcByPC->isChecked());
    EXPECT_TRUE(p.RBtn_DHCP->isChecked());
    EXPECT_EQ(p.PageCtrl_Main->currentWidget(), p.Tab_Config);
    EXPECT_EQ(p.PageCtrl_IO->currentWidget(), p.Tab_Com);
    EXPECT_FALSE(p.IsTabSheetVisible(p.Tab_WiFi));
    EXPECT_FALSE(p.IsTabSheetVisible(p.Tab_BT));
    EXPECT_TRUE(p.IsTabSheetVisible(p.Tab_PortActive));
    // StopPosText starts as "0", while the two offset texts start empty.
    EXPECT_EQ(p.StopPosText, "0");
    EXPECT_EQ(p.XOffsetText, "");
    EXPECT_EQ(p.SpinEd_NetPort->value(), 9100);
    // Every combo box starts with no item chosen, so currentIndex is -1 for each one.
    for (QComboBox* c : p.findChildren<QComboBox*>()) EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    // The Port Active lists show no text of their own until an item is chosen.
    EXPECT_EQ(p.Cbo_LPT->currentText(), "");
    // The LCD password row and Default are hidden; secrets are masked.
    EXPECT_TRUE(p.Chk_LcdPwd->isHidden());
    EXPECT_TRUE(p.Ed_LcdPwd->isHidden());
    EXPECT_TRUE(p.Btn_Default->isHidden());
    for (QLineEdit* e : {static_cast<QLineEdit*>(p.Ed_LcdPwd), static_cast<QLineEdit*>(p.Ed_PSK),
                         static_cast<QLineEdit*>(p.Ed_PinCode), static_cast<QLineEdit*>(p.Ed_WepKey[0]),
                         static_cast<QLineEdit*>(p.Ed_WepKey[3])})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << e->objectName().toStdString();
    EXPECT_EQ(p.Cbo_LcdLang->itemText(8), "Japanese / Polish");
    // Passing false as the second constructor argument changes the text of item 8 of the LCD
    // language list.
    EXPECT_EQ(TTavsetFrame(nullptr, false).Cbo_LcdLang->itemText(8), "Japanese");
    EXPECT_EQ(p.FinishedText, "Finished!") << "set by the fixture as the configuration program does";
    // A page built with the default arguments has an empty FinishedText; only the fixture fills
    // it.
    EXPECT_EQ(TTavsetFrame().FinishedText, "");
}

TEST_F(ConfigPage, ControlsCarryTheirNames)
{
    const char* names[] = {"PageCtrl_Main", "Tab_Config", "Tab_IO", "GroupBox1", "Ed_PrinterModel", "Ed_Resolution",
                           "Cbo_Darkness", "SpinEd_PerCut", "SpinEd_StopPos", "SpinEd_XOffset", "SpinEd_YOffset",
                           "RBtn_RtcByPC", "RBtn_RtcByUser", "DateTimePicker_Date", "DateTimePicker_Time",
                           "Cbo_LcdPwd", "Ed_LcdPwd", "Btn_SelectAll", "Btn_UnselectAll", "Btn_Default",
                           "Btn_Get_Config", "Btn_Set_Config", "PageCtrl_IO", "Tab_Com", "Tab_Net", "Tab_WiFi",
                           "Tab_BT", "Tab_PortActive", "Cbo_Baudrate", "Ed_Alias", "SpinEd_NetPort", "RBtn_DHCP",
                           "RBtn_StaticIP", "Ed_IP", "Ed_SubMask", "Ed_Gateway", "Cbo_ModuleActive",
                           "Cbo_CountryCode", "Ed_SSID", "Cbo_Security", "Cbo_Authentication", "Cbo_DefaultKey",
                           "Cbo_KeySize_4", "Ed_WepKey_4", "Cbo_KeyType_4", "Cbo_PskEncryption", "Ed_PSK",
                           "Cbo_DevicePower", "Cbo_DeviceVisible", "Cbo_OperationMode", "Ed_PinCode", "Cbo_LPT",
                           "Cbo_Bluetooth", "Btn_Get_IO", "Btn_Set_IO"};
    // Each control is looked up by its objectName, which other code may depend on.
    for (const char* n : names) EXPECT_NE(page->findChild<QWidget*>(n), nullptr) << n;
    // Every key of the language section names a control (Btn_Get and Btn_Set name two each).
    const char* keys[] = {"Tab_Config", "Tab_IO", "Tab_Com", "Tab_Net", "Tab_WiFi", "Tab_BT", "Btn_Get", "Btn_Set",
                          "Lbl_PrinterModel", "Lbl_Resolution", "Lbl_Darkness", "Lbl_Speed", "Lbl_Stripper",
                          "Lbl_PerCut", "Lbl_PrintingMode", "Lbl_StopPos", "Lbl_AutoSensorMode", "Lbl_Codepage",
                          "Lbl_LcdLang", "Lbl_Keyboard", "Lbl_Buzzer", "Lbl_SmartBack", "Lbl_TopOfForm",
                          "Lbl_Simulation", "Lbl_RTC", "Lbl_LcdPwd", "RBtn_RtcByPC", "RBtn_RtcByUser",
                          "Btn_Default", "Btn_SelectAll", "Btn_UnselectAll", "Lbl_Baudrate", "Lbl_Parity",
                          "Lbl_DataBits", "Lbl_StopBits", "Lbl_Alias", "Lbl_NetPort", "RBtn_DHCP", "RBtn_StaticIP",
                          "Lbl_IP", "Lbl_SubMask", "Lbl_Gateway", "Lbl_ModuleActive", "Lbl_CountryCode",
                          "Lbl_SSID", "Lbl_Security", "Lbl_Authentication", "Lbl_DefaultKey", "Lbl_WepKey_1",
                          "Lbl_WepKey_2", "Lbl_WepKey_3", "Lbl_WepKey_4", "Lbl_PskEncryption", "Lbl_PSK",
                          "Lbl_DevicePower", "Lbl_DeviceVisible", "Lbl_OperationMode", "Lbl_PinCode", "Lbl_LPT",
                          "Lbl_COM", "Lbl_Ethernet", "Lbl_USB", "Lbl_Bluetooth", "Tab_PortActive", "Lbl_XOffset",
                          "Lbl_YOffset"};
    // SetCaption returns true when the key names a control. The keys Btn_Get and Btn_Set each set
    // two buttons.
    for (const char* k : keys) EXPECT_TRUE(page->SetCaption(QString::fromLatin1(k), QStringLiteral("T-") + k)) << k;
    // An unknown key returns false and changes nothing.
    EXPECT_FALSE(page->SetCaption(QStringLiteral("Lbl_Nothing"), QStringLiteral("x")));
    EXPECT_EQ(page->Btn_Get_Config->text(), "T-Btn_Get");
    EXPECT_EQ(page->Btn_Get_IO->text(), "T-Btn_Get");
    EXPECT_EQ(page->Btn_Set_Config->text(), "T-Btn_Set");
    EXPECT_EQ(page->Btn_Set_IO->text(), "T-Btn_Set");
    EXPECT_EQ(page->PageCtrl_IO->tabText(page->PageCtrl_IO->indexOf(page->Tab_PortActive)), "T-Tab_PortActive");
    // Tab index 1 of the main tabs is the I/O tab.
    EXPECT_EQ(page->PageCtrl_Main->tabText(1), "T-Tab_IO");
    EXPECT_EQ(page->RBtn_DHCP->text(), "T-RBtn_DHCP");
    // Texts from files are shown as they are, never as markup.
    EXPECT_EQ(page->Lbl_Alias->textFormat(), Qt::PlainText);
}

TEST_F(ConfigPage, SelectAllUnselectAllDefault)
{
    TTavsetFrame& p = *page;
    p.Btn_SelectAll->click();
    EXPECT_EQ(Ticks(p), std::string(18, '1'));
    p.Btn_UnselectAll->click();
    EXPECT_EQ(Ticks(p), std::string(18, '0'));
    p.Chk_RTC->setChecked(true);
    // Default restores the fresh tick pattern whatever the ticks were before, so the RTC tick is
    // cleared again.
    p.Btn_DefaultClick();
    EXPECT_EQ(Ticks(p), "111111111100000000");
    // Only ticks change.
    p.Cbo_Darkness->setCurrentIndex(5);
    p.Btn_UnselectAll->click();
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 5);
}

TEST_F(ConfigPage, TypedValuesBecomeValuesOnEnter)
{
    struct Case {
        TSpinEdit* spin;
        std::string* stored;
        const char* typed;
        int value;
        const char* storedAfter;
    };
    TTavsetFrame& p = *page;
    // The stop position is clamped to 0..40 and the X offset to -400..400, while the stored text
    // keeps exactly what was typed. Text that is no number, such as "abc" or "-", gives a value of
    // 0 and a stored text of "0".
    const Case cases[] = {
        {p.SpinEd_StopPos, &p.StopPosText, "55", 40, "55"},   {p.SpinEd_StopPos, &p.StopPosText, "-3", 0, "-3"},
        {p.SpinEd_StopPos, &p.StopPosText, "abc", 0, "0"},    {p.SpinEd_StopPos, &p.StopPosText, "17", 17, "17"},
        {p.SpinEd_XOffset, &p.XOffsetText, "450", 400, "450"}, {p.SpinEd_XOffset, &p.XOffsetText, "-999", -400, "-999"},
        {p.SpinEd_YOffset, &p.YOffsetText, "-", 0, "0"},      {p.SpinEd_YOffset, &p.YOffsetText, "-25", -25, "-25"},
    };
    for (const Case& c : cases) {
        // The start value differs from every expected result, so a change made on Enter can be
        // seen.
        c.spin->setValue(c.spin == p.SpinEd_StopPos ? 5 : 7);
        // Selecting all first makes the typed text replace the current text instead of adding to
        // it.
        c.spin->selectAll();
        TypeAndEnter(c.spin, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.spin->value(), c.value) << c.typed;
        EXPECT_EQ(*c.stored, c.storedAfter) << c.typed;
        // The shown text follows the clamped value, not the stored text.
        EXPECT_EQ(c.spin->text(), QString::number(c.value)) << c.typed;
    }
}

TEST_F(ConfigPage, CutIntervalAndStripperExcludeEachOther)
{
    TTavsetFrame& p = *page;
    p.Cbo_Stripper->setCurrentIndex(1);
    // A non-zero cut interval resets the stripper to 0, even when the interval is set by code.
    p.SpinEd_PerCut->setValue(5);
    EXPECT_EQ(p.Cbo_Stripper->currentIndex(), 0);
    // The user's pick clears the cut interval.
    p.Cbo_Stripper->setCurrentIndex(2);
    // setCurrentIndex alone does not clear the cut interval. Emitting activated stands for the
    // user's own pick.
    emit p.Cbo_Stripper->activated(2);
    EXPECT_EQ(p.SpinEd_PerCut->value(), 0);
    // "0 (None)" leaves the cut interval alone; a cut interval of 0 leaves the stripper alone.
    p.SpinEd_PerCut->setValue(3);
    EXPECT_EQ(p.Cbo_Stripper->currentIndex(), 0);
    emit p.Cbo_Stripper->activated(0);
    EXPECT_EQ(p.SpinEd_PerCut->value(), 3);
    p.SpinEd_PerCut->setValue(0);
    p.Cbo_Stripper->setCurrentIndex(1);
    // Setting the interval to 0 when it is already 0 leaves the stripper at 1.
    p.SpinEd_PerCut->setValue(0);
    EXPECT_EQ(p.Cbo_Stripper->currentIndex(), 1);
    // A stripper set by code does not clear the cut interval.
    p.SpinEd_PerCut->setValue(4);
    p.Cbo_Stripper->setCurrentIndex(2);
    EXPECT_EQ(p.SpinEd_PerCut->value(), 4);
}

TEST_F(ConfigPage, LengthLimitsHoldForTypingOnly)
{
    TTavsetFrame& p = *page;
    const QString longAlias = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU");   // 21 characters
    p.Ed_Alias->setText(longAlias);
    EXPECT_EQ(p.Ed_Alias->text(), longAlias) << "a text set by the program is never cut";
    p.Ed_Alias->clear();
    p.Ed_Alias->setFocus();
    // Twenty key presses are sent, but typing stops at 16 characters.
    for (int i = 0; i < 20; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(p.Ed_Alias, &press);
    }
    EXPECT_EQ(p.Ed_Alias->text().size(), 16);
    // Deleting from an over-long text set by the program works.
    p.Ed_Alias->setText(longAlias);
    // The cursor is moved to the end so that Backspace removes the last character, leaving 20 of
    // the 21.
    p.Ed_Alias->end(false);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(p.Ed_Alias, &back);
    EXPECT_EQ(p.Ed_Alias->text(), longAlias.left(20));
}

TEST_F(ConfigPage, SecretsAreRevealedOnPurposeOnly)
{
    TTavsetFrame& p = *page;
    // Chk_ShowWiFiKeys switches the PSK and the WEP keys together. The PIN code has its own tick
    // box.
    p.Chk_ShowWiFiKeys->setChecked(true);
    EXPECT_EQ(p.Ed_PSK->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(p.Ed_WepKey[2]->echoMode(), QLineEdit::Normal);
    p.Chk_ShowWiFiKeys->setChecked(false);
    EXPECT_EQ(p.Ed_PSK->echoMode(), QLineEdit::Password);
    p.Chk_ShowPinCode->setChecked(true);
    EXPECT_EQ(p.Ed_PinCode->echoMode(), QLineEdit::Normal);
}

TEST_F(ConfigPage, RecordToPageAndBack)
{
    TTavsetFrame& p = *page;
    stDataInfo r;
    // The record asks for both a stripper and a cut interval of 3. The cut interval wins, so the
    // stripper shows 0.
    r.PrinterConfig.Stripper = {true, 1};
    r.PrinterConfig.PerCut = {true, 3};
    // Darkness 25 is not in the list, so nothing is chosen (-1), and reading back gives -1 with
    // the tick on.
    r.PrinterConfig.Darkness = {true, 25};
    // The stop position is loaded even with its tick off, and 50 is clamped to 40.
    r.PrinterConfig.StopPos = {false, 50};
    // RTC 2 chooses the user radio button, and reading back gives 1. RTC 0, used later, chooses
    // the PC radio button.
    r.PrinterConfig.RTC = {true, 2};
    r.PrinterConfig.Simulation = {true, 6};
    r.PrinterConfig.Codepage = {false, 14};
    r.PrinterConfig.LcdPwd = {true, 1, "1234"};
    r.PrinterConfig.PrinterModel = "keep";
    // Port 70000 is clamped to the spin box's 65535, and the record then reads back 65535.
    r.PrinterIO.Net = {"Shop", 70000, false, "1.2.3.4", "255.0.0.0", "1.2.3.1"};
    // The second WEP key is {size 2, type 1, text}, so size index 2 shows in Cbo_KeySize[1].
    r.PrinterIO.WiFi.WepKey2 = {2, 1, "abcdefghijklm"};
    r.PrinterIO.WiFi.Security = 3;
    r.PrinterIO.BT.PinCode = "0000";
    r.PrinterIO.PortActive_LPT = 1;
    // USB 5 is not a list index, so nothing is chosen, and reading back gives -1.
    r.PrinterIO.PortActive_USB = 5;
    r.LanguageIdx = 4;
    // The X offset, model and date are set before the transfer to show that it leaves them alone.
    p.SpinEd_XOffset->setValue(-12);
    p.Ed_PrinterModel->setText(QStringLiteral("RL4"));
    const QDate date = p.DateTimePicker_Date->date();

    SettingsToConfigPage(p, r);
    EXPECT_EQ(p.Cbo_Stripper->currentIndex(), 0) << "the cut interval wins";
    EXPECT_EQ(p.SpinEd_PerCut->value(), 3);
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), -1);
    EXPECT_EQ(p.SpinEd_StopPos->value(), 40);
    EXPECT_TRUE(p.RBtn_RtcByUser->isChecked());
    EXPECT_FALSE(p.RBtn_RtcByPC->isChecked());
    EXPECT_EQ(p.Cbo_Simulation->currentText(), "QCPCL");
    EXPECT_TRUE(p.Chk_LcdPwd->isChecked());
    EXPECT_EQ(p.Ed_LcdPwd->text(), "1234");
    EXPECT_TRUE(p.RBtn_StaticIP->isChecked());
    EXPECT_EQ(p.SpinEd_NetPort->value(), 65535);
    EXPECT_EQ(p.Ed_WepKey[1]->text(), "abcdefghijklm");
    EXPECT_EQ(p.Cbo_KeySize[1]->currentIndex(), 2);
    EXPECT_EQ(p.Cbo_USB->currentIndex(), -1);
    EXPECT_EQ(p.Cbo_LPT->currentText(), "ON");
    EXPECT_EQ(p.SpinEd_XOffset->value(), -12) << "offsets are not carried";
    EXPECT_EQ(p.Ed_PrinterModel->text(), "RL4");
    EXPECT_EQ(p.DateTimePicker_Date->date(), date);

    stDataInfo back;
    // The model and language are given their own values to show that ConfigPageToSettings does not
    // write them.
    back.PrinterConfig.PrinterModel = "other";
    back.LanguageIdx = 9;
    ConfigPageToSettings(p, back);
    EXPECT_EQ(back.PrinterConfig.Darkness.Value, -1);
    EXPECT_TRUE(back.PrinterConfig.Darkness.Check);
    EXPECT_EQ(back.PrinterConfig.StopPos.Value, 40);
    EXPECT_EQ(back.PrinterConfig.RTC.Value, 1);
    EXPECT_EQ(back.PrinterConfig.Stripper.Value, 0);
    EXPECT_EQ(back.PrinterConfig.Codepage.Value, 14);
    EXPECT_FALSE(back.PrinterIO.Net.DHCP_On);
    EXPECT_TRUE(p.RBtn_StaticIP->isChecked()) << "reading changes nothing";
    EXPECT_EQ(back.PrinterIO.Net.NetPort, 65535);
    EXPECT_EQ(back.PrinterIO.WiFi.WepKey2.Type, 1);
    EXPECT_EQ(back.PrinterIO.WiFi.Security, 3);
    EXPECT_EQ(back.PrinterIO.BT.PinCode, "0000");
    EXPECT_EQ(back.PrinterIO.PortActive_USB, -1);
    EXPECT_EQ(back.PrinterConfig.PrinterModel, "other") << "model, resolution and language are not moved";
    EXPECT_EQ(back.LanguageIdx, 9);

    // With the cut interval now 0, the recipe's stripper 1 is shown. DHCP on and RTC 0 switch both
    // radio pairs back.
    r.PrinterConfig.PerCut.Value = 0;
    r.PrinterIO.Net.DHCP_On = true;
    r.PrinterConfig.RTC.Value = 0;
    SettingsToConfigPage(p, r);
    EXPECT_EQ(p.Cbo_Stripper->currentText(), "1 (Stripper On)");
    EXPECT_TRUE(p.RBtn_DHCP->isChecked());
    EXPECT_TRUE(p.RBtn_RtcByPC->isChecked());
}

TEST_F(ConfigPage, PortStateLineGoesToThePageAndTheRecord)
{
    stDataInfo r;
    r.PrinterIO.PortActive_USB = 7;
    // The values in L S E U B order go to LPT, COM, Ethernet, USB and Bluetooth, and they
    // overwrite the record's USB 7 with 1.
    ApplyPortState(*page, "\r\nPORT State L S E U B\r\n1 0 1 1 0\r\n", r);
    EXPECT_EQ(page->Cbo_LPT->currentText(), "ON");
    EXPECT_EQ(page->Cbo_COM->currentText(), "OFF");
    EXPECT_EQ(page->Cbo_Bluetooth->currentText(), "OFF");
    EXPECT_EQ(r.PrinterIO.PortActive_LPT, 1);
    EXPECT_EQ(r.PrinterIO.PortActive_COM, 0);
    EXPECT_EQ(r.PrinterIO.PortActive_USB, 1);

    // A line with only two values updates LPT and COM and keeps the other three states.
    ApplyPortState(*page, "PORT State L S E U B\r\n0 1\r\n", r);
    EXPECT_EQ(r.PrinterIO.PortActive_LPT, 0);
    EXPECT_EQ(r.PrinterIO.PortActive_COM, 1);
    EXPECT_EQ(r.PrinterIO.PortActive_Ethernet, 1) << "states the line does not reach stay";
    // A reply without the header changes nothing, so COM keeps the ON from the call before.
    ApplyPortState(*page, "no marker", r);
    EXPECT_EQ(page->Cbo_COM->currentText(), "ON");
}

TEST_F(ConfigPage, RecipeMenuCommands)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The program's info is rooted in the temporary folder, so no real settings are touched.
    cGlobalInfo info(dir.path() + "/Tavset");
    TTavsetFrame& p = *page;
    // The record is reset so that the copy made by Save can be seen.
    CurrentSettings = stDataInfo();

    // Save appends ".rcp" and asks with the recipe filter; nothing is said after a good save.
    std::vector<dialogs::FileRequest> asked;
    // onFile answers the file dialog in place of the user and records each request.
    onFile = [&](const dialogs::FileRequest& r) {
        asked.push_back(r);
        return QString::fromStdString(dir.path() + "/abc");
    };
    p.Cbo_Darkness->setCurrentIndex(7);
    // The PSK is saved in the recipe, and Open later puts it back onto the page.
    p.Ed_PSK->setText(QStringLiteral("secret12"));
    RecipeSaveClick(nullptr, p, info);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].filter, "rcp (*.rcp)");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentSettings.PrinterConfig.Darkness.Value, 7);
    EXPECT_EQ(::access((dir.path() + "/abc.rcp").c_str(), F_OK), 0);

    // ".RCP" in capitals counts as the extension already. "x.rcpx" does not, so ".rcp" is added to
    // it.
    const std::pair<const char*, const char*> names[] = {{"/ABC.RCP", "/ABC.RCP"}, {"/x.rcpx", "/x.rcpx.rcp"}};
    for (const auto& n : names) {
        onFile = [&](const dialogs::FileRequest&) { return QString::fromStdString(dir.path() + n.first); };
        RecipeSaveClick(nullptr, p, info);
        EXPECT_EQ(::access((dir.path() + n.second).c_str(), F_OK), 0) << n.second;
    }

    // Open puts the recipe onto the page.
    p.Cbo_Darkness->setCurrentIndex(1);
    p.Ed_PSK->clear();
    onFile = [&](const dialogs::FileRequest& r) {
        EXPECT_FALSE(r.save);
        return QString::fromStdString(dir.path() + "/abc.rcp");
    };
    RecipeOpenClick(nullptr, p, info);
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 7);
    EXPECT_EQ(p.Ed_PSK->text(), "secret12");
    EXPECT_TRUE(messages.empty());

    // A file that is no recipe: message, page and record unchanged.
    WriteFile(dir.path() + "/bad.rcp", "[Main]\r\nAPName=plomet\r\n[PrinterConfig]\r\nDarkness_Value=2\r\n");
    onFile = [&](const dialogs::FileRequest&) { return QString::fromStdString(dir.path() + "/bad.rcp"); };
    RecipeOpenClick(nullptr, p, info);
    EXPECT_EQ(messages, std::vector<std::string>{"Load Recipe Fail. Data Format of Recipe Is Wrong."});
    EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 7);
    EXPECT_EQ(CurrentSettings.PrinterConfig.Darkness.Value, 7);

    // Cancel does nothing.
    messages.clear();
    // An empty path stands for Cancel in both dialogs.
    onFile = [](const dialogs::FileRequest&) { return QString(); };
    RecipeOpenClick(nullptr, p, info);
    RecipeSaveClick(nullptr, p, info);
    EXPECT_TRUE(messages.empty());

    // A save into a folder that does not exist names the file.
    onFile = [&](const dialogs::FileRequest&) { return QString::fromStdString(dir.path() + "/none/r"); };
    RecipeSaveClick(nullptr, p, info);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(dir.path() + "/none/r.rcp"), std::string::npos) << messages[0];
}
