// The port dialog's spooler printers from a private CUPS server: the list offers the queues whose
// name holds the maker's name, and OK on one of them sends the identify query as a raw job that
// reaches the printer behind the queue. Needs root and cupsd; skipped otherwise.

#include "common/support_cups.h"
#include "common/support_qtapp.h"
#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "services/Adapters.h"
#include "services/Dialogs.h"
#include "shell/FrmPortSetting.h"
#include "services/LinkHooks.h"
#include "tools/Simulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The application object, then a CUPS server of the tests' own, from before the first test to
// after the last.
const ::testing::Environment* const kApp = RegisterTestApplication("test_portdialog_spooler");
CupsEnvironment* const kSpooler = RegisterCupsServer();

class NoAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override { return {}; }
};

TEST(PortDialogSpooler, ListsTheMakersQueuesAndOkSendsARawJob)
{
    if (!kSpooler->WhyNot().empty()) GTEST_SKIP() << "no private CUPS server: " << kSpooler->WhyNot();
    ResetLinkState();
    InstallLinkHooks();
    const TempDir folder("ralvo-cupsroot");
    const std::string& root = folder.path();
    // No USB printers, no serial ports.
    UpdateLinkSettings([&](LinkSettings& s) {
        s.roots.sysRoot = root + "/sys";
        s.roots.devRoot = root + "/dev";
    });
    NoAdapters adapters;
    SetAdapterSource(&adapters);
    PortSettingPrinter().RememberConnection = true;

    sim::Printer printer;
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(0, port);
    ASSERT_TRUE(kSpooler->AddRawQueue("RaLVO_RL4", port));
    ASSERT_TRUE(kSpooler->AddRawQueue("ralvo-lab", port));
    ASSERT_TRUE(kSpooler->AddRawQueue("Office", port));

    PortDialogOptions options;
    options.programFolder = root;
    options.modelFolder = root;
    TPortSettingForm form(nullptr, options);
    form.FormShow();
    std::vector<std::string> queues;
    for (int i = 0; i < form.Cbo_Driver->count(); ++i) queues.push_back(form.Cbo_Driver->itemText(i).toStdString());
    std::sort(queues.begin(), queues.end());
    EXPECT_EQ(std::vector<std::string>({"RaLVO_RL4", "ralvo-lab"}), queues);

    form.RBtn_Driver->setChecked(true);
    form.Cbo_Driver->setCurrentText(QStringLiteral("RaLVO_RL4"));
    form.Btn_OK->click();
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(2, r.Kind);
    EXPECT_EQ("RaLVO_RL4", r.Name);
    EXPECT_EQ("Driver", PortSettingPrinter().GetPortKind());
    // Nothing can be read back through the spooler, but the query reached the printer.
    EXPECT_TRUE(printer.WaitForLine("~B", 30000));
    EXPECT_EQ("", PortSettingPrinter().IdentifyText);

    SetAdapterSource(nullptr);
    ResetLinkState();
}

}  // namespace
