// The main window's status bar after the port dialog's OK: "Connected" only for a port that
// opened (a spooler queue or a one-way port that never answers included), "Disconnected" with
// the remembered port for one that did not, and the next exchange tries that port again. A USB
// printer the user may not open is named, with the group that grants access, at start and after OK.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "platform/OpenFailure.h"
#include "pages/config/Frame_Tavset.h"
#include "pages/config/SettingsRecord.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/LinkHooks.h"
#include "shell/FrmMain.h"
#include "shell/FrmPortSetting.h"
#include "tools/Simulator.h"
#include "variant/TavsetMainForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

std::string TrimCopy(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const ::testing::Environment* const kApp = RegisterTestApplication("test_port_status");

class PortStatus : public MainWindowTest {
protected:
    static void SetUpTestSuite() { ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1); }

    void SetUp() override
    {
        (void)kApp;
        MainWindowTest::SetUp();
        UpdateLinkSettings([](LinkSettings& s) {
            s.clockMs = FastClock(4);
            s.connectTimeoutMs = 2000;
        });
    }
    void TearDown() override
    {
        platform::SetDeviceOpenFault(nullptr);
        MainWindowTest::TearDown();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    std::vector<std::pair<std::string, std::string>> Models() const override { return {{"PX-4", "300"}}; }

    int ExecDialog(QDialog* dialog) override
    {
        if (auto* f = dynamic_cast<TPortSettingForm*>(dialog)) {
            if (choose) choose(f);
        }
        return dialog->result();
    }

    // Port > Network with this address and port > OK.
    void ChooseNetwork(uint16_t port)
    {
        choose = [port](TPortSettingForm* f) {
            f->RBtn_NET->setChecked(true);
            f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
            f->SpinEd_NetPort->setValue(port);
            f->Btn_OK->click();
        };
        window->mi_PortClick();
    }

    std::function<void(TPortSettingForm*)> choose;
};

TEST_F(PortStatus, OkOnAPortThatDidNotOpenShowsDisconnectedAndKeepsTheChoice)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        window->StartPrinterWork();

        // A closed port: the connect is refused.
        const uint16_t closed = FreeTcpPort();
        ASSERT_NE(closed, 0);
        ChooseNetwork(closed);
        const std::string label = "    127.0.0.1 : " + std::to_string(closed);
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Disconnected", "    Network", label, ""}));
        RememberedConnection r = GetRememberedConnection();
        EXPECT_EQ(r.Kind, 3) << "the chosen port stays remembered";
        EXPECT_EQ(r.NetPort, closed);
        if (kind == ProgramKind::Tavset) {
            EXPECT_EQ(S(window->TavsetPage->Ed_PrinterModel->text()), "") << "no printer to fit the page to";
        }

        // A printer that takes the connection but never answers: the port opened.
        sim::Printer silent;
        sim::Fault quiet;
        quiet.kind = sim::FaultKind::Silence;
        silent.SetFault(quiet);
        const uint16_t open = silent.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(open, 0);
        ChooseNetwork(open);
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    Network",
                                                      "    127.0.0.1 : " + std::to_string(open), "    "}));

        // One that answers.
        sim::Printer answering;
        answering.SetIdentity({false, "PX-4", "G1.001"});
        const uint16_t port = answering.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        ChooseNetwork(port);
        EXPECT_EQ(Panels(), (std::vector<std::string>{"Connected", "    Network",
                                                      "    127.0.0.1 : " + std::to_string(port), "    PX-4 G1.001"}));
        window.reset();
    }
}

