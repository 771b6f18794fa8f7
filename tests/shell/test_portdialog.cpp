// The port dialog driven offscreen against simulated printers: USB printers and a serial port on
// pseudo-terminals behind a fake sysfs tree, network printers answering the search on loopback.

#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "platform/OpenFailure.h"
#include "services/AccessKeys.h"
#include "services/Adapters.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "shell/FrmPortSetting.h"
#include "services/GlobalData.h"
#include "services/IniFile.h"
#include "services/LinkHooks.h"
#include "tools/Simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

const ::testing::Environment* const kAppEnvironment = RegisterTestApplication("test_portdialog");

class FakeAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override { return {{"192.168.7.9", "00-1A-2B-3C-4D-5E"}}; }
};

std::vector<std::string> Items(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

std::vector<std::string> Row(const TPortSettingForm& form, int row)
{
    std::vector<std::string> cells;
    for (int c = 0; c < 7; ++c) cells.push_back(form.GridCell(row, c));
    return cells;
}

// A clock running at 1/divisor of the steady clock's pace: a wait that ends by silence lasts that
// many times as long, so a search that waited one out cannot pass for a quick one however busy
// the machine is.
std::function<int64_t()> SlowClock(int divisor)
{
    return [divisor] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / divisor;
    };
}

size_t CountLines(const sim::Printer& printer, const std::string& line)
{
    const auto lines = printer.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

class PortDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No spooler server is reachable from these tests: the spooler list stays empty.
        ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1);
    }

    void SetUp() override
    {
        (void)kAppEnvironment;
        ResetLinkState();
        InstallLinkHooks();
        fake.Install();
        UpdateLinkSettings([](LinkSettings& s) {
            // Silences pass four times as fast, so waits that end by silence stay short while a printer
            // that answers has a good part of a second to do so however busy the machine is.
            s.clockMs = FastClock(4);
            s.listLoopbackPrinters = false;
            s.searchTarget = "127.255.255.255";
            s.searchLocalPort = FreeUdpPort();
        });
        CurrentEmulation.Emulation.clear();
        RalvoPrinter& p = PortSettingPrinter();
        p.RememberConnection = true;
        p.PortKind.clear();
        p.PortLabel.clear();
        p.IdentifyText.clear();
        p.ComPortList.clear();
        p.CloudFw = true;
        p.Dpi = "200";
        SetAdapterSource(&adapters);
        dialogs::Hooks hooks;
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages.push_back(r.text.toStdString());
            return dialogs::Result::Ok;
        };
        hooks.exec = [this](QDialog* d) {
            ++execs;
            if (onExec) onExec(static_cast<TPortSettingForm*>(d));
            return d->result();
        };
        dialogs::SetHooks(hooks);
        options.programFolder = fake.AddProgramFolder({{"RL4", "300"}, {"RL6", "600"}});
        options.modelFolder = options.programFolder;
    }
    void TearDown() override
    {
        dialogs::ResetHooks();
        SetAdapterSource(nullptr);
        ResetLinkState();
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    // Runs the Port command; the exec hook plays the user.
    void RunDialog(std::function<void(TPortSettingForm*)> user)
    {
        onExec = std::move(user);
        RunPortDialog(nullptr, options, [this](RalvoPrinter& p, bool) {
            ++statusUpdates;
            EXPECT_EQ(&PortSettingPrinter(), &p);
        });
        onExec = nullptr;
    }
    std::string Ini() const { return fake.ProgramFolder() + "/PortSetting.ini"; }

    // A RaLVO USB printer of this model on the fake tree.
    void AddUsbPrinter(int index, const std::string& node, const std::string& model, const std::string& serial)
    {
        fake.AddUsbPrinter(index, node, FakeSystem::PrinterDeviceId(model), "", serial);
    }
    // A USB serial port served by the FTDI driver on the fake tree.
    void AddUsbSerialPort(const std::string& name, const std::string& node)
    {
        fake.AddSerialPort(name, node, "ftdi_sio");
    }

    FakeSystem fake;
    FakeAdapters adapters;
    PortDialogOptions options;
    std::function<void(TPortSettingForm*)> onExec;
    std::vector<std::string> messages;
    int execs = 0;
    int statusUpdates = 0;
};

