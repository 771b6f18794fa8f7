// The configuration program's main window: the configuration page shown, its settings profile
// loaded at start, languages applied to that page, and the page fitted to every printer the
// program connects to.
#pragma once

#include "shell/FrmMain.h"

class TTavsetMainForm : public TMainForm {
    Q_OBJECT
public:
    explicit TTavsetMainForm(const ProgramVariant& variant, QWidget* owner = nullptr);

    void Startup() override;
    void ApplyLanguage(int index) override;

protected:
    void RefreshPageFromPrinter(RalvoPrinter& printer) override;
    void EnableShownPage(bool enable) override;
    void AfterStartupProbe() override;
};
