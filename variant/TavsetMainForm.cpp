/*
 * Adapts the main window to the configuration program. Start-up shows the configuration page, sets
 * its clock from the PC and ends in FinishStartup. After the start-up probe, the profile loads and
 * its settings are copied onto the page. A language change rewrites the page's captions. Each
 * printer refresh fits the model fields, LCD controls, emulation list, Wi-Fi tab and network
 * controls to that printer.
 */
#include "variant/TavsetMainForm.h"

#include "pages/config/Cglobalinfo.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/TavsetActions.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/update/Cctrlprinter.h"
#include "services/Adapters.h"
#include "services/Cfunc.h"
#include "services/FactoryPc.h"
#include "variant/TavsetRefresh.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Each byte maps to one character through Latin-1, so non-ASCII bytes pass through without UTF-8
// decoding.
QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

}  // namespace

TTavsetMainForm::TTavsetMainForm(const ProgramVariant& variant, QWidget* owner) : TMainForm(variant, owner) {}

void TTavsetMainForm::Startup()
{
    mi_LegalNotice->setVisible(false);
    mi_Customize->setVisible(false);
    TavsetPage->show();
    // The date and time pickers start at the PC's current date and time.
    const QDateTime now = QDateTime::currentDateTime();
    TavsetPage->DateTimePicker_Date->setDate(now.date());
    TavsetPage->DateTimePicker_Time->setTime(now.time());
    // ApplyLanguage later replaces this with the language's text 16.
    TavsetPage->FinishedText = "Finished!";
    ApplyProgramWord();
    BuildLanguageMenu();
    // The start-up probe and the profile follow once the window shows (StartPrinterWork).
    FinishStartup();
}

void TTavsetMainForm::AfterStartupProbe()
{
    // The page first takes the identified printer, then the profile. The profile's result is not
    // looked at: without one the record holds the defaults.
    GlobalInfo->LoadRecipe(std::string());
    SettingsToConfigPage(*TavsetPage);
}

void TTavsetMainForm::EnableShownPage(bool enable) { TavsetPage->SetBusy(enable); }

void TTavsetMainForm::ApplyLanguage(int index)
{
    // An index outside LanguageList changes nothing.
    if (index < 0 || index >= static_cast<int>(LanguageList.size())) return;
    const LanguageInfo& t = LanguageList[static_cast<size_t>(index)];
    ApplyMenuTexts(t);
    TTavsetFrame* page = TavsetPage;
    // Select-all stays disabled while the captions change and is enabled again at the end.
    page->Btn_SelectAll->setEnabled(false);
    page->FinishedText = t.Text(16);
    const auto& slotTable = LanguageSlots();
    // Slots 42 to 47 and 50 to 107 are captions looked up by key. Slots 48 and 49 give the Get and
    // Set texts of both button pairs.
    for (int slot = 42; slot <= 47; ++slot)
        page->SetCaption(QString::fromLatin1(slotTable[static_cast<size_t>(slot)].key), LanguageText(t.Text(slot)));
    page->Btn_Get_Config->setText(LanguageText(t.Text(48)));
    page->Btn_Set_Config->setText(LanguageText(t.Text(49)));
    page->Btn_Get_IO->setText(LanguageText(t.Text(48)));
    page->Btn_Set_IO->setText(LanguageText(t.Text(49)));
    for (int slot = 50; slot <= 107; ++slot)
        page->SetCaption(QString::fromLatin1(slotTable[static_cast<size_t>(slot)].key), LanguageText(t.Text(slot)));
    page->Btn_SelectAll->setEnabled(true);
    UpdateAccessKeys();
}

void TTavsetMainForm::RefreshPageFromPrinter(RalvoPrinter& printer)
{
    TTavsetFrame* page = TavsetPage;
    const std::string model = ModelOfIdentifyText(printer.IdentifyText);
    // A blank in the identify text means the printer named its model. Only then are the model
    // fields and LCD controls changed.
    const bool fitModel = printer.IdentifyText.find(' ') != std::string::npos;
    // The emulation list is refilled on every refresh. QPOS needs both a named model and a POS
    // model.
    FillList(page->Cbo_Simulation, EmulationsOffered(fitModel && ModelHasPos(model)));
    if (fitModel) {
        page->Ed_PrinterModel->setText(Text(model));
        page->Ed_Resolution->setText(Text(LookupModelResolution(model)));
        const bool lcd = ModelHasLcd(model);
        for (QWidget* w : std::initializer_list<QWidget*>{page->Chk_LcdLang, page->Lbl_LcdLang, page->Cbo_LcdLang,
                                                          page->Chk_LcdPwd, page->Lbl_LcdPwd, page->Cbo_LcdPwd,
                                                          page->Ed_LcdPwd})
            w->setEnabled(lcd);
    } else {
        // A printer that did not say what it is: the model and resolution of the one before go.
        page->Ed_PrinterModel->clear();
        page->Ed_Resolution->clear();
    }
    // The emulation controls, the Wi-Fi tab, the alias and the network port all follow the CloudFw
    // flag.
    const bool boot = printer.CloudFw;
    page->Chk_Simulation->setEnabled(boot);
    page->Lbl_Simulation->setEnabled(boot);
    page->Cbo_Simulation->setEnabled(boot);
    // The tab is changed only when its visibility differs from boot.
    if (page->IsTabSheetVisible(page->Tab_WiFi) != boot) page->SetTabSheetVisible(page->Tab_WiFi, boot);
    page->Ed_Alias->setEnabled(boot);
    page->SpinEd_NetPort->setEnabled(boot);
}