TEST_F(PortDialog, OpeningSearchesUsbAndOkRemembersTheChosenPrinter)
{
    sim::Printer silent;
    silent.SetFault({sim::FaultKind::Silence});
    sim::Printer boot;
    boot.SetIdentity({true, "RL4", "G1.001"});
    AddUsbPrinter(0, silent.OpenPty(), "Quiet", "Q1");
    // A name holding a "," keeps its columns.
    AddUsbPrinter(1, boot.OpenPty(), "Label,Printer", "A1B2");

    RunDialog([&](TPortSettingForm* form) {
        ASSERT_EQ(2, form->GridRowCount());
        EXPECT_EQ(std::vector<std::string>({"", "Interface", "Model", "DPI", "USB / COM Baudrate", "IP Address", "Port"}),
                  Row(*form, 0));
        EXPECT_EQ(std::vector<std::string>({"1", "USB", "RL4", "300", "Label,Printer#A1B2", "", "002"}), Row(*form, 1));
        EXPECT_EQ(std::vector<std::string>({"Label,Printer#A1B2"}), Items(form->Cbo_USB));
        EXPECT_EQ(0, form->Cbo_Driver->count());
        EXPECT_EQ("    Search completed", form->StatusPanelText(0).toStdString());
        EXPECT_TRUE(form->RBtn_USB->isChecked());
        EXPECT_TRUE(form->Cbo_USB->isEnabled());
        EXPECT_FALSE(form->Cbo_COM->isEnabled());
        EXPECT_FALSE(form->Ed_IP->isEnabled());
        EXPECT_EQ(std::vector<std::string>({"Default Adapter", "192.168.7.9"}), Items(form->CbbNetAdapter));
        // The search opened both printers without changing the remembered connection.
        EXPECT_EQ(-1, GetRememberedConnection().Kind);
        EXPECT_TRUE(PortSettingPrinter().RememberConnection);
        EXPECT_EQ(1u, CountLines(silent, "~B"));
        form->Btn_OK->click();
    });

    EXPECT_EQ(1, execs);
    EXPECT_EQ(1, statusUpdates);
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(4, r.Kind);
    EXPECT_EQ("Label,Printer#A1B2", r.Name);
    const RalvoPrinter& p = PortSettingPrinter();
    EXPECT_EQ("USB", p.GetPortKind());
    EXPECT_EQ("Label,Printer#A1B2", p.GetPortLabel());
    EXPECT_EQ("RL4 G1.001", p.IdentifyText);
    EXPECT_TRUE(p.CloudFw);
    EXPECT_EQ("300", p.Dpi);
    EXPECT_EQ("QXPL", CurrentEmulation.Emulation);
    EXPECT_EQ(2u, CountLines(boot, "~B"));
    // Without an earlier file the designed address and port are written.
    IniFile ini(Ini());
    EXPECT_EQ("192.168.102.101", ini.ReadString("Port Setting", "Network IP", ""));
    EXPECT_EQ(9100, ini.ReadInteger("Port Setting", "Network Port", 0));

    // The next dialog opens on the remembered printer: its row marked, its name chosen.
    AddUsbPrinter(2, silent.OpenPty(), "Quiet", "Q2");
    silent.SetFault({sim::FaultKind::None});
    silent.SetIdentity({false, "RL6", "Z2.10"});
    TPortSettingForm again(nullptr, options);
    again.FormShow();
    ASSERT_EQ(4, again.GridRowCount());
    EXPECT_EQ("Label,Printer#A1B2", again.GridCell(again.GridSelectedRow(), 4));
    EXPECT_EQ("Label,Printer#A1B2", again.Cbo_USB->currentText().toStdString());
    EXPECT_TRUE(again.RBtn_USB->isChecked());
}

TEST_F(PortDialog, SerialSearchSweepsBaudRatesAndOkOpensThePortAtTheFoundRate)
{
    sim::Printer printer;
    printer.RemoveReply("~B");
    // The printer only understands 19200 baud, the second rate of the sweep.
    printer.SetHandler([&printer](const std::string& line) -> std::optional<std::string> {
        if (line == "~B" && printer.PtyLineSettings().baud == 19200) return sim::IdentifyReply({false, "RL4", "G1.001"});
        return std::nullopt;
    });
    AddUsbSerialPort("ttyUSB0", printer.OpenPty());

    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(1);

    // At the chosen rate only: the port is listed, no printer answers.
    form.Btn_Search->click();
    EXPECT_EQ(2, form.GridRowCount());
    EXPECT_EQ("", form.GridCell(1, 1));
    EXPECT_EQ(std::vector<std::string>({"COM1 (USB)"}), Items(form.Cbo_COM));
    EXPECT_EQ(std::vector<std::string>({"COM1 (USB)"}), PortSettingPrinter().ComPortList);
    EXPECT_EQ(1u, CountLines(printer, "~B"));
    EXPECT_EQ(9600, printer.PtyLineSettings().baud);

    form.Chk_AutoBaudRate->setChecked(true);
    form.Btn_Search->click();
    ASSERT_EQ(2, form.GridRowCount());
    EXPECT_EQ(std::vector<std::string>({"1", "COM", "RL4", "300", "19200", "", "COM1 (USB)"}), Row(form, 1));
    // 9600 probed, then a quick probe and the real one at 19200.
    EXPECT_EQ(4u, CountLines(printer, "~B"));
    EXPECT_TRUE(form.RBtn_COM->isChecked());
    EXPECT_EQ("19200", form.Cbo_BaudRate->currentText().toStdString());
    EXPECT_EQ("COM1 (USB)", form.Cbo_COM->currentText().toStdString());
    EXPECT_TRUE(form.Cbo_BaudRate->isEnabled());
    EXPECT_TRUE(form.Btn_OK->isEnabled());
    EXPECT_TRUE(form.Grp_Communication->isEnabled());
    EXPECT_EQ(-1, GetRememberedConnection().Kind);

    form.Btn_OK->click();
    EXPECT_EQ(QDialog::Accepted, form.result());
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(2, r.Kind);
    EXPECT_EQ("COM1 (USB)", r.Name);
    EXPECT_EQ(19200, r.BaudRate);
    EXPECT_EQ("COM1 (USB) : 19200", PortSettingPrinter().GetPortLabel());
    EXPECT_EQ("RL4 G1.001", PortSettingPrinter().IdentifyText);
    EXPECT_FALSE(PortSettingPrinter().CloudFw);
    EXPECT_EQ(19200, printer.PtyLineSettings().baud);

    // The serial ports found outlive the dialog.
    TPortSettingForm later(nullptr, options);
    later.FormShow();
    EXPECT_EQ(std::vector<std::string>({"COM1 (USB)"}), Items(later.Cbo_COM));
}

