/*
 * Fixture steps for the main-window tests. SetUp clears the link state and the globals, installs
 * the fake device tree, makes a program folder the current folder and routes dialogs to hooks.
 * TearDown destroys the window before resetting the hooks, then returns to the old folder.
 */
#include "app/support_mainwindow.h"

#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/SettingsRecord.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "shell/FrmMain.h"
#include "variant/TavsetMainForm.h"

#include <QDialog>
#include <QString>

#include <climits>
#include <unistd.h>

void MainWindowTest::SetUp()
{
    ResetLinkState();
    InstallLinkHooks();
    fake.Install();
    CurrentEmulation.Emulation.clear();
    CurrentSettings = stDataInfo();
    LanguageList.clear();
    LanguageFilesFound = false;
    // The main window's printer object lives as long as the test program: no identity of an
    // earlier test may stay on it.
    RalvoPrinter& p = MainWindowPrinter();
    p.IdentifyText.clear();
    p.CloudFw = true;
    p.Dpi = "200";
    // Models() is virtual, so a derived fixture can supply its own model list for the folder.
    folder = fake.AddProgramFolder(Models());
    char cwd[PATH_MAX];
    // oldCwd_ is saved before chdir; if an ASSERT stops SetUp, TearDown skips the return when
    // oldCwd_ is still empty.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    dialogs::Hooks h;
    h.message = [this](const dialogs::MessageRequest& r) {
        messages.push_back(S(r.text));
        return dialogs::Result::Ok;
    };
    // Goes through the virtual ExecDialog so a derived test can answer modal dialogs its own way.
    h.exec = [this](QDialog* d) { return ExecDialog(d); };
    h.file = [](const dialogs::FileRequest&) { return QString(); };
    dialogs::SetHooks(h);
}

void MainWindowTest::TearDown()
{
    // The window is destroyed while the test hooks are still in place, so any dialog it raises
    // while closing meets them.
    window.reset();
    dialogs::ResetHooks();
    if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd_;
    ResetLinkState();
}

int MainWindowTest::ExecDialog(QDialog*) { return 0; }

ProgramVariant MainWindowTest::Variant(ProgramKind kind) const
{
    ProgramVariant v = kind == ProgramKind::Tavset ? TavsetVariant() : MedrixVariant();
    v.programFolder = folder;
    return v;
}

void MainWindowTest::Make(ProgramKind kind)
{
    if (kind == ProgramKind::Tavset) window = std::make_unique<TTavsetMainForm>(Variant(kind));
    else window = std::make_unique<TMainForm>(Variant(kind));
    window->Startup();
}

std::vector<std::string> MainWindowTest::Panels() const
{
    std::vector<std::string> p;
    for (int i = 0; i < 4; ++i) p.push_back(S(window->StatusPanelText(i)));
    return p;
}

// Converts through Latin-1; characters outside it become '?'.
std::string MainWindowTest::S(const QString& text) { return text.toLatin1().toStdString(); }
