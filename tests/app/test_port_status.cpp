// The main window's status bar after the port dialog's OK: "Connected" only for a port that
// opened (a spooler queue or a one-way port that never answers included), "Disconnected" with
// the remembered port for one that did not, and the next exchange tries that port again.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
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

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_port_status");

std::string S(const QString& q) { return q.toLatin1().toStdString(); }

class PortStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1); }

    void SetUp() override
    {
        (void)kApp;
        ResetLinkState();
        InstallLinkHooks();
        fake.Install();
        UpdateLinkSettings([](LinkSettings& s) {
            s.clockMs = FastClock(4);
            s.connectTimeoutMs = 2000;
        });
        CurrentEmulation.Emulation.clear();
        CurrentSettings = stDataInfo();
        LanguageList.clear();
        LanguageFilesFound = false;
        folder = fake.AddProgramFolder({{"PX-4", "300"}});
        oldCwd = ::getcwd(nullptr, 0);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        dialogs::Hooks h;
        h.message = [this](const dialogs::MessageRequest& r) {
            messages.push_back(S(r.text));
            return dialogs::Result::Ok;
        };
        h.exec = [this](QDialog* d) {
            if (auto* f = dynamic_cast<TPortSettingForm*>(d)) {
                if (choose) choose(f);
            }
            return d->result();
        };
        dialogs::SetHooks(h);
    }
    void TearDown() override
    {
        window.reset();
        dialogs::ResetHooks();
        if (oldCwd) {
            if (::chdir(oldCwd) != 0) {
            }
            free(oldCwd);
        }
        ResetLinkState();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    std::vector<std::string> Panels() const
    {
        std::vector<std::string> p;
        for (int i = 0; i < 4; ++i) p.push_back(S(window->StatusPanelText(i)));
        return p;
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

    FakeSystem fake;
    std::string folder;
    char* oldCwd = nullptr;
    std::vector<std::string> messages;
    std::function<void(TPortSettingForm*)> choose;
    std::unique_ptr<TMainForm> window;
};

TEST_F(PortStatus, OkOnAPortThatDidNotOpenShowsDisconnectedAndKeepsTheChoice)
{
    for (ProgramKind kind : {ProgramKind::Medrix, ProgramKind::Tavset}) {
        SCOPED_TRACE(kind == ProgramKind::Tavset ? "Tavset" : "Medrix");
        ProgramVariant v = kind == ProgramKind::Tavset ? TavsetVariant() : MedrixVariant();
        v.programFolder = folder;
        if (kind == ProgramKind::Tavset) window = std::make_unique<TTavsetMainForm>(v);
        else window = std::make_unique<TMainForm>(v);
        window->Startup();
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

}  // namespace