TEST_F(PortDialog, NetworkSearchListsAnswersAndSilenceAndSkipsBadPorts)
{
    sim::Printer answering, silent, badPort;
    answering.SetIdentity({true, "RL6", "Z2.10"});
    silent.SetFault({sim::FaultKind::Silence});
    const uint16_t tcpA = answering.ListenTcp("127.0.0.7", 0);
    const uint16_t tcpB = silent.ListenTcp("127.0.0.8", 0);
    ASSERT_NE(0, tcpA);
    ASSERT_NE(0, tcpB);
    answering.SetSearchTcpPort(std::to_string(tcpA));
    silent.SetSearchTcpPort(std::to_string(tcpB));
    badPort.SetSearchTcpPort("70000");
    ASSERT_TRUE(answering.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
    const uint16_t searchPort = answering.SearchPort();
    ASSERT_TRUE(silent.ListenSearch("127.255.255.255", searchPort, "127.0.0.8"));
    ASSERT_TRUE(badPort.ListenSearch("127.255.255.255", searchPort, "127.0.0.9"));
    UpdateLinkSettings([&](LinkSettings& s) {
        s.searchRemotePort = searchPort;
        // Long enough for the simulators' answers on a busy machine.
        s.searchReceiveTimeoutMs = kAnswerWaitMs;
    });

    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(2);
    form.Btn_Search->click();

    EXPECT_EQ(1, badPort.SearchQuestionsSeen());
    ASSERT_EQ(3, form.GridRowCount());
    std::map<std::string, std::vector<std::string>> byAddress;
    for (int row = 1; row <= 2; ++row) byAddress[form.GridCell(row, 5)] = Row(form, row);
    ASSERT_EQ(2u, byAddress.size());
    auto& a = byAddress["127.0.0.7"];
    auto& b = byAddress["127.0.0.8"];
    EXPECT_EQ(std::vector<std::string>({a[0], "Network", "RL6", "600", "", "127.0.0.7", std::to_string(tcpA)}), a);
    EXPECT_EQ(std::vector<std::string>({b[0], "Network", "Timeout", "Timeout", "", "127.0.0.8", std::to_string(tcpB)}), b);
    // The first row is applied.
    EXPECT_TRUE(form.RBtn_NET->isChecked());
    EXPECT_EQ(form.GridCell(1, 5), form.Ed_IP->text().toStdString());
    EXPECT_TRUE(form.Ed_IP->isEnabled());
    EXPECT_EQ(-1, GetRememberedConnection().Kind);

    // Clicking the answering printer's row applies it.
    const int rowA = form.GridCell(1, 5) == "127.0.0.7" ? 1 : 2;
    form.SelectGridRow(rowA);
    emit form.Grid_Printer->cellClicked(rowA - 1, 2);
    EXPECT_EQ("127.0.0.7", form.Ed_IP->text().toStdString());
    EXPECT_EQ(tcpA, form.SpinEd_NetPort->value());

    form.Btn_OK->click();
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(3, r.Kind);
    EXPECT_EQ("127.0.0.7", r.IpAddress);
    EXPECT_EQ(tcpA, r.NetPort);
    EXPECT_EQ("RL6 Z2.10", PortSettingPrinter().IdentifyText);
    EXPECT_EQ("600", PortSettingPrinter().Dpi);
    EXPECT_EQ("QZPL", CurrentEmulation.Emulation);
    EXPECT_EQ("127.0.0.7 : " + std::to_string(tcpA), PortSettingPrinter().GetPortLabel());
}

TEST_F(PortDialog, NetworkEntriesWhoseConnectionIsRefusedAreListedAtOnce)
{
    // The diagnostics program's two fixed entries, here at ports that refuse connections, and a
    // printer whose search answer names a refusing port; another printer answers at once.
    RefusingTcpPort fixedA, fixedB, named;
    ASSERT_NE(0, fixedA.Port());
    ASSERT_NE(0, fixedB.Port());
    ASSERT_NE(0, named.Port());
    sim::Printer answering, gone;
    answering.SetIdentity({true, "RL6", "Z2.10"});
    const uint16_t tcp = answering.ListenTcp("127.0.0.7", 0);
    ASSERT_NE(0, tcp);
    answering.SetSearchTcpPort(std::to_string(tcp));
    gone.SetSearchTcpPort(std::to_string(named.Port()));
    ASSERT_TRUE(answering.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
    ASSERT_TRUE(gone.ListenSearch("127.255.255.255", answering.SearchPort(), "127.0.0.8"));
    UpdateLinkSettings([&](LinkSettings& s) {
        s.searchRemotePort = answering.SearchPort();
        s.searchReceiveTimeoutMs = kAnswerWaitMs;
        s.listLoopbackPrinters = true;
        s.loopbackPrinterPorts = {fixedA.Port(), fixedB.Port()};
        s.clockMs = SlowClock(4);
    });

    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(2);
    const int64_t start = LinkNowMs(GetLinkSettings());
    form.Btn_Search->click();
    const int64_t took = LinkNowMs(GetLinkSettings()) - start;

    // Three refused entries, and not one reply wait waited out.
    EXPECT_LT(took, kNetworkWaitMs);
    ASSERT_EQ(5, form.GridRowCount());
    std::map<std::string, std::vector<std::string>> byPlace;
    for (int row = 1; row <= 2; ++row) byPlace[form.GridCell(row, 5)] = Row(form, row);
    EXPECT_EQ(std::vector<std::string>({byPlace["127.0.0.7"][0], "Network", "RL6", "600", "", "127.0.0.7",
                                        std::to_string(tcp)}),
              byPlace["127.0.0.7"]);
    EXPECT_EQ(std::vector<std::string>({byPlace["127.0.0.8"][0], "Network", "Timeout", "Timeout", "", "127.0.0.8",
                                        std::to_string(named.Port())}),
              byPlace["127.0.0.8"]);
    // The fixed entries come last.
    EXPECT_EQ(std::vector<std::string>({"3", "Network", "Timeout", "Timeout", "", "127.0.0.1",
                                        std::to_string(fixedA.Port())}),
              Row(form, 3));
    EXPECT_EQ(std::vector<std::string>({"4", "Network", "Timeout", "Timeout", "", "127.0.0.1",
                                        std::to_string(fixedB.Port())}),
              Row(form, 4));
    EXPECT_TRUE(form.Btn_Search->isEnabled());
}

TEST_F(PortDialog, SerialPortThatDoesNotOpenIsNotWaitedFor)
{
    sim::Printer printer;
    AddUsbSerialPort("ttyUSB0", printer.OpenPty());
    const std::string device = fake.DevRoot() + "/ttyUSB0";
    // The port opens as it does for a user outside its group (the tests run as root).
    platform::SetDeviceOpenFault([device](const std::string& path) { return path == device ? EACCES : 0; });
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = SlowClock(2); });

    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(1);
    form.Chk_AutoBaudRate->setChecked(true);
    const int64_t start = LinkNowMs(GetLinkSettings());
    form.Btn_Search->click();
    const int64_t took = LinkNowMs(GetLinkSettings()) - start;
    platform::SetDeviceOpenFault(nullptr);

    // Six rates tried, and not one reply wait waited out; the port is offered all the same.
    EXPECT_LT(took, kSerialWaitMs);
    EXPECT_EQ(2, form.GridRowCount());
    EXPECT_EQ("", form.GridCell(1, 1));
    EXPECT_EQ(std::vector<std::string>({"COM1 (USB)"}), Items(form.Cbo_COM));
    EXPECT_EQ(0u, CountLines(printer, "~B"));
    EXPECT_NE(std::string::npos, form.StatusPanelText(1).toStdString().find("No permission to open " + device))
        << form.StatusPanelText(1).toStdString();
}

