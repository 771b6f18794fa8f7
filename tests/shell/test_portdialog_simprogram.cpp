// The port dialog's network search finds the printer simulator program as the README starts it: it
// lists the simulator with its model and resolution (not "Timeout"), beside the diagnostics
// program's two fixed loopback rows (here at ports the test holds refusing, so that a simulator
// someone runs on the real ones changes nothing). A simulator told to answer in the
// model-and-version form is listed as "Timeout". Only 127.0.0.0/8 is ever sent to.

#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "common/support_simprogram.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "services/Dialogs.h"
#include "services/LinkHooks.h"
#include "shell/FrmPortSetting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kAppEnvironment = RegisterTestApplication("test_portdialog_simprogram");

std::vector<std::string> Row(const TPortSettingForm& form, int row)
{
    std::vector<std::string> cells;
    for (int c = 1; c < 7; ++c) cells.push_back(form.GridCell(row, c));
    return cells;
}

TEST(PortDialogSimulatorProgram, NetworkSearchListsTheSimulatorWithItsModelBesideTheLoopbackRows)
{
    (void)kAppEnvironment;
    ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1);
    ResetLinkState();
    InstallLinkHooks();
    FakeSystem fake;
    fake.Install();
    PortDialogOptions options;
    options.programFolder = fake.AddProgramFolder({{"RL4", "300"}});
    options.modelFolder = options.programFolder;

    // The simulator as the README starts it (on free ports), and one answering in the
    // model-and-version form; both answer the search question broadcast on the loopback network.
    const uint16_t searchPort = FreeUdpPort();
    ASSERT_NE(0, searchPort);
    const std::string search = std::to_string(searchPort);
    SimProgram boot({"--tcp", "0", "--search-port", search});
    SimProgram plain({"--tcp", "0", "--address", "127.0.0.2", "--search-port", search, "--plain"});
    const std::string bootPort = boot.LineAfter("TCP: 127.0.0.1:");
    const std::string plainPort = plain.LineAfter("TCP: 127.0.0.2:");
    ASSERT_FALSE(bootPort.empty());
    ASSERT_FALSE(plainPort.empty());
    ASSERT_FALSE(boot.LineAfter("search: ").empty());
    ASSERT_FALSE(plain.LineAfter("search: ").empty());

    RefusingTcpPort fixedA, fixedB;
    ASSERT_NE(0, fixedA.Port());
    ASSERT_NE(0, fixedB.Port());
    const std::string portA = std::to_string(fixedA.Port());
    const std::string portB = std::to_string(fixedB.Port());
    UpdateLinkSettings([&](LinkSettings& s) {
        s.clockMs = FastClock(4);
        // The diagnostics program's list: the answers, then its two fixed loopback entries.
        s.listLoopbackPrinters = true;
        s.loopbackPrinterPorts = {fixedA.Port(), fixedB.Port()};
        s.searchTarget = "127.255.255.255";
        s.searchLocalPort = FreeUdpPort();
        s.searchRemotePort = searchPort;
        s.searchReceiveTimeoutMs = kAnswerWaitMs;
    });
    dialogs::Hooks hooks;
    std::vector<std::string> messages;
    hooks.message = [&messages](const dialogs::MessageRequest& r) {
        messages.push_back(r.text.toStdString());
        return dialogs::Result::Ok;
    };
    dialogs::SetHooks(hooks);

    {
        TPortSettingForm form(nullptr, options);
        form.Cbo_SearchInterface->setCurrentIndex(2);
        form.Btn_Search->click();

        ASSERT_EQ(5, form.GridRowCount());
        std::map<std::string, std::vector<std::string>> byPlace;
        for (int row = 1; row < form.GridRowCount(); ++row)
            byPlace[form.GridCell(row, 5) + ":" + form.GridCell(row, 6)] = Row(form, row);
        const std::map<std::string, std::vector<std::string>> expected = {
            {"127.0.0.1:" + bootPort, {"Network", "RL4", "300", "", "127.0.0.1", bootPort}},
            {"127.0.0.2:" + plainPort, {"Network", "Timeout", "Timeout", "", "127.0.0.2", plainPort}},
            {"127.0.0.1:" + portA, {"Network", "Timeout", "Timeout", "", "127.0.0.1", portA}},
            {"127.0.0.1:" + portB, {"Network", "Timeout", "Timeout", "", "127.0.0.1", portB}},
        };
        EXPECT_EQ(expected, byPlace);
        // The search answers come before the fixed rows.
        EXPECT_EQ(portA, form.GridCell(3, 6));
        EXPECT_EQ(portB, form.GridCell(4, 6));
    }
    dialogs::ResetHooks();
    ResetLinkState();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
