// Set of the printer settings through a raw queue of a CUPS server started for the test, whose
// device is the simulated printer's TCP port. Nothing comes back through a spooler queue, so Set
// does not wait for an answer to its identify query: the query and the settings go out as one job.
// Needs root and cupsd; skipped otherwise.
#include "config/support_config.h"

#include "common/support_cups.h"
#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "services/GlobalData.h"

#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>

namespace {

CupsEnvironment* const kCups = RegisterCupsServer();

using SpoolerSet = PageTest;

TEST_F(SpoolerSet, SettingsGoOutWithTheCurrentEmulationWithoutAnAnswer)
{
    if (!kCups->WhyNot().empty()) GTEST_SKIP() << "no private CUPS server: " << kCups->WhyNot();
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(kCups->AddRawQueue("RALVO_TAVSET", port));
    UpdateRememberedConnection([](RememberedConnection& r) {
        r.Kind = 2;
        r.Name = "RALVO_TAVSET";
    });
    printer.SetIdentity({true, "RL4", "E1.001"});   // an answer, were it read, would choose QEPL
    CurrentEmulation.Emulation = "QZPL";
    page->Btn_UnselectAllClick();
    page->Chk_Darkness->setChecked(true);
    page->Cbo_Darkness->setCurrentIndex(5);

    page->Btn_Set_Config->click();
    EXPECT_EQ(page->Printer().GetPortKind(), "Driver");
    EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
    EXPECT_EQ(CurrentEmulation.Emulation, "QZPL");
    EXPECT_FALSE(page->IsBusy());
    const std::string expected = "\r\n~B\r\n\r\n\r\n\r\n~S,ESA\r\n^H5\r\n\r\n~S,ESZ\r\n\r\n\r\n";
    EXPECT_EQ(ReceivedBytes(expected.size()), expected);
}

}  // namespace