TEST_F(PortDialog, OkForEachInterfaceKindAndCancel)
{
    sim::Printer plain;
    plain.SetIdentity({false, "RL4", "Z2.10"});
    const uint16_t tcp = plain.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(0, tcp);

    struct Case {
        const char* what;
        std::function<void(TPortSettingForm*)> choose;
        std::function<void(const RememberedConnection&, const RalvoPrinter&)> check;
    };
    const Case cases[] = {
        {"LPT2 opens number 5",
         [](TPortSettingForm* f) {
             f->RBtn_LPT->setChecked(true);
             f->Cbo_LPT->setCurrentIndex(1);
         },
         [](const RememberedConnection& r, const RalvoPrinter& p) {
             EXPECT_EQ(1, r.Kind);
             EXPECT_EQ(5, r.PortNumber);
             EXPECT_EQ("LPT2", p.GetPortLabel());
             EXPECT_EQ("", p.IdentifyText);  // nothing answered
         }},
        {"an empty spooler list opens an empty name",
         [](TPortSettingForm* f) { f->RBtn_Driver->setChecked(true); },
         [](const RememberedConnection& r, const RalvoPrinter& p) {
             EXPECT_EQ(2, r.Kind);
             EXPECT_EQ("", r.Name);
             EXPECT_EQ("Driver", p.GetPortKind());
         }},
        {"an empty USB list opens an empty name",
         [](TPortSettingForm* f) { f->RBtn_USB->setChecked(true); },
         [](const RememberedConnection& r, const RalvoPrinter& p) {
             EXPECT_EQ(4, r.Kind);
             EXPECT_EQ("", r.Name);
             EXPECT_EQ("USB", p.GetPortKind());
         }},
        {"network with a plain answer",
         [tcp](TPortSettingForm* f) {
             f->RBtn_NET->setChecked(true);
             f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
             f->SpinEd_NetPort->setValue(tcp);
         },
         [tcp](const RememberedConnection& r, const RalvoPrinter& p) {
             EXPECT_EQ(3, r.Kind);
             EXPECT_EQ("127.0.0.1", r.IpAddress);
             EXPECT_EQ(tcp, r.NetPort);
             EXPECT_EQ("RL4 Z2.10", p.IdentifyText);
             EXPECT_FALSE(p.CloudFw);
             EXPECT_EQ("300", p.Dpi);
             EXPECT_EQ("QZPL", CurrentEmulation.Emulation);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(Ini().c_str());
        CurrentEmulation.Emulation.clear();
        statusUpdates = 0;
        RunDialog([&](TPortSettingForm* f) {
            c.choose(f);
            f->Btn_OK->click();
        });
        EXPECT_EQ(1, statusUpdates);
        c.check(GetRememberedConnection(), PortSettingPrinter());
        IniFile ini(Ini());
        EXPECT_TRUE(ini.ValueExists("Port Setting", "Network IP"));
    }
    EXPECT_EQ(1u, plain.ConnectionCount());
    EXPECT_EQ(std::to_string(tcp), IniFile(Ini()).ReadString("Port Setting", "Network Port", ""));

    // Cancel writes nothing and keeps the remembered connection, even after a search.
    ::unlink(Ini().c_str());
    const RememberedConnection before = GetRememberedConnection();
    statusUpdates = 0;
    RunDialog([](TPortSettingForm* f) {
        f->Ed_IP->setText(QStringLiteral("10.9.9.9"));
        f->Btn_Search->click();
        f->Btn_Cancel->click();
    });
    EXPECT_EQ(0, statusUpdates);
    EXPECT_FALSE(FileExists(Ini()));
    EXPECT_EQ(before.Kind, GetRememberedConnection().Kind);
    EXPECT_EQ(before.IpAddress, GetRememberedConnection().IpAddress);
}

// OK on a network printer whose answer lists its model on a line before the firmware line, paused
// after "Model :" and after "F/W :": the dialog reads on to the firmware line.
TEST_F(PortDialog, NetworkOkReadsTheFirmwareLineAfterAModelLine)
{
    sim::Printer boot;
    boot.SetReply("~B", "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 G1.001\r\n");
    sim::ReplyCuts cuts;
    cuts.after = {"Model :", "F/W :"};
    cuts.pauseMs = 150;
    boot.SetReplyCuts(cuts);
    const uint16_t tcp = boot.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(0, tcp);
    CurrentEmulation.Emulation.clear();
    RunDialog([tcp](TPortSettingForm* f) {
        f->RBtn_NET->setChecked(true);
        f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
        f->SpinEd_NetPort->setValue(tcp);
        f->Btn_OK->click();
    });
    EXPECT_EQ(boot.LastReplyCuts().size(), 2u);
    EXPECT_EQ("RL4 G1.001", PortSettingPrinter().IdentifyText);
    EXPECT_TRUE(PortSettingPrinter().CloudFw);
    EXPECT_EQ("QXPL", CurrentEmulation.Emulation);
}

// Identify answers of the three forms, whole.
const std::string kBootAnswer = "BOOT V1.00\r\nF/W : RL4 G1.001\r\n";
const std::string kModelThenFirmwareAnswer = "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 G1.001\r\n";
const std::string kPlainAnswer = "RL4 G1.001\r\n";

struct AnswerForm {
    const std::string* text;
    bool boot;
};
const AnswerForm kAnswerForms[] = {{&kBootAnswer, true}, {&kModelThenFirmwareAnswer, true}, {&kPlainAnswer, false}};

// Printers that answer slowly, their answers cut into 2 to 12 pieces with pauses of up to 40 ms:
// the USB search lists each as its whole answer says, and OK on a USB, serial or parallel port
// takes the whole identity.
TEST_F(PortDialog, SlowAnswersAreReadWholeByTheUsbSearchAndByOkOnEveryDevicePort)
{
    // Silences at the steady clock's pace: a busy machine's delays stay far inside them.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    size_t cuts = 0;

    // The search: one printer of each answer form, each cut by seeds of its own.
    sim::Printer usb[3];
    for (size_t i = 0; i < 3; ++i) {
        usb[i].SetReply("~B", *kAnswerForms[i].text);
        AddUsbPrinter(static_cast<int>(i), usb[i].OpenPty(), "RL4", "U" + std::to_string(i));
    }
    for (uint64_t round = 1; round <= 4; ++round) {
        SCOPED_TRACE("search round " + std::to_string(round));
        for (size_t i = 0; i < 3; ++i) usb[i].SetReplyCuts(sim::ReplyCuts::Slow(round * 10 + i));
        TPortSettingForm form(nullptr, options);
        form.Btn_Search->click();
        std::vector<std::vector<std::string>> rows;
        for (int row = 1; row < form.GridRowCount(); ++row) rows.push_back(Row(form, row));
        std::vector<std::vector<std::string>> expected;
        for (size_t i = 0; i < 3; ++i) {
            expected.push_back({std::to_string(i + 1), "USB", "RL4", "300", "RL4#U" + std::to_string(i), "",
                                "00" + std::to_string(i + 1)});
            const std::vector<size_t> at = usb[i].LastReplyCuts();
            cuts += at.size();
            SCOPED_TRACE("printer " + std::to_string(i) + " cut at " + ::testing::PrintToString(at));
        }
        EXPECT_EQ(rows, expected);
    }

    // OK on each kind of device port.
    sim::Printer serial, parallel;
    AddUsbSerialPort("ttyUSB0", serial.OpenPty());
    fake.AddParallelPort(0, parallel.OpenPty());
    struct Port {
        const char* kind;
        sim::Printer* printer;
        std::function<void(TPortSettingForm*)> choose;
    };
    const Port ports[] = {
        {"USB", &usb[0],
         [](TPortSettingForm* f) {
             f->Cbo_USB->clear();
             f->Cbo_USB->addItem(QStringLiteral("RL4#U0"));
             f->RBtn_USB->setChecked(true);
         }},
        {"COM", &serial,
         [](TPortSettingForm* f) {
             f->RBtn_COM->setChecked(true);
             f->Cbo_COM->setCurrentIndex(0);
         }},
        {"LPT", &parallel,
         [](TPortSettingForm* f) {
             f->RBtn_LPT->setChecked(true);
             f->Cbo_LPT->setCurrentIndex(0);
         }},
    };
    for (const Port& port : ports) {
        for (const AnswerForm& answer : kAnswerForms) {
            port.printer->SetReply("~B", *answer.text);
            for (uint64_t seed = 1; seed <= 2; ++seed) {
                port.printer->SetReplyCuts(sim::ReplyCuts::Slow(seed));
                RalvoPrinter& p = PortSettingPrinter();
                p.IdentifyText = "before";
                p.CloudFw = !answer.boot;
                p.Dpi = "200";
                CurrentEmulation.Emulation.clear();
                TPortSettingForm form(nullptr, options);
                port.choose(&form);
                form.Btn_OK->click();
                const std::vector<size_t> at = port.printer->LastReplyCuts();
                cuts += at.size();
                SCOPED_TRACE(std::string(port.kind) + " " + ::testing::PrintToString(*answer.text) + ", seed " +
                             std::to_string(seed) + ", cut at " + ::testing::PrintToString(at));
                EXPECT_EQ(p.GetPortKind(), port.kind);
                EXPECT_EQ(p.IdentifyText, "RL4 G1.001");
                EXPECT_EQ(p.CloudFw, answer.boot);
                EXPECT_EQ(p.Dpi, "300");
                EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
            }
        }
    }
    EXPECT_GE(cuts, 150u);
}

// An answer that never becomes whole (the printer falls silent before its model and version, or
// before the firmware line of a boot answer) is no identity: the search does not list the
// printer, and OK keeps nothing of it, on device ports and on the network alike.
TEST_F(PortDialog, AnAnswerThatNeverBecomesWholeIsNoIdentity)
{
    const std::string unfinished[] = {
        "BOOT V1.00\r\nF/W :",             // silent right after the firmware marker
        "BOOT V1.00\r\nF/W :  \r",         // blanks, and a CR whose line holds nothing more
        "BOOT V1.00\r\n",                  // no firmware line
    };
    sim::Printer printer;
    AddUsbPrinter(0, printer.OpenPty(), "RL4", "U0");
    const uint16_t tcp = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(0, tcp);
    sim::Printer serial;
    AddUsbSerialPort("ttyUSB0", serial.OpenPty());
    for (const std::string& answer : unfinished) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        printer.SetReply("~B", answer);
        TPortSettingForm form(nullptr, options);
        form.Btn_Search->click();
        EXPECT_EQ(2, form.GridRowCount());
        EXPECT_EQ("", form.GridCell(1, 1)) << "a piece of an answer was listed";
        EXPECT_EQ(0, form.Cbo_USB->count());

        const std::function<void(TPortSettingForm*)> chooses[] = {
            [](TPortSettingForm* f) {
                f->Cbo_USB->addItem(QStringLiteral("RL4#U0"));
                f->RBtn_USB->setChecked(true);
            },
            [tcp](TPortSettingForm* f) {
                f->RBtn_NET->setChecked(true);
                f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
                f->SpinEd_NetPort->setValue(tcp);
            },
        };
        // The network OK, whose silence is the longest, for the first answer.
        for (const auto& choose : chooses) {
            if (&choose != &chooses[0] && &answer != &unfinished[0]) continue;
            PortSettingPrinter().IdentifyText = "RL6 Z2.10";
            CurrentEmulation.Emulation = "QZPL";
            TPortSettingForm ok(nullptr, options);
            choose(&ok);
            ok.Btn_OK->click();
            EXPECT_EQ("", PortSettingPrinter().IdentifyText) << PortSettingPrinter().GetPortKind();
            EXPECT_EQ("", CurrentEmulation.Emulation) << PortSettingPrinter().GetPortKind();
        }
    }
    // The serial search, whose waits are the longest, for the first answer.
    serial.SetReply("~B", unfinished[0]);
    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(1);
    form.Btn_Search->click();
    EXPECT_EQ(1u, CountLines(serial, "~B"));
    EXPECT_EQ("", form.GridCell(1, 1)) << "a piece of an answer was listed";
}

// Answers that end at their version without a line end (the printer's silence ends them), in the
// boot and the model-and-version form: the USB, serial and network searches list the printer with
// its model and whole version, and OK on every kind of port takes its whole version and the
// emulation it names; the serial search does not wait out its long silences for them.
TEST_F(PortDialog, AnswersEndedByThePrintersSilenceIdentifyInFull)
{
    sim::Printer usb[2], serial, net, parallel;
    usb[0].SetIdentity({true, "RL4", "G1.001"});
    usb[1].SetIdentity({false, "RL6", "Z2.10"});
    for (sim::Printer* p : {&usb[0], &usb[1], &serial, &net, &parallel}) p->SetNoFinalLineEnd(true);
    AddUsbPrinter(0, usb[0].OpenPty(), "RL4", "U0");
    AddUsbPrinter(1, usb[1].OpenPty(), "RL6", "U1");
    AddUsbSerialPort("ttyUSB0", serial.OpenPty());
    fake.AddParallelPort(0, parallel.OpenPty());
    const uint16_t tcp = net.ListenTcp("127.0.0.7", 0);
    ASSERT_NE(0, tcp);
    net.SetSearchTcpPort(std::to_string(tcp));
    ASSERT_TRUE(net.ListenSearch("127.255.255.255", 0, "127.0.0.7"));
    UpdateLinkSettings([&](LinkSettings& s) { s.searchRemotePort = net.SearchPort(); });

    // The USB search the dialog opens with.
    TPortSettingForm form(nullptr, options);
    form.FormShow();
    ASSERT_EQ(3, form.GridRowCount());
    EXPECT_EQ(std::vector<std::string>({"1", "USB", "RL4", "300", "RL4#U0", "", "001"}), Row(form, 1));
    EXPECT_EQ(std::vector<std::string>({"2", "USB", "RL6", "600", "RL6#U1", "", "002"}), Row(form, 2));
    EXPECT_EQ("Z2.10", form.ProbeVersion);

    // The serial search, one answer form after the other.
    form.Cbo_SearchInterface->setCurrentIndex(1);
    for (const bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "serial, boot form" : "serial, model and version");
        serial.SetIdentity({boot, "RL4", "E1.5"});
        const int64_t start = LinkNowMs(GetLinkSettings());
        form.Btn_Search->click();
        EXPECT_LT(LinkNowMs(GetLinkSettings()) - start, kSerialWaitMs) << "the serial search waited out its silences";
        ASSERT_EQ(2, form.GridRowCount());
        EXPECT_EQ(std::vector<std::string>({"1", "COM", "RL4", "300", "9600", "", "COM1 (USB)"}), Row(form, 1));
        EXPECT_EQ("RL4", form.ProbeModel);
        EXPECT_EQ("E1.5", form.ProbeVersion);
    }

    // The network search's identify.
    net.SetIdentity({true, "RL6", "V3.01"});
    form.Cbo_SearchInterface->setCurrentIndex(2);
    form.Btn_Search->click();
    ASSERT_EQ(2, form.GridRowCount());
    EXPECT_EQ(std::vector<std::string>({"1", "Network", "RL6", "600", "", "127.0.0.7", std::to_string(tcp)}),
              Row(form, 1));
    EXPECT_EQ("V3.01", form.ProbeVersion);

    // OK on each kind of port, with each form.
    struct Port {
        const char* kind;
        sim::Printer* printer;
        std::function<void(TPortSettingForm*)> choose;
    };
    const Port ports[] = {
        {"USB", &usb[0],
         [](TPortSettingForm* f) {
             f->RBtn_USB->setChecked(true);
             f->Cbo_USB->addItem(QStringLiteral("RL4#U0"));
         }},
        {"COM", &serial,
         [](TPortSettingForm* f) {
             f->RBtn_COM->setChecked(true);
             f->Cbo_COM->clear();
             f->Cbo_COM->addItem(QStringLiteral("COM1 (USB)"));
         }},
        {"LPT", &parallel,
         [](TPortSettingForm* f) {
             f->RBtn_LPT->setChecked(true);
             f->Cbo_LPT->setCurrentIndex(0);
         }},
        {"Network", &net,
         [tcp](TPortSettingForm* f) {
             f->RBtn_NET->setChecked(true);
             f->Ed_IP->setText(QStringLiteral("127.0.0.7"));
             f->SpinEd_NetPort->setValue(tcp);
         }},
    };
    for (const Port& port : ports) {
        for (const bool boot : {true, false}) {
            SCOPED_TRACE(std::string(port.kind) + (boot ? ", boot form" : ", model and version"));
            port.printer->SetIdentity({boot, "RL4", "G1.001"});
            RalvoPrinter& p = PortSettingPrinter();
            p.IdentifyText = "before";
            p.CloudFw = !boot;
            p.Dpi = "200";
            CurrentEmulation.Emulation.clear();
            TPortSettingForm ok(nullptr, options);
            port.choose(&ok);
            ok.Btn_OK->click();
            EXPECT_EQ(p.GetPortKind(), port.kind);
            EXPECT_EQ(p.IdentifyText, "RL4 G1.001");
            EXPECT_EQ(p.CloudFw, boot);
            EXPECT_EQ(p.Dpi, "300");
            EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
        }
    }
}

