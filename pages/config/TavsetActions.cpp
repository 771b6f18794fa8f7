/*
 * Moves the configuration page's values between its controls and a settings record, applies a
 * printer's port-state reply to the page, and runs the recipe Open and Save commands. The two copy
 * functions mirror each other field for field, and each list field is an item index rather than
 * item text. Open loads a file through cGlobalInfo and then refills the page from CurrentSettings.
 * Save first copies the page into CurrentSettings and then writes it. Without that first copy, the
 * file would hold whatever the record held before.
 */
#include "pages/config/TavsetActions.h"

#include "pages/config/Cglobalinfo.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/TavsetIoText.h"
#include "services/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Reads each byte as one Latin-1 character, so every byte value maps to a character. Passing the
// size keeps any embedded zero bytes.
QString L1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
// The inverse of L1. toLatin1 cannot hold characters outside Latin-1, so such text typed into the
// page does not reach the record unchanged.
std::string B(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace

// Each list value is given to SetItemIndex as an index, never matched by text. The item order of
// each list must therefore agree with the indexes stored in recipes and profiles.
void SettingsToConfigPage(TTavsetFrame& page, const stDataInfo& record)
{
    const stPntConf& c = record.PrinterConfig;
    page.Chk_Darkness->setChecked(c.Darkness.Check);
    page.Chk_Speed->setChecked(c.Speed.Check);
    page.Chk_Stripper->setChecked(c.Stripper.Check);
    page.Chk_PerCut->setChecked(c.PerCut.Check);
    page.Chk_PrintingMode->setChecked(c.PrintingMode.Check);
    page.Chk_StopPos->setChecked(c.StopPos.Check);
    page.Chk_AutoSensorMode->setChecked(c.AutoSensorMode.Check);
    page.Chk_Codepage->setChecked(c.Codepage.Check);

    SetItemIndex(page.Cbo_Darkness, c.Darkness.Value);
    SetItemIndex(page.Cbo_Speed, c.Speed.Value);
    SetItemIndex(page.Cbo_Stripper, c.Stripper.Value);
    page.SpinEd_PerCut->setValue(c.PerCut.Value);   // a cut interval clears the stripper choice
    SetItemIndex(page.Cbo_PrintingMode, c.PrintingMode.Value);
    page.SpinEd_StopPos->setValue(c.StopPos.Value);
    SetItemIndex(page.Cbo_AutoSensorMode, c.AutoSensorMode.Value);
    SetItemIndex(page.Cbo_Codepage, c.Codepage.Value);

    page.Chk_LcdLang->setChecked(c.LcdLang.Check);
    page.Chk_Keyboard->setChecked(c.Keyboard.Check);
    page.Chk_Buzzer->setChecked(c.Buzzer.Check);
    page.Chk_SmartBack->setChecked(c.SmartBack.Check);
    page.Chk_TopOfForm->setChecked(c.TopOfForm.Check);
    page.Chk_Simulation->setChecked(c.Simulation.Check);
    page.Chk_RTC->setChecked(c.RTC.Check);
    page.Chk_LcdPwd->setChecked(c.LcdPwd.Check);

    SetItemIndex(page.Cbo_LcdLang, c.LcdLang.Value);
    SetItemIndex(page.Cbo_Keyboard, c.Keyboard.Value);
    SetItemIndex(page.Cbo_Buzzer, c.Buzzer.Value);
    SetItemIndex(page.Cbo_SmartBack, c.SmartBack.Value);
    SetItemIndex(page.Cbo_TopOfForm, c.TopOfForm.Value);
    SetItemIndex(page.Cbo_Simulation, c.Simulation.Value);

    // Selecting one radio button of a pair clears the other.
    (c.RTC.Value != 0 ? page.RBtn_RtcByUser : page.RBtn_RtcByPC)->setChecked(true);
    SetItemIndex(page.Cbo_LcdPwd, c.LcdPwd.Value);
    page.Ed_LcdPwd->setText(L1(c.LcdPwd.Text));

    const stPntIO& io = record.PrinterIO;
    SetItemIndex(page.Cbo_Baudrate, io.Baudrate);
    SetItemIndex(page.Cbo_Parity, io.Parity);
    SetItemIndex(page.Cbo_DataBits, io.DataBits);
    SetItemIndex(page.Cbo_StopBits, io.StopBits);
    page.Ed_Alias->setText(L1(io.Net.AliasName));
    page.SpinEd_NetPort->setValue(io.Net.NetPort);
    (io.Net.DHCP_On ? page.RBtn_DHCP : page.RBtn_StaticIP)->setChecked(true);
    page.Ed_IP->setText(L1(io.Net.IP));
    page.Ed_SubMask->setText(L1(io.Net.SubMask));
    page.Ed_Gateway->setText(L1(io.Net.Gateway));
    SetItemIndex(page.Cbo_ModuleActive, io.WiFi.ModuleActive);
    SetItemIndex(page.Cbo_CountryCode, io.WiFi.CountryCode);
    page.Ed_SSID->setText(L1(io.WiFi.SSID));
    SetItemIndex(page.Cbo_Security, io.WiFi.Security);
    SetItemIndex(page.Cbo_Authentication, io.WiFi.Authentication);
    SetItemIndex(page.Cbo_DefaultKey, io.WiFi.DefaultKey);
    // The pointers let one loop pair the record's four separately named keys with the page's
    // indexed key controls. WepKey1 goes to entry 0, and WepKey4 goes to entry 3.
    const stWepKey* keys[] = {&io.WiFi.WepKey1, &io.WiFi.WepKey2, &io.WiFi.WepKey3, &io.WiFi.WepKey4};
    for (size_t k = 0; k < 4; ++k) {
        SetItemIndex(page.Cbo_KeySize[k], keys[k]->Size);
        SetItemIndex(page.Cbo_KeyType[k], keys[k]->Type);
        page.Ed_WepKey[k]->setText(L1(keys[k]->Data));
    }
    SetItemIndex(page.Cbo_PskEncryption, io.WiFi.PSK_Encryption);
    page.Ed_PSK->setText(L1(io.WiFi.PSK));
    SetItemIndex(page.Cbo_DevicePower, io.BT.DevicePower);
    SetItemIndex(page.Cbo_DeviceVisible, io.BT.DeviceVisible);
    SetItemIndex(page.Cbo_OperationMode, io.BT.OperationMode);
    page.Ed_PinCode->setText(L1(io.BT.PinCode));
    SetItemIndex(page.Cbo_LPT, io.PortActive_LPT);
    SetItemIndex(page.Cbo_COM, io.PortActive_COM);
    SetItemIndex(page.Cbo_Ethernet, io.PortActive_Ethernet);
    SetItemIndex(page.Cbo_USB, io.PortActive_USB);
    SetItemIndex(page.Cbo_Bluetooth, io.PortActive_Bluetooth);
}

// Each list field stores currentIndex(), which Qt reports as -1 when a list has no current item. A
// page with an empty or unselected list can therefore put -1 into any list field of the record.
void ConfigPageToSettings(const TTavsetFrame& page, stDataInfo& record)
{
    stPntConf& c = record.PrinterConfig;
    c.Darkness.Check = page.Chk_Darkness->isChecked();
    c.Speed.Check = page.Chk_Speed->isChecked();
    c.Stripper.Check = page.Chk_Stripper->isChecked();
    c.PerCut.Check = page.Chk_PerCut->isChecked();
    c.PrintingMode.Check = page.Chk_PrintingMode->isChecked();
    c.StopPos.Check = page.Chk_StopPos->isChecked();
    c.AutoSensorMode.Check = page.Chk_AutoSensorMode->isChecked();
    c.Codepage.Check = page.Chk_Codepage->isChecked();

    c.Darkness.Value = page.Cbo_Darkness->currentIndex();
    c.Speed.Value = page.Cbo_Speed->currentIndex();
    c.Stripper.Value = page.Cbo_Stripper->currentIndex();
    c.PerCut.Value = page.SpinEd_PerCut->value();
    c.PrintingMode.Value = page.Cbo_PrintingMode->currentIndex();
    c.StopPos.Value = page.SpinEd_StopPos->value();
    c.AutoSensorMode.Value = page.Cbo_AutoSensorMode->currentIndex();
    c.Codepage.Value = page.Cbo_Codepage->currentIndex();

    c.LcdLang.Check = page.Chk_LcdLang->isChecked();
    c.Keyboard.Check = page.Chk_Keyboard->isChecked();
    c.Buzzer.Check = page.Chk_Buzzer->isChecked();
    c.SmartBack.Check = page.Chk_SmartBack->isChecked();
    c.TopOfForm.Check = page.Chk_TopOfForm->isChecked();
    c.Simulation.Check = page.Chk_Simulation->isChecked();
    c.RTC.Check = page.Chk_RTC->isChecked();
    c.LcdPwd.Check = page.Chk_LcdPwd->isChecked();

    c.LcdLang.Value = page.Cbo_LcdLang->currentIndex();
    c.Keyboard.Value = page.Cbo_Keyboard->currentIndex();
    c.Buzzer.Value = page.Cbo_Buzzer->currentIndex();
    c.SmartBack.Value = page.Cbo_SmartBack->currentIndex();
    c.TopOfForm.Value = page.Cbo_TopOfForm->currentIndex();
    c.Simulation.Value = page.Cbo_Simulation->currentIndex();

    // Any nonzero RTC value shows as the by-user button but reads back as 1. A stored 2 becomes 1
    // after one pass through the page, while 0 stays 0.
    c.RTC.Value = page.RBtn_RtcByPC->isChecked() ? 0 : 1;
    c.LcdPwd.Value = page.Cbo_LcdPwd->currentIndex();
    c.LcdPwd.Text = B(page.Ed_LcdPwd->text());

    stPntIO& io = record.PrinterIO;
    io.Baudrate = page.Cbo_Baudrate->currentIndex();
    io.Parity = page.Cbo_Parity->currentIndex();
    io.DataBits = page.Cbo_DataBits->currentIndex();
    io.StopBits = page.Cbo_StopBits->currentIndex();
    io.Net.AliasName = B(page.Ed_Alias->text());
    io.Net.NetPort = page.SpinEd_NetPort->value();
    // Only the DHCP button is read. The record gets false whenever the static-address button is
    // the one checked.
    io.Net.DHCP_On = page.RBtn_DHCP->isChecked();
    io.Net.IP = B(page.Ed_IP->text());
    io.Net.SubMask = B(page.Ed_SubMask->text());
    io.Net.Gateway = B(page.Ed_Gateway->text());
    io.WiFi.ModuleActive = page.Cbo_ModuleActive->currentIndex();
    io.WiFi.CountryCode = page.Cbo_CountryCode->currentIndex();
    io.WiFi.SSID = B(page.Ed_SSID->text());
    io.WiFi.Security = page.Cbo_Security->currentIndex();
    io.WiFi.Authentication = page.Cbo_Authentication->currentIndex();
    io.WiFi.DefaultKey = page.Cbo_DefaultKey->currentIndex();
    // The same key pairing as on the way in, copied in the other direction.
    stWepKey* keys[] = {&io.WiFi.WepKey1, &io.WiFi.WepKey2, &io.WiFi.WepKey3, &io.WiFi.WepKey4};
    for (size_t k = 0; k < 4; ++k) {
        keys[k]->Size = page.Cbo_KeySize[k]->currentIndex();
        keys[k]->Type = page.Cbo_KeyType[k]->currentIndex();
        keys[k]->Data = B(page.Ed_WepKey[k]->text());
    }
    io.WiFi.PSK_Encryption = page.Cbo_PskEncryption->currentIndex();
    io.WiFi.PSK = B(page.Ed_PSK->text());
    io.BT.DevicePower = page.Cbo_DevicePower->currentIndex();
    io.BT.DeviceVisible = page.Cbo_DeviceVisible->currentIndex();
    io.BT.OperationMode = page.Cbo_OperationMode->currentIndex();
    io.BT.PinCode = B(page.Ed_PinCode->text());
    io.PortActive_LPT = page.Cbo_LPT->currentIndex();
    io.PortActive_COM = page.Cbo_COM->currentIndex();
    io.PortActive_Ethernet = page.Cbo_Ethernet->currentIndex();
    io.PortActive_USB = page.Cbo_USB->currentIndex();
    io.PortActive_Bluetooth = page.Cbo_Bluetooth->currentIndex();
}

// The box and field arrays are in L, S, E, U, B order, the same order as the digits that
// ParsePortState returns. Index i of each array therefore names the same port.
void ApplyPortState(TTavsetFrame& page, const std::string& reply, stDataInfo& record)
{
    QComboBox* boxes[] = {page.Cbo_LPT, page.Cbo_COM, page.Cbo_Ethernet, page.Cbo_USB, page.Cbo_Bluetooth};
    int32_t* fields[] = {&record.PrinterIO.PortActive_LPT, &record.PrinterIO.PortActive_COM,
                         &record.PrinterIO.PortActive_Ethernet, &record.PrinterIO.PortActive_USB,
                         &record.PrinterIO.PortActive_Bluetooth};
    const std::vector<int> states = tavset::ParsePortState(reply);
    // The loop stops at the shorter of the parsed digits and the five lists. A reply with the
    // digits 1, 0, 1 sets LPT, COM and Ethernet and leaves USB and Bluetooth unchanged. A reply
    // without the marker line changes nothing.
    for (size_t i = 0; i < states.size() && i < 5; ++i) {
        // The field copies the list's index after the set, not the parsed digit, so the record and
        // the page end up holding the same value.
        SetItemIndex(boxes[i], states[i]);
        *fields[i] = boxes[i]->currentIndex();
    }
}

// An empty name ends the command with no change. The chosen name is passed in the file system's
// 8-bit encoding.
void RecipeOpenClick(QWidget* parent, TTavsetFrame& page, cGlobalInfo& info)
{
    const QString name = dialogs::GetOpenFileName(parent, QString(), QString::fromLatin1(kRecipeFilter));
    if (name.isEmpty()) return;
    std::string error;
    // Only a return of 1 counts as loaded. The page is then refilled from CurrentSettings, not
    // from anything returned here.
    if (info.LoadRecipe(QFile::encodeName(name).toStdString(), &error) == 1) {
        SettingsToConfigPage(page);
    } else {
        // A file that could not be read is named with the reason; a file that is no recipe gets
        // the usual message.
        dialogs::ShowMessage(error.empty() ? QString::fromLatin1(kRecipeLoadFailed) : QString::fromLocal8Bit(error.c_str()));
    }
}

void RecipeSaveClick(QWidget* parent, TTavsetFrame& page, cGlobalInfo& info)
{
    // An empty name ends the command before anything is copied or written.
    QString name = dialogs::GetSaveFileName(parent, QString(), QString::fromLatin1(kRecipeFilter));
    if (name.isEmpty()) return;
    // The page is copied into CurrentSettings before the write so that the file holds what the
    // page shows. The copy stays in the record even when the write then fails.
    ConfigPageToSettings(page);
    // The extension test ignores case. "job.RCP" is kept as it is, while "job" and "job.txt"
    // become "job.rcp" and "job.txt.rcp".
    if (name.right(4).toLower() != QLatin1String(".rcp")) name += QStringLiteral(".rcp");
    std::string error;
    // A failed write shows the error text, read in the local 8-bit encoding.
    if (!info.SaveRecipe(QFile::encodeName(name).toStdString(), &error))
        dialogs::ShowMessage(QString::fromLocal8Bit(error.c_str()));
}