TEST_F(PortStatus, APrinterThatGivesNoIdentityShowsNoneOfThePrinterBefore)
{
    // Each case follows a printer that answered: what the window shows and the current emulation
    // are those of a printer nothing is known of, never the one before.
    struct Case {
        const char* name;
        std::function<uint16_t(sim::Printer&, RefusingTcpPort&)> place;
        bool connected;
    };
    const Case cases[] = {
        {"silent",
         [](sim::Printer& p, RefusingTcpPort&) {
             p.SetFault({sim::FaultKind::Silence});
             return p.ListenTcp("127.0.0.1", 0);
         },
         true},
        {"boot form without \"F/W :\"",
         [](sim::Printer& p, RefusingTcpPort&) {
             p.RemoveReply("~B");
             p.SetHandler([](const std::string& line) -> std::optional<std::string> {
                 if (line == "~B") return std::string("BOOT V1.00\r\nF/W PX-4\r\n");
                 return std::nullopt;
             });
             return p.ListenTcp("127.0.0.1", 0);
         },
         true},
        {"three words",
         [](sim::Printer& p, RefusingTcpPort&) {
             p.RemoveReply("~B");
             p.SetHandler([](const std::string& line) -> std::optional<std::string> {
                 if (line == "~B") return std::string("PX-4 G1.001 X\r\n");
                 return std::nullopt;
             });
             return p.ListenTcp("127.0.0.1", 0);
         },
         true},
        {"refused", [](sim::Printer&, RefusingTcpPort& refusing) { return refusing.Port(); }, false},
    };
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        Make(kind);
        window->StartPrinterWork();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sim::Printer answering;
            answering.SetIdentity({true, "PX-4", "G1.001"});
            const uint16_t known = answering.ListenTcp("127.0.0.1", 0);
            ASSERT_NE(known, 0);
            ChooseNetwork(known);
            EXPECT_EQ(Panels()[3], "    PX-4 G1.001");
            EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
            TTavsetFrame* page = kind == ProgramKind::Tavset ? window->TavsetPage : nullptr;
            if (page) {
                EXPECT_EQ(S(page->Ed_PrinterModel->text()), "PX-4");
                EXPECT_EQ(S(page->Ed_Resolution->text()), "300");
                // As a Get leaves it.
                page->Cbo_Simulation->setCurrentIndex(1);
            }

            sim::Printer other;
            RefusingTcpPort refusing;
            const uint16_t port = c.place(other, refusing);
            ASSERT_NE(port, 0);
            ChooseNetwork(port);
            const std::vector<std::string> panels = Panels();
            EXPECT_EQ(panels[0], c.connected ? "Connected" : "Disconnected");
            EXPECT_EQ(panels[2], "    127.0.0.1 : " + std::to_string(port));
            EXPECT_EQ(TrimCopy(panels[3]), "");
            EXPECT_EQ(CurrentEmulation.Emulation, "") << "the emulation of a printer that did not say is unknown";
            if (page) {
                EXPECT_EQ(S(page->Ed_PrinterModel->text()), "");
                EXPECT_EQ(S(page->Ed_Resolution->text()), "");
                EXPECT_EQ(page->Cbo_Simulation->currentIndex(), -1);
            }
        }
        window.reset();
    }
}

TEST_F(PortStatus, APrinterTheUserMayNotOpenIsNamedAtStartInTheSearchAndAfterOk)
{
    sim::Printer printer;
    const std::string pty = printer.OpenPty();
    fake.AddUsbPrinter(1, pty, FakeSystem::PrinterDeviceId("RL4"), "RL4", "S123");
    fake.AddSerialPort("ttyS0", pty, "serial8250", "4");
    const std::string usb = fake.DevRoot() + "/usb/lp1";
    const std::string serial = fake.DevRoot() + "/ttyS0";
    // Opens fail as they fail for a user outside the device's group (the tests run as root).
    platform::SetDeviceOpenFault(
        [usb, serial](const std::string& path) { return path == usb || path == serial ? EACCES : 0; });

    Make(ProgramKind::Medrix);
    window->StartPrinterWork();
    std::vector<std::string> panels = Panels();
    EXPECT_EQ(panels[0], "Disconnected");
    EXPECT_NE(panels[3].find("No permission to open " + usb), std::string::npos) << panels[3];

    // The dialog's USB search lists no printer it could not open, and its status line says why.
    // The dialog opens on the connection in use, that printer.
    std::string searchLine;
    choose = [&searchLine](TPortSettingForm* f) {
        searchLine = S(f->StatusPanelText(1));
        EXPECT_EQ(f->GridCell(1, 1), "") << "a printer that could not be opened is listed";
        EXPECT_TRUE(f->RBtn_USB->isChecked());
        EXPECT_EQ(S(f->Cbo_USB->currentText()), "RL4#S123");
        f->RBtn_COM->setChecked(true);
        f->Cbo_COM->setCurrentIndex(0);
        f->Btn_OK->click();
    };
    window->mi_PortClick();
    EXPECT_NE(searchLine.find("No permission to open " + usb), std::string::npos) << searchLine;
    // OK on the serial port the user may not open.
    panels = Panels();
    EXPECT_EQ(panels[0], "Disconnected");
    EXPECT_NE(panels[3].find("No permission to open " + serial), std::string::npos) << panels[3];

    // Once the user may open it, the printer answers and the line is gone.
    platform::SetDeviceOpenFault(nullptr);
    choose = [](TPortSettingForm* f) {
        f->RBtn_USB->setChecked(true);
        f->Cbo_USB->setCurrentIndex(0);
        f->Btn_OK->click();
    };
    window->mi_PortClick();
    panels = Panels();
    EXPECT_EQ(panels[0], "Connected");
    EXPECT_EQ(panels[3].find("No permission"), std::string::npos) << panels[3];
}

}  // namespace