// What a device still holds from an earlier exchange (an answer nobody read) is no part of the
// identify answer of the dialog's USB and serial searches and of its OK.
TEST_F(PortDialog, WhatADeviceStillHoldsIsNoPartOfTheAnswer)
{
    sim::Printer usb, serial;
    for (sim::Printer* p : {&usb, &serial}) {
        p->SetIdentity({true, "RL4", "G1.001"});
        p->SetReply("~S,OLD", "RL6 Z2.10\r\n");
    }
    AddUsbPrinter(0, usb.OpenPty(), "RL4", "U0");
    AddUsbSerialPort("ttyUSB0", serial.OpenPty());
    // The printer answers a query on a port of the test's own; its answer stays on the device.
    int settles = 0;
    auto leaveAnAnswer = [&](sim::Printer& printer, bool isUsb) {
        RalvoPrinter other;
        other.RememberConnection = false;
        ASSERT_EQ(1, isUsb ? other.OpenUsb("RL4#U0") : other.OpenByName("COM1 (USB)"));
        other.SendCommand("~S,OLD");
        const std::string settled = "~S,SETTLED" + std::to_string(++settles);
        other.SendCommand(settled);
        ASSERT_TRUE(printer.WaitForLine(settled, kEventWaitMs));
        other.ClosePort();
    };
    TPortSettingForm form(nullptr, options);
    leaveAnAnswer(usb, true);
    form.Btn_Search->click();
    ASSERT_EQ(2, form.GridRowCount());
    EXPECT_EQ("RL4", form.GridCell(1, 2));
    EXPECT_EQ("G1.001", form.ProbeVersion);
    leaveAnAnswer(serial, false);
    form.Cbo_SearchInterface->setCurrentIndex(1);
    form.Btn_Search->click();
    ASSERT_EQ(2, form.GridRowCount());
    EXPECT_EQ("RL4", form.GridCell(1, 2));
    EXPECT_EQ("G1.001", form.ProbeVersion);

    for (const bool isUsb : {true, false}) {
        SCOPED_TRACE(isUsb ? "OK on USB" : "OK on COM");
        leaveAnAnswer(isUsb ? usb : serial, isUsb);
        CurrentEmulation.Emulation.clear();
        TPortSettingForm ok(nullptr, options);
        ok.FormShow();
        if (isUsb) {
            ok.RBtn_USB->setChecked(true);
        } else {
            ok.RBtn_COM->setChecked(true);
            ok.Cbo_COM->setCurrentIndex(0);
        }
        ok.Btn_OK->click();
        EXPECT_EQ("RL4 G1.001", PortSettingPrinter().IdentifyText);
        EXPECT_EQ("QXPL", CurrentEmulation.Emulation);
    }
}

// Network printers that answer the search 150 ms and 400 ms after its question are listed with
// their models beside one that answers at once.
TEST_F(PortDialog, TheNetworkSearchListsPrintersThatAnswerItLate)
{
    sim::Printer printers[3];
    const int delays[3] = {0, 150, 400};
    uint16_t searchPort = 0;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 3; ++i) {
        const std::string address = "127.0.0." + std::to_string(7 + i);
        printers[i].SetIdentity({true, i == 1 ? "RL6" : "RL4", "G1.001"});
        const uint16_t tcp = printers[i].ListenTcp(address, 0);
        ASSERT_NE(0, tcp);
        printers[i].SetSearchTcpPort(std::to_string(tcp));
        printers[i].SetSearchAnswerDelayMs(delays[i]);
        ASSERT_TRUE(printers[i].ListenSearch("127.255.255.255", searchPort, address));
        searchPort = printers[i].SearchPort();
        expected[address] = i == 1 ? "RL6" : "RL4";
    }
    UpdateLinkSettings([&](LinkSettings& s) { s.searchRemotePort = searchPort; });

    TPortSettingForm form(nullptr, options);
    form.Cbo_SearchInterface->setCurrentIndex(2);
    form.Btn_Search->click();
    std::map<std::string, std::string> listed;
    for (int row = 1; row < form.GridRowCount(); ++row) listed[form.GridCell(row, 5)] = form.GridCell(row, 2);
    EXPECT_EQ(expected, listed);
}

TEST_F(PortDialog, PortSettingFileAndLanguageTexts)
{
    // A file without the keys gives the file defaults; the designed ones stay without a file.
    RunDialog([](TPortSettingForm* f) {
        EXPECT_EQ("192.168.102.101", f->Ed_IP->text().toStdString());
        EXPECT_EQ("Port Setting", f->windowTitle().toStdString());
        EXPECT_EQ(" Printer List ", f->Grp_PrinterList->title().toStdString());
        EXPECT_EQ("Search", accesskeys::PlainCaption(f->Btn_Search->text()).toStdString());
        f->Btn_Cancel->click();
    });
    WriteFile(Ini(), "; last port\r\n[Other]\r\nKey=1\r\n[Port Setting]\r\n");
    RunDialog([](TPortSettingForm* f) {
        EXPECT_EQ("192.168.102.122", f->Ed_IP->text().toStdString());
        EXPECT_EQ(9100, f->SpinEd_NetPort->value());
        f->Btn_Cancel->click();
    });

    WriteFile(Ini(), "; last port\r\n[Other]\r\nKey=1\r\n[port setting]\r\nNetwork IP=10.1.2.3\r\nNetwork Port=6001\r\n");
    LanguageInfo german;
    german.Common.PortSetting = "Anschluss";
    german.Common.OK = "Gut";
    german.Common.Cancel = "Abbrechen";
    german.Common.SearchPrinter = "Suchen";
    german.Common.PrinterList = "Drucker";
    german.Common.Communication = "Verbindung";
    german.Common.AutoBaudRate = "<b>Baudrate</b> wechseln";
    options.language = &german;
    RunDialog([this](TPortSettingForm* f) {
        EXPECT_EQ("10.1.2.3", f->Ed_IP->text().toStdString());
        EXPECT_EQ(6001, f->SpinEd_NetPort->value());
        EXPECT_EQ("Anschluss", f->windowTitle().toStdString());
        EXPECT_EQ("Gut", accesskeys::PlainCaption(f->Btn_OK->text()).toStdString());
        EXPECT_EQ("Abbrechen", accesskeys::PlainCaption(f->Btn_Cancel->text()).toStdString());
        EXPECT_EQ("Suchen", accesskeys::PlainCaption(f->Btn_Search->text()).toStdString());
        EXPECT_EQ("Drucker", f->Grp_PrinterList->title().toStdString());
        EXPECT_EQ("Verbindung", f->Grp_Communication->title().toStdString());
        EXPECT_EQ("<b>Baudrate</b> wechseln", accesskeys::PlainCaption(f->Chk_AutoBaudRate->text()).toStdString());
        // One port dialog at a time.
        RunPortDialog(nullptr, options, nullptr);
        EXPECT_EQ(3, execs);
        f->RBtn_LPT->setChecked(true);
        f->Ed_IP->setText(QStringLiteral("10.1.2.4"));
        f->SpinEd_NetPort->setValue(6002);
        f->Btn_OK->click();
    });
    EXPECT_EQ(3, execs);
    // Only the two keys changed; comments, other sections and the section's spelling stay.
    EXPECT_EQ("; last port\r\n[Other]\r\nKey=1\r\n[port setting]\r\nNetwork IP=10.1.2.4\r\nNetwork Port=6002\r\n",
              ReadFile(Ini()));
}

TEST_F(PortDialog, OpeningResetsTheSearchAdapterAndChoosingOneSelectsIt)
{
    std::vector<std::string> mainAdapters;
    std::string mainSelected = "192.168.7.9";
    SetSelectedAdapter("192.168.7.9");
    options.localAdapters = &mainAdapters;
    options.selectedAdapter = &mainSelected;

    TPortSettingForm form(nullptr, options);
    EXPECT_EQ(std::vector<std::string>({"Default Adapter", "192.168.7.9"}), mainAdapters);
    EXPECT_EQ("Default Adapter", mainSelected);
    EXPECT_EQ("Default Adapter", GetSelectedAdapter());

    form.CbbNetAdapter->setCurrentIndex(1);
    EXPECT_EQ("192.168.7.9", mainSelected);
    EXPECT_EQ("192.168.7.9", GetSelectedAdapter());
}

TEST_F(PortDialog, ClosingDuringASearchStopsItAndRestoresTheDialog)
{
    sim::Printer first, second;
    first.SetFault({sim::FaultKind::Silence});
    AddUsbPrinter(0, first.OpenPty(), "One", "S1");
    AddUsbPrinter(1, second.OpenPty(), "Two", "S2");

    TPortSettingForm form(nullptr, options);
    // The user closes the dialog while the first printer is checked.
    QTimer::singleShot(0, &form, [&form] { form.reject(); });
    form.Btn_Search->click();

    EXPECT_EQ(QDialog::Rejected, form.result());
    EXPECT_EQ(1u, CountLines(first, "~B"));
    EXPECT_EQ(0u, CountLines(second, "~B"));
    EXPECT_TRUE(form.Btn_Search->isEnabled());
    EXPECT_TRUE(form.Btn_OK->isEnabled());
    EXPECT_TRUE(form.Grid_Printer->isEnabled());
    EXPECT_TRUE(form.Grp_Communication->isEnabled());
    EXPECT_TRUE(PortSettingPrinter().RememberConnection);
    EXPECT_EQ(-1, GetRememberedConnection().Kind);
}

}  // namespace
