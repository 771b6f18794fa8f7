// The update page offscreen, against simulated printers: the start-up search, the searches,
// grid rows and details, the status bar, file checks and update runs with their progress.
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "pages/update/Frame_Novlet.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/ThreadUpdateLcdFW.h"
#include "pages/update/UpdateImage.h"
#include "platform/RegularFile.h"
#include "services/Adapters.h"
#include "services/Dialogs.h"
#include "services/LinkHooks.h"
#include "services/MainHost.h"
#include "tools/Simulator.h"
#include "tools/replies/UpdateReplies.h"
#include "update/support_update.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_update_page");

class FakeAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override { return {{"192.168.7.9", "00-1A-2B-3C-4D-5E"}}; }
};

// The main window as the page sees it.
class Host : public TMainHost {
public:
    void EnableMainMenu(bool enable) override { menuEnabled = enable; }
    void ApplyPortState(const std::string&) override {}
    void SetStatusTexts(const std::string& p0, const std::string& p1, const std::string& p2,
                        const std::string& p3) override
    {
        panels = {p0, p1, p2, p3};
    }
    std::vector<std::string>* LocalAdapterList() override { return &adapters; }
    std::string* SelectedAdapterText() override { return &selected; }

    bool menuEnabled = true;
    std::vector<std::string> panels;
    std::vector<std::string> adapters;
    std::string selected;
};

NovletTimings Fast()
{
    NovletTimings t;
    t.pollWaitMs = 5;
    t.pollSteps = 5;
    t.oneByOneSteps = 5;
    t.stepMs = 2;
    t.rebuildPauseMs = 0;
    return t;
}

std::string Text(const QString& s) { return s.toStdString(); }

class UpdatePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("CUPS_SERVER", "/nonexistent-ralvo-tests/cups.sock", 1); }

    void SetUp() override
    {
        (void)kApp;
        ResetLinkState();
        InstallLinkHooks();
        SetLinkShuttingDown(false);
        fake.Install();
        UpdateLinkSettings([](LinkSettings& s) {
            s.clockMs = FastClock(4);
            s.listLoopbackPrinters = false;
            s.searchTarget = "127.255.255.255";
            s.searchLocalPort = FreeUdpPort();
            s.searchRemotePort = FreeUdpPort();
            s.useComTable = true;
        });
        SetAdapterSource(&adapters);
        SetUpdatePauseDivisor(100);
        SetUpdateFactoryPcFlag(0);
        MainForm = &host;
        dialogs::Hooks hooks;
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages.push_back(Text(r.text));
            return dialogs::Result::Ok;
        };
        hooks.file = [this](const dialogs::FileRequest& r) {
            filters.push_back(Text(r.filter));
            return QString::fromStdString(nextFile);
        };
        dialogs::SetHooks(hooks);
        modelFolder = fake.AddProgramFolder({{"RL4", "300"}, {"TL41", "203"}});
    }
    void TearDown() override
    {
        dialogs::ResetHooks();
        MainForm = nullptr;
        SetAdapterSource(nullptr);
        SetUpdatePauseDivisor(1);
        ResetLinkState();
    }

    // A printer behind /dev/usb/lpN of the fake tree.
    void AddUsb(sim::Printer& printer, int index, const std::string& serial)
    {
        fake.AddUsbPrinter(index, printer.OpenPty(), FakeSystem::PrinterDeviceId(printer.GetIdentity().model), "",
                           serial);
    }
    // A printer behind "COMn" (n from 1, in call order).
    void AddCom(sim::Printer& printer)
    {
        const std::string pty = printer.OpenPty();
        UpdateLinkSettings([&](LinkSettings& s) {
            platform::SerialPortInfo info;
            info.name = "ttyS" + std::to_string(s.comTable.size());
            info.devicePath = pty;
            s.comTable.push_back(info);
        });
    }
    // A network printer on its own loopback address, answering the search. The search's receives
    // wait long enough for a simulator's answer on a busy machine (a network printer's comes
    // within the search's own 10 ms).
    void AddNet(sim::Printer& printer, const std::string& address)
    {
        UpdateLinkSettings([](LinkSettings& s) { s.searchReceiveTimeoutMs = kAnswerWaitMs; });
        const uint16_t tcp = printer.ListenTcp(address, 0);
        ASSERT_NE(tcp, 0);
        printer.SetSearchTcpPort(std::to_string(tcp));
        const uint16_t searchPort = GetLinkSettings().searchRemotePort;
        ASSERT_TRUE(printer.ListenSearch("127.255.255.255", searchPort, address));
    }
    std::unique_ptr<TNovletFrame> MakePage()
    {
        auto page = std::make_unique<TNovletFrame>(nullptr, Fast());
        page->Controller.ModelFolder = modelFolder;
        // The start's USB search, which the main window runs once it shows.
        page->StartupSearch();
        return page;
    }
    std::vector<std::string> Row(const TNovletFrame& page, int row)
    {
        return {Text(page.Cell(0, row)), Text(page.Cell(2, row)), Text(page.Cell(3, row)), Text(page.Cell(4, row))};
    }
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        return files.File(name, bytes);
    }

    FakeSystem fake;
    TempDir files;
    FakeAdapters adapters;
    Host host;
    std::string modelFolder;
    std::vector<std::string> messages;
    std::vector<std::string> filters;
    std::string nextFile;
};

TEST_F(UpdatePage, StartUpWithoutPrintersShowsAnEmptyGridAndDisconnected)
{
    auto page = MakePage();
    EXPECT_EQ(page->Grid_Printer->rowCount(), 0);
    EXPECT_EQ(page->Grid_Printer->columnCount(), 7);
    EXPECT_EQ(host.panels, (std::vector<std::string>{"Disconnected", "", "", ""}));
    EXPECT_EQ(page->Cbo_BaudRate->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(page->Grid_Printer->columnWidth(4), 250);
    EXPECT_EQ(host.adapters, (std::vector<std::string>{"Default Adapter", "192.168.7.9"}));
    EXPECT_EQ(host.selected, "Default Adapter");
    ASSERT_EQ(page->CbbNetAdapter->count(), 2);
    page->CbbNetAdapter->setCurrentIndex(1);
    page->CbbNetAdapterChange();
    EXPECT_EQ(host.selected, "192.168.7.9");
    EXPECT_EQ(GetSelectedAdapter(), "192.168.7.9");
    EXPECT_TRUE(messages.empty());
    // Without a printer the grid still shows its header row.
    EXPECT_FALSE(page->Grid_Printer->horizontalHeader()->isHidden());
}

// Text typed into the adapter box that is no adapter stays no adapter: the list keeps its items,
// the network search stays bound where it was, and the box shows the chosen adapter again. Text
// that names an item chooses it.
TEST_F(UpdatePage, TypedAdapterTextIsNoNewAdapter)
{
    auto page = MakePage();
    page->CbbNetAdapter->setCurrentIndex(1);
    page->CbbNetAdapterChange();
    ASSERT_EQ(GetSelectedAdapter(), "192.168.7.9");
    auto type = [&](const QString& text) {
        QLineEdit* edit = page->CbbNetAdapter->lineEdit();
        edit->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &release);
        QCoreApplication::processEvents();
    };
    type(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(page->CbbNetAdapter->count(), 2);
    EXPECT_EQ(host.selected, "192.168.7.9");
    EXPECT_EQ(GetSelectedAdapter(), "192.168.7.9");
    EXPECT_EQ(Text(page->CbbNetAdapter->currentText()), "192.168.7.9");
    type(QStringLiteral("default adapter"));
    EXPECT_EQ(page->CbbNetAdapter->count(), 2);
    EXPECT_EQ(host.selected, "Default Adapter");
    EXPECT_EQ(GetSelectedAdapter(), "Default Adapter");
}

TEST_F(UpdatePage, StartUpSearchesUsbAndSearchAllListsUsbThenSerialThenNetwork)
{
    // USB printers that answer in the plain form or not at all are waited for until they fall quiet.
    sim::Printer usbBoot, usbPlain, usbSilent, serial, net;
    usbBoot.SetIdentity({true, "RL4", "G1.001"});
    usbPlain.SetIdentity({false, "TL41", "Z2.10"});
    usbSilent.SetFault({sim::FaultKind::Silence});
    serial.SetIdentity({false, "RL6", "E3.5"});
    sim::SetIdentifyAnswer(net, sim::BootModelReply("RL4"));
    AddUsb(usbBoot, 0, "S1");
    AddUsb(usbSilent, 1, "S2");
    AddUsb(usbPlain, 2, "S3");
    AddCom(serial);
    AddNet(net, "127.0.0.7");

    auto page = MakePage();
    ASSERT_EQ(page->PrinterRows(), 2);
    EXPECT_EQ(Row(*page, 1), (std::vector<std::string>{"1", "USB", "RL4", "G1.001"}));
    EXPECT_EQ(Row(*page, 2), (std::vector<std::string>{"2", "USB", "TL41", "Z2.10"}));
    EXPECT_EQ(host.panels, (std::vector<std::string>{"Connected", "USB001", "RL4#S1", "RL4 G1.001"}));
    EXPECT_EQ(GetRememberedConnection().Kind, -1);   // searches leave the remembered connection alone

    page->Cbo_BaudRate->setCurrentIndex(5);
    page->Btn_SearchAll->click();
    ASSERT_EQ(page->PrinterRows(), 4);
    EXPECT_EQ(Row(*page, 3), (std::vector<std::string>{"3", "COM", "RL6", "E3.5"}));
    EXPECT_EQ(Row(*page, 4), (std::vector<std::string>{"4", "NET", "RL4", "N/A"}));
    const auto& printers = page->Controller.Printers;
    EXPECT_EQ(printers[0].Dpi, "300");
    EXPECT_EQ(printers[0].Emulation, "QXPL");
    EXPECT_EQ(printers[0].CloudFw, 1);
    EXPECT_EQ(printers[1].Dpi, "203");
    EXPECT_EQ(printers[1].Emulation, "QZPL");
    EXPECT_EQ(printers[1].CloudFw, 0);
    EXPECT_EQ(printers[2].ComPort, "COM1");
    EXPECT_EQ(printers[2].BaudRate, 115200);
    EXPECT_EQ(serial.PtyLineSettings().baud, 115200);
    // The boot form with "Model :" does not inherit the serial printer's emulation.
    EXPECT_EQ(printers[3].Emulation, "Auto");
    EXPECT_EQ(printers[3].IpAddress, "127.0.0.7");
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_TRUE(page->Btn_Stop->isEnabled());

    // Clicking a row shows its printer in the status bar; the Detail button tells all of it.
    page->Grid_PrinterClick(3, 3);
    EXPECT_EQ(host.panels[0], "Connected");
    EXPECT_EQ(host.panels[1], "NET");
    EXPECT_EQ(host.panels[2], "127.0.0.7:" + std::to_string(printers[3].NetPort));
    EXPECT_EQ(host.panels[3], "RL4 N/A");
    page->DetailButtons[3]->pressed();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "NET\r\n127.0.0.7:" + std::to_string(printers[3].NetPort) +
                               "\r\nRL4 N/A (Auto)\r\nDPI = 300\r\nCloud F/W = Y");
    page->Grid_PrinterClick(2, 1);
    EXPECT_EQ(host.panels[2], "COM1:115200");
    EXPECT_TRUE(page->RowChecks[2]->isChecked());
}

TEST_F(UpdatePage, RowCheckBoxTogglesOncePerClickAndLcdRunsGoInParallelOnlyWithOneLocalPrinter)
{
    sim::Printer a, b, c, d;
    a.SetIdentity({true, "RL4", "G1.001"});
    AddUsb(a, 0, "A");
    AddNet(b, "127.0.0.7");
    AddNet(c, "127.0.0.8");
    AddNet(d, "127.0.0.9");
    auto page = MakePage();
    page->Btn_SearchAll->click();
    ASSERT_EQ(page->PrinterRows(), 4);
    page->RowChecks[0]->click();
    EXPECT_TRUE(page->RowChecks[0]->isChecked());
    page->RowChecks[0]->click();
    EXPECT_FALSE(page->RowChecks[0]->isChecked());

    struct Case {
        std::vector<int> ticked;
        bool parallel;
    };
    const Case cases[] = {{{}, true}, {{0}, true}, {{0, 1, 2, 3}, true}, {{1, 2}, true}};
    for (const auto& k : cases) {
        for (auto& box : page->RowChecks) box->setChecked(false);
        for (int i : k.ticked) page->RowChecks[static_cast<size_t>(i)]->setChecked(true);
        EXPECT_EQ(page->CanRunLcdInParallel(), k.parallel);
    }
    // Two local printers: the cell of the interface decides.
    page->SetCell(2, 2, QStringLiteral("COM"));
    for (auto& box : page->RowChecks) box->setChecked(true);
    EXPECT_FALSE(page->CanRunLcdInParallel());
}

TEST_F(UpdatePage, FirmwareRunShowsProgressSendsExactStreamsAndEndsIdle)
{
    sim::Printer slow, fast, unticked;
    AddCom(slow);
    AddNet(fast, "127.0.0.8");
    AddNet(unticked, "127.0.0.9");
    slow.SetReadRate(128 * 1024);   // a run of a few seconds: progress shows between its ends even on a loaded machine
    auto page = MakePage();
    page->Btn_SearchAll->click();
    ASSERT_EQ(page->PrinterRows(), 3);
    const int slowRow = 1;
    ASSERT_EQ(Text(page->Cell(2, slowRow)), "COM");
    for (int r = 1; r <= 3; ++r)
        if (page->Controller.Printers[static_cast<size_t>(r - 1)].IpAddress != "127.0.0.9")
            page->RowChecks[static_cast<size_t>(r - 1)]->setChecked(true);
    const std::string image = TestImage(300 * 1024, 5);
    page->Ed_FW->setText(QString::fromStdString(WriteFile("main.bin", image)));

    std::vector<std::string> seen;
    int columnsDuringRun = 0;
    bool menuDuringRun = true;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!page->Busy) return;
        columnsDuringRun = page->Grid_Printer->columnCount();
        menuDuringRun = host.menuEnabled;
        const std::string s = Text(page->Cell(7, slowRow));
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    });
    sampler.start(20);
    page->Btn_FW_Update->click();
    sampler.stop();

    EXPECT_EQ(columnsDuringRun, 9);
    EXPECT_FALSE(menuDuringRun);
    ASSERT_FALSE(seen.empty());
    bool between = false;
    for (const auto& s : seen)
        if (s != "0%" && s != "100%" && s.back() == '%') between = true;
    EXPECT_TRUE(between) << "no progress seen between 0% and 100%";
    // After the run: idle, the Stop column gone, each row's final status still shown.
    EXPECT_FALSE(page->Busy);
    EXPECT_EQ(page->Grid_Printer->columnCount(), 8);
    for (int r = 1; r <= 3; ++r) {
        const bool ticked = page->RowChecks[static_cast<size_t>(r - 1)]->isChecked();
        EXPECT_EQ(Text(page->Cell(7, r)), ticked ? "100%" : "---") << r;
    }
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_TRUE(page->Btn_FW_Update->isEnabled());
    EXPECT_TRUE(page->Controller.FwThreads.empty());
    EXPECT_FALSE(page->Controller.Image);

    WaitQuiet(slow);
    WaitQuiet(fast);
    const std::string expected = ExpectedFirmwareStream(image, false);
    EXPECT_TRUE(slow.Received() == "\r\n~B\r\n\r\n" + expected);
    EXPECT_TRUE(fast.ReceivedPerConnection().back() == expected);
    EXPECT_EQ(unticked.ReceivedPerConnection().size(), 1u);   // only the search's identify
    EXPECT_TRUE(messages.empty());

    // The next search brings the hidden column back.
    page->Btn_Net->click();
    EXPECT_EQ(page->Grid_Printer->columnCount(), 7);
    EXPECT_EQ(page->PrinterRows(), 2);
}

// A printer the run cannot reach ends as "Fail", which stays in its row after the run, and the run
// ends with a message naming it; the printer that took the file reads "100%". The next search
// clears the statuses.
TEST_F(UpdatePage, PrintersTheRunDidNotReachAreShownAndNamed)
{
    sim::Printer good, gone;
    AddNet(good, "127.0.0.7");
    AddNet(gone, "127.0.0.8");
    auto page = MakePage();
    page->Btn_Net->click();
    ASSERT_EQ(page->PrinterRows(), 2);
    for (auto& box : page->RowChecks) box->setChecked(true);
    const int goneRow = page->Controller.Printers[0].IpAddress == "127.0.0.8" ? 1 : 2;
    const int goodRow = 3 - goneRow;
    const int gonePort = page->Controller.Printers[static_cast<size_t>(goneRow - 1)].NetPort;
    gone.Stop();   // the printer went away after the search
    const std::string file = TestImage(5000, 3);
    page->Ed_SettingFile->setText(QString::fromStdString(WriteFile("set.cmd", file)));
    page->Btn_SettingFile_Update->click();

    EXPECT_FALSE(page->Busy);
    EXPECT_EQ(page->Grid_Printer->columnCount(), 8);
    EXPECT_EQ(Text(page->Cell(7, goneRow)), "Fail");
    EXPECT_EQ(page->Grid_Printer->item(goneRow - 1, 7)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(Text(page->Cell(7, goodRow)), "100%");
    EXPECT_EQ(page->Grid_Printer->item(goodRow - 1, 7)->background().color(), QColor(0, 128, 0));
    EXPECT_EQ(messages, (std::vector<std::string>{"The update did not reach this printer:\n" + std::to_string(goneRow) +
                                                  ": NET 127.0.0.8:" + std::to_string(gonePort) + " (RL4)"}));
    WaitQuiet(good);
    EXPECT_TRUE(good.ReceivedPerConnection().back() == file);

    page->Btn_Net->click();
    EXPECT_EQ(page->Grid_Printer->columnCount(), 7);
}

TEST_F(UpdatePage, RowStopShowsStopAtOnceAndTheRunEnds)
{
    // A serial printer: its line takes little, so a stop is seen within a block or two.
    sim::Printer printer;
    AddCom(printer);
    printer.SetReadRate(64 * 1024);
    auto page = MakePage();
    page->Btn_COM->click();
    ASSERT_EQ(page->PrinterRows(), 1);
    page->RowChecks[0]->setChecked(true);
    page->Ed_FW->setText(QString::fromStdString(WriteFile("big.bin", TestImage(4 * 1024 * 1024, 2))));
    std::string statusAfterStop;
    bool stopVisible = false;
    QTimer::singleShot(300, [&] {
        stopVisible = page->StopButtons[0] && !page->StopButtons[0]->isHidden();
        page->StopButtons[0]->pressed();
        statusAfterStop = Text(page->Cell(7, 1));
    });
    page->Btn_FW_Update->click();
    EXPECT_TRUE(stopVisible);
    EXPECT_EQ(statusAfterStop, "Stop");
    EXPECT_FALSE(page->Busy);
    // The stopped row still reads "Stop", in red, after the run; a stop is no failure to report.
    EXPECT_EQ(Text(page->Cell(7, 1)), "Stop");
    EXPECT_EQ(page->Grid_Printer->item(0, 7)->background().color(), QColor(255, 0, 0));
    EXPECT_TRUE(messages.empty());
    printer.SetReadRate(0);
    WaitQuiet(printer);
    const std::string got = printer.ReceivedPerConnection().back().substr(std::string("\r\n~B\r\n\r\n").size());
    const std::string expected = ExpectedFirmwareStream(TestImage(4 * 1024 * 1024, 2), false);
    EXPECT_LT(got.size(), expected.size() - 130);
    EXPECT_TRUE(expected.compare(0, got.size(), got) == 0);
}

TEST_F(UpdatePage, FileChecksAndMissingOrUnreadableFiles)
{
    auto page = MakePage();
    // Choosing files: the LCD files must hold their markers.
    nextFile = WriteFile("lcd.bin", "xxLCD_yy");
    page->Btn_LcdFW->click();
    EXPECT_EQ(Text(page->Ed_LcdFW->text()), nextFile);
    nextFile = WriteFile("notlcd.bin", "xxLCDyy");
    page->Btn_LcdFW->click();
    EXPECT_TRUE(page->Ed_LcdFW->text().isEmpty());
    nextFile = WriteFile("nograph.bin", "~LO A");
    page->Btn_LcdGraphic->click();
    EXPECT_TRUE(page->Ed_LcdGraphic->text().isEmpty());
    nextFile = WriteFile("graph.bin", "..~LOA..");
    page->Btn_LcdGraphic->click();
    EXPECT_EQ(Text(page->Ed_LcdGraphic->text()), nextFile);
    nextFile.clear();   // cancelled: the edit keeps its text
    page->Btn_LcdGraphic->click();
    EXPECT_FALSE(page->Ed_LcdGraphic->text().isEmpty());
    page->Btn_SettingFile->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"This is not a LCD F/W file", "This is not a LCD Graphics file"}));
    EXPECT_EQ(filters.back(), "Cmd (*.cmd);;Text (*.txt)");
    messages.clear();

    // Missing files name their row.
    page->Btn_FW_Update->click();
    page->Ed_SettingFile->setText(QStringLiteral("/nonexistent/x.cmd"));
    page->Btn_SettingFile_Update->click();
    page->Btn_ObjDownload_Update->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"Printer F/W file does not exist.",
                                                  "Setting File file does not exist.",
                                                  "Object Download file does not exist."}));
    messages.clear();

    // A file that is not what its size says (a kernel attribute file), an empty file and a file
    // whose size the system does not know: a message names each, nothing starts and the page is
    // idle again.
    const std::string pseudo = "/sys/devices/system/cpu/online";
    const bool haveSysfs = QFileInfo(QString::fromStdString(pseudo)).isFile();
    if (haveSysfs) {
        page->Ed_FW->setText(QString::fromStdString(pseudo));
        page->Btn_FW_Update->click();
    }
    const std::string empty = WriteFile("empty.bin", "");
    page->Ed_SettingFile->setText(QString::fromStdString(empty));
    page->Btn_SettingFile_Update->click();
    // A file whose size the system does not know: stated empty, yet it holds bytes.
    const std::string proc = "/proc/self/status";
    ASSERT_TRUE(QFileInfo(QString::fromStdString(proc)).isFile());
    page->Ed_ObjDownload->setText(QString::fromStdString(proc));
    page->Btn_ObjDownload_Update->click();
    std::vector<std::string> expected;
    if (haveSysfs) expected.push_back(pseudo + " gave fewer bytes than its size says.");
    expected.push_back("The file " + empty + " is empty: there is nothing to send.");
    expected.push_back(proc + " is a file whose size the system does not know (as those under /proc are); only "
                              "files of a known size are read.");
    EXPECT_EQ(messages, expected);
    EXPECT_FALSE(page->Busy);
    EXPECT_TRUE(page->Btn_FW_Update->isEnabled());
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_TRUE(page->Controller.SelectedRows.empty());
    EXPECT_FALSE(page->Controller.Image);
}

// What another program does to the file during a run never reaches the printers: the run sends
// the file as it was read at its start, and the row reads "100%" for exactly that image. The
// printer is a throttled serial line, so each change lands while the thread still has most of
// the image before it.
TEST_F(UpdatePage, AFileChangedDuringARunReachesNoPrinter)
{
    sim::Printer printer;
    AddCom(printer);
    auto page = MakePage();
    page->Btn_COM->click();
    ASSERT_EQ(page->PrinterRows(), 1);
    page->RowChecks[0]->setChecked(true);
    printer.SetReadRate(128 * 1024);

    const std::string firmware = TestImage(256 * 1024, 11);
    std::string graphic;
    for (unsigned r = 0; r < 4; ++r) graphic += "~LOA" + TestImage(64 * 1024 - 4, 20 + r);
    struct Mode {
        const char* name;
        QLineEdit* edit;
        QPushButton* button;
        std::string file;
        std::string expected;
    };
    const Mode modes[] = {
        {"firmware", page->Ed_FW, page->Btn_FW_Update, firmware, ExpectedFirmwareStream(firmware, false)},
        {"LCD graphic", page->Ed_LcdGraphic, page->Btn_LcdGraphic_Update, graphic, ExpectedLcdGraphicStream(graphic)},
    };
    struct Change {
        const char* name;
        std::function<void(const std::string& path, size_t size)> apply;
    };
    const Change changes[] = {
        {"truncated to 0", [](const std::string& p, size_t) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"truncated to half",
         [](const std::string& p, size_t n) { ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(n / 2)), 0); }},
        {"second half rewritten in place",
         [](const std::string& p, size_t n) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const std::string other = TestImage(n - n / 2, 99);
             ASSERT_EQ(::pwrite(fd, other.data(), other.size(), static_cast<off_t>(n / 2)),
                       static_cast<ssize_t>(other.size()));
             ::close(fd);
         }},
    };
    for (const Mode& m : modes) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.name);
            const std::string path = WriteFile("run.bin", m.file);
            m.edit->setText(QString::fromStdString(path));
            printer.ClearReceived();
            bool changed = false;
            bool changedMidRun = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (changed || printer.Received().size() < 32 * 1024) return;
                changed = true;
                changedMidRun = page->Busy && !page->Controller.IsUpdateFinished();
                c.apply(path, m.file.size());
            });
            watch.start(5);
            m.button->click();
            watch.stop();
            EXPECT_TRUE(changedMidRun) << "the change did not land during the run";
            EXPECT_EQ(Text(page->Cell(7, 1)), "100%");
            EXPECT_TRUE(messages.empty());
            messages.clear();
            WaitQuiet(printer);
            EXPECT_TRUE(printer.Received() == m.expected) << "the printer got another image than the one read at the start";
        }
    }
}

// The run reads its file once, at its start: a file that changes while it is being read, and a
// file above the cap, are refused with a message naming them, and nothing starts.
std::string g_changingFile;

void TruncateWhileRead(const std::string& path, size_t)
{
    if (path == g_changingFile && ::truncate(path.c_str(), 1000) == 0) g_changingFile.clear();
}

TEST_F(UpdatePage, AFileThatChangesWhileTheRunReadsItIsRefused)
{
    sim::Printer printer;
    AddCom(printer);
    auto page = MakePage();
    page->Btn_COM->click();
    ASSERT_EQ(page->PrinterRows(), 1);
    page->RowChecks[0]->setChecked(true);

    const std::string path = WriteFile("changing.bin", TestImage(3 * platform::kReadOncePiece, 4));
    g_changingFile = path;
    platform::SetReadOnceHook(&TruncateWhileRead);
    page->Ed_FW->setText(QString::fromStdString(path));
    page->Btn_FW_Update->click();
    platform::SetReadOnceHook(nullptr);
    EXPECT_TRUE(g_changingFile.empty()) << "the file was not changed during the read";

    const std::string huge = WriteFile("huge.bin", "");
    ASSERT_EQ(::truncate(huge.c_str(), kMaxImageFileSize + 1), 0);
    page->Ed_SettingFile->setText(QString::fromStdString(huge));
    page->Btn_SettingFile_Update->click();

    EXPECT_EQ(messages, (std::vector<std::string>{
                            "The file " + path + " changed while it was being read (it became shorter). Nothing was "
                            "sent; try again once the file is complete.",
                            "The file " + huge + " holds 67108865 bytes; files of more than 67108864 bytes are not sent."}));
    EXPECT_FALSE(page->Busy);
    EXPECT_TRUE(page->Btn_FW_Update->isEnabled());
    EXPECT_FALSE(page->Controller.Image);
    WaitQuiet(printer);
    EXPECT_EQ(printer.Received(), "\r\n~B\r\n\r\n");   // the search's identify only
}

TEST_F(UpdatePage, LcdFirmwareGoesOneByOneToTwoLocalPrinters)
{
    sim::Printer u1, u2;
    u1.SetIdentity({true, "RL4", "G1.001"});
    u2.SetIdentity({true, "RL4", "G1.002"});
    AddUsb(u1, 0, "A");
    AddUsb(u2, 1, "B");
    auto page = MakePage();
    ASSERT_EQ(page->PrinterRows(), 2);
    for (auto& box : page->RowChecks) box->setChecked(true);
    const std::string image = "LCD_" + TestImage(3000, 4);
    page->Ed_LcdFW->setText(QString::fromStdString(WriteFile("lcd.bin", image)));
    std::vector<size_t> threadsSeen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        size_t running = 0;
        for (auto* t : page->Controller.LcdFwThreads)
            if (!t->Done) ++running;
        threadsSeen.push_back(running);
    });
    sampler.start(5);
    page->Btn_LcdFW_Update->click();
    sampler.stop();
    for (size_t n : threadsSeen) EXPECT_LE(n, 1u);
    // Each printer's final status stays after the run, the last one's too.
    EXPECT_EQ(Text(page->Cell(7, 1)), "100%");
    EXPECT_EQ(Text(page->Cell(7, 2)), "100%");
    WaitQuiet(u1);
    WaitQuiet(u2);
    const std::string expected = ExpectedLcdFirmwareStream(image);
    const std::string identify = "\r\n~B\r\n\r\n";
    EXPECT_TRUE(u1.Received() == identify + expected);
    EXPECT_TRUE(u2.Received() == identify + expected);
    EXPECT_TRUE(messages.empty());
}

// The stalled-write question of a worker is asked on the user-interface thread while only the
// worker waits; once the program is closing it is answered No without the user interface.
TEST_F(UpdatePage, StalledWriteQuestionFromAWorkerAndWhileClosing)
{
    bool askedOnGui = false;
    dialogs::Hooks hooks;
    hooks.message = [&](const dialogs::MessageRequest& r) {
        askedOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        messages.push_back(Text(r.caption));
        return dialogs::Result::Yes;
    };
    dialogs::SetHooks(hooks);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = AskContinueStalledWrite() ? 1 : 0; });
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return answer.load() >= 0;
    }, 10000));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(askedOnGui);
    EXPECT_EQ(messages, (std::vector<std::string>{"IO Error (ERROR_IO_PENDING)"}));

    // The user-interface thread is busy waiting (for the worker, say) and the program closes:
    // the worker gets No and nothing is asked.
    messages.clear();
    answer = -1;
    std::thread blocked([&] { answer = AskContinueStalledWrite() ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(answer.load(), -1);
    SetLinkShuttingDown(true);
    blocked.join();
    EXPECT_EQ(answer.load(), 0);
    QCoreApplication::processEvents();   // the question posted earlier is dropped, not shown
    EXPECT_TRUE(messages.empty());
    SetLinkShuttingDown(false);
}

// Closing the window while a printer has stalled a write and its question is open: the run
// stops, the question is answered No from then on, and nothing waits forever.
TEST_F(UpdatePage, ClosingTheWindowDuringAStalledRunEndsTheRun)
{
    sim::Printer printer;
    AddCom(printer);
    UpdateLinkSettings([](LinkSettings& s) { s.writeWaitMs = 100; });
    auto page = MakePage();
    page->Btn_COM->click();
    ASSERT_EQ(page->PrinterRows(), 1);
    page->RowChecks[0]->setChecked(true);
    page->Ed_FW->setText(QString::fromStdString(files.File("big.bin", TestImage(1024 * 1024, 3))));
    printer.SetFault({sim::FaultKind::StallReader});
    int asked = 0;
    dialogs::Hooks hooks;
    hooks.message = [&](const dialogs::MessageRequest& r) {
        if (Text(r.caption) == "IO Error (ERROR_IO_PENDING)") {
            ++asked;
            page->close();
            return dialogs::Result::Yes;   // go on waiting: the closing must still end the run
        }
        messages.push_back(Text(r.text));
        return dialogs::Result::Ok;
    };
    dialogs::SetHooks(hooks);
    page->show();
    page->Btn_FW_Update->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(LinkShuttingDown());
    EXPECT_FALSE(page->Busy);
    EXPECT_TRUE(page->Controller.FwThreads.empty());
    EXPECT_TRUE(messages.empty());
    SetLinkShuttingDown(false);
    printer.SetFault({});
}

TEST_F(UpdatePage, StopButtonEndsEveryThreadOfAParallelRun)
{
    sim::Printer a, b;
    AddCom(a);
    AddCom(b);
    a.SetReadRate(64 * 1024);
    b.SetReadRate(64 * 1024);
    auto page = MakePage();
    page->Btn_COM->click();
    ASSERT_EQ(page->PrinterRows(), 2);
    for (auto& box : page->RowChecks) box->setChecked(true);
    const std::string file = TestImage(2 * 1024 * 1024, 8);
    page->Ed_SettingFile->setText(QString::fromStdString(files.File("big.cmd", file)));
    page->Btn_StopClick();   // no run: nothing to stop
    // Stop once both printers have part of the file, however slowly a loaded machine starts them.
    const size_t started = std::string("\r\n~B\r\n\r\n").size() + 4096;
    bool stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || a.Received().size() < started || b.Received().size() < started) return;
        stopped = true;
        page->Btn_Stop->click();
    });
    watch.start(5);
    page->Btn_SettingFile_Update->click();
    watch.stop();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(page->Busy);
    EXPECT_EQ(Text(page->Cell(7, 1)), "Stop");
    EXPECT_EQ(Text(page->Cell(7, 2)), "Stop");
    for (sim::Printer* p : {&a, &b}) {
        p->SetReadRate(0);
        WaitQuiet(*p);
        const std::string received = p->Received();
        ASSERT_GE(received.size(), started);
        const std::string got = received.substr(std::string("\r\n~B\r\n\r\n").size());
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), file.size());
        EXPECT_TRUE(file.compare(0, got.size(), got) == 0);
    }
}


// The searches list a printer whose answer comes slowly, in many pieces or with a long pause
// after its marker, with its whole identity; a printer that falls silent inside its answer is not
// listed at all, never with a piece of one.
TEST_F(UpdatePage, SlowAnswersAreListedWholeAndAnAnswerThatStopsShortNotAtAll)
{
    // The printers' silence is waited for on the real clock.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    sim::Printer usb, serial, paused, stopsShort, pieces;
    for (sim::Printer* p : {&usb, &serial, &pieces}) p->SetReplyCuts(sim::ReplyCuts::Slow(5));
    usb.SetIdentity({true, "RL4", "G1.001"});
    serial.SetIdentity({false, "RL6", "E3.5"});
    paused.SetIdentity({true, "TL41", "Z2.10"});
    sim::ReplyCuts afterMarker;
    afterMarker.after = {"F/W :"};
    afterMarker.pauseMs = 200;
    paused.SetReplyCuts(afterMarker);
    // It closes the connection inside its version: the answer was cut, not ended by its silence.
    sim::SetIdentifyAnswer(stopsShort, "BOOT V1.00\r\nF/W : RL4 G1.001\r\n");
    sim::Fault closes;
    closes.kind = sim::FaultKind::DropMidReply;
    closes.dropAfter = std::string("BOOT V1.00\r\nF/W : RL4 G1.0").size();
    stopsShort.SetFault(closes);
    sim::SetIdentifyAnswer(pieces, "BOOT V1.00\r\nModel : RL4\r\n");
    AddUsb(usb, 0, "S1");
    AddCom(serial);
    AddNet(paused, "127.0.0.7");
    AddNet(stopsShort, "127.0.0.8");
    AddNet(pieces, "127.0.0.9");
    auto page = MakePage();
    page->Btn_SearchAll->click();
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= page->PrinterRows(); ++r) {
        std::vector<std::string> row = Row(*page, r);
        row.erase(row.begin());   // the number
        if (row[0] == "NET") row.push_back(page->Controller.Printers[static_cast<size_t>(r - 1)].IpAddress);
        rows.push_back(row);
    }
    // The network printers come in the order they answered the search.
    std::sort(rows.begin() + std::min<size_t>(2, rows.size()), rows.end());
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"USB", "RL4", "G1.001"},
                                                          {"COM", "RL6", "E3.5"},
                                                          {"NET", "RL4", "N/A", "127.0.0.9"},
                                                          {"NET", "TL41", "Z2.10", "127.0.0.7"}}))
        << ::testing::PrintToString(rows);
    EXPECT_EQ(paused.LastReplyCuts().size(), 1u);
    EXPECT_GE(usb.LastReplyCuts().size(), 1u);
}

// A search beside printers that answer it and then trickle a byte every 500 ms without ending their
// line, or whose connection hangs, ends within seconds (a few, not the sum of theirs), listing the
// printers that answered whole, slowly and in pieces as they are; the window is served all the while,
// with the page's controls and its grid taking no input.
TEST_F(UpdatePage, ASearchEndsInSecondsBesidePrintersThatTrickleOrHang)
{
    // The printers' silence is waited for on the real clock, so only the bound ends a trickle.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    sim::Printer usbGood, usbTrickle, serial, netGood, netTrickle, netHang;
    for (sim::Printer* p : {&usbGood, &serial, &netGood}) p->SetReplyCuts(sim::ReplyCuts::Slow(3));
    usbGood.SetIdentity({true, "RL4", "G1.001"});
    serial.SetIdentity({false, "RL6", "E3.5"});
    netGood.SetIdentity({true, "TL41", "Z2.10"});
    AddUsb(usbTrickle, 0, "T1");
    AddUsb(usbGood, 1, "S1");
    AddCom(serial);
    AddNet(netTrickle, "127.0.0.7");
    AddNet(netHang, "127.0.0.8");
    AddNet(netGood, "127.0.0.9");
    sim::Fault trickle;
    trickle.kind = sim::FaultKind::Trickle;
    trickle.trickleDelayMs = 500;
    usbTrickle.SetFault(trickle);
    netTrickle.SetFault(trickle);
    netHang.SetFault({sim::FaultKind::NeverAccept});

    int ticks = 0;
    bool inputTaken = false;
    std::unique_ptr<TNovletFrame> page;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++ticks;
        if (page && (page->Btn_SearchAll->isEnabled() || page->Grid_Printer->isEnabled())) inputTaken = true;
    });
    using Clock = std::chrono::steady_clock;
    const auto bound = std::chrono::milliseconds(kIdentifyBoundMs * 5 / 2);   // one after another: 12 s and more
    auto start = Clock::now();
    page = MakePage();
    EXPECT_LT(Clock::now() - start, bound) << "the start's USB search";
    ASSERT_EQ(page->PrinterRows(), 1);
    EXPECT_EQ(Row(*page, 1), (std::vector<std::string>{"1", "USB", "RL4", "G1.001"}));

    sampler.start(20);
    start = Clock::now();
    page->Btn_SearchAll->click();
    const auto took = Clock::now() - start;
    sampler.stop();
    EXPECT_LT(took, bound);
    EXPECT_GE(took, std::chrono::milliseconds(kIdentifyBoundMs - 100)) << "the trickling printers were waited for";
    EXPECT_GE(ticks, 20) << "the window was served during the search";
    EXPECT_FALSE(inputTaken);
    ASSERT_EQ(page->PrinterRows(), 3);
    EXPECT_EQ(Row(*page, 1), (std::vector<std::string>{"1", "USB", "RL4", "G1.001"}));
    EXPECT_EQ(Row(*page, 2), (std::vector<std::string>{"2", "COM", "RL6", "E3.5"}));
    EXPECT_EQ(Row(*page, 3), (std::vector<std::string>{"3", "NET", "TL41", "Z2.10"}));
    EXPECT_EQ(page->Controller.Printers[0].UsbPath.substr(page->Controller.Printers[0].UsbPath.size() - 3), "#S1");
    EXPECT_EQ(page->Controller.Printers[2].IpAddress, "127.0.0.9");
    EXPECT_TRUE(page->Btn_SearchAll->isEnabled());
    EXPECT_TRUE(page->Grid_Printer->isEnabled());
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_TRUE(netTrickle.WaitForLine("~B", 1000)) << "the trickling printer was asked";
    for (sim::Printer* p : {&usbTrickle, &netTrickle, &netHang}) p->SetFault(sim::Fault{});
}

// Printers whose identify answer ends at its version without a line end (the printer's silence
// ends it) are listed with their whole version and the emulation it names, on USB, serial and the
// network; one that falls silent right after "F/W :" is not listed.
TEST_F(UpdatePage, AnswersEndedByThePrintersSilenceAreListedInFull)
{
    sim::Printer usb, serial, net, stopsShort;
    usb.SetIdentity({true, "RL4", "G1.001"});
    serial.SetIdentity({false, "TL41", "Z2.10"});
    net.SetIdentity({true, "RL4", "E1.5"});
    for (sim::Printer* p : {&usb, &serial, &net}) p->SetNoFinalLineEnd(true);
    sim::SetIdentifyAnswer(stopsShort, "BOOT V1.00\r\nF/W :");
    AddUsb(usb, 0, "S1");
    AddCom(serial);
    AddNet(net, "127.0.0.7");
    AddNet(stopsShort, "127.0.0.8");
    auto page = MakePage();
    ASSERT_EQ(page->PrinterRows(), 1);
    EXPECT_EQ(host.panels, (std::vector<std::string>{"Connected", "USB001", "RL4#S1", "RL4 G1.001"}));
    page->Btn_SearchAll->click();
    ASSERT_EQ(page->PrinterRows(), 3);
    EXPECT_EQ(Row(*page, 1), (std::vector<std::string>{"1", "USB", "RL4", "G1.001"}));
    EXPECT_EQ(Row(*page, 2), (std::vector<std::string>{"2", "COM", "TL41", "Z2.10"}));
    EXPECT_EQ(Row(*page, 3), (std::vector<std::string>{"3", "NET", "RL4", "E1.5"}));
    const auto& printers = page->Controller.Printers;
    EXPECT_EQ(printers[0].Emulation, "QXPL");
    EXPECT_EQ(printers[0].CloudFw, 1);
    EXPECT_EQ(printers[0].Dpi, "300");
    EXPECT_EQ(printers[1].Emulation, "QZPL");
    EXPECT_EQ(printers[1].CloudFw, 0);
    EXPECT_EQ(printers[1].Dpi, "203");
    EXPECT_EQ(printers[2].Emulation, "QEPL");
    EXPECT_EQ(printers[2].IpAddress, "127.0.0.7");
    EXPECT_TRUE(stopsShort.WaitForLine("~B", kEventWaitMs)) << "the printer that stopped short was not asked";
}

// Network printers that answer the search 150 ms and 400 ms after its question are listed beside
// one that answers at once.
TEST_F(UpdatePage, TheNetworkSearchListsPrintersThatAnswerItLate)
{
    sim::Printer prompt, later, latest;
    AddNet(prompt, "127.0.0.7");
    AddNet(later, "127.0.0.8");
    AddNet(latest, "127.0.0.9");
    later.SetSearchAnswerDelayMs(150);
    latest.SetSearchAnswerDelayMs(400);
    // The search's own short receives: how long it listens is the search's to decide.
    UpdateLinkSettings([](LinkSettings& s) { s.searchReceiveTimeoutMs = kSearchReceiveTimeoutMs; });
    auto page = MakePage();
    page->Btn_Net->click();
    std::vector<std::string> addresses;
    for (const strConnPara& c : page->Controller.Printers) addresses.push_back(c.IpAddress);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.7", "127.0.0.8", "127.0.0.9"}));
    EXPECT_EQ(page->PrinterRows(), 3);
}

// The page deleted from the event loop its own search serves (deleteLater from a timer while slow
// printers keep the search waiting): the search ends without writing to the page, and the main
// window's menu is not left disabled; at the start's USB search and at a search of the buttons.
TEST_F(UpdatePage, APageDeletedDuringItsSearchIsLeftAlone)
{
    // The printers' silence is waited for on the real clock: they answer, late.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    sim::Printer usb, serial, net;
    for (sim::Printer* p : {&usb, &serial, &net}) p->SetReplyDelayMs(600);
    AddUsb(usb, 0, "S1");
    AddCom(serial);
    AddNet(net, "127.0.0.7");
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "the start's search" : "Search All");
        auto owned = std::make_unique<TNovletFrame>(nullptr, Fast());
        owned->Controller.ModelFolder = modelFolder;
        if (!atStart) owned->StartupSearch();
        ASSERT_EQ(owned->PrinterRows(), atStart ? 0 : 1);
        usb.ClearReceived();
        net.ClearReceived();
        // The event loop deletes the page from here on.
        TNovletFrame* page = owned.release();
        const QPointer<TNovletFrame> alive(page);
        QTimer::singleShot(150, page, [page] { page->deleteLater(); });
        if (atStart) {
            page->StartupSearch();
        } else {
            page->Btn_SearchAll->click();
        }
        EXPECT_TRUE(alive.isNull()) << "the page outlived its search";
        delete alive.data();
        EXPECT_TRUE(host.menuEnabled);
        EXPECT_TRUE(usb.WaitForLine("~B", kEventWaitMs)) << "the search asked no printer";
        if (!atStart) {
            EXPECT_TRUE(net.WaitForLine("~B", kEventWaitMs)) << "the search asked no network printer";
        }
    }
    // A page made afterwards searches as ever.
    for (sim::Printer* p : {&usb, &serial, &net}) p->SetReplyDelayMs(0);
    auto page = MakePage();
    page->Btn_SearchAll->click();
    EXPECT_EQ(page->PrinterRows(), 3);
}

// Every status a row shows while its run goes on, as the page writes it.
struct StatusTrail {
    std::vector<std::string> texts;          // every text written to the row's status cell, in order
    std::vector<std::string> stopHidden;     // texts under way (a percentage) seen with the row's Stop hidden
};

// Follows row's status cell on page while it exists: every text the page writes there, and
// whether the row's Stop button is there while the text is a percentage.
class StatusWatch {
public:
    StatusWatch(TNovletFrame& page, int row, StatusTrail& trail) : page_(page), row_(row), trail_(trail)
    {
        QObject::connect(page.Grid_Printer->model(), &QAbstractItemModel::dataChanged, &guard_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             if (from.row() > row_ - 1 || to.row() < row_ - 1 || from.column() > 7 || to.column() < 7)
                                 return;
                             if (page_.Grid_Printer->columnCount() < 9) return;
                             trail_.texts.push_back(page_.Cell(7, row_).toStdString());
                         });
        QObject::connect(&sampler_, &QTimer::timeout, [this] {
            if (!page_.Busy || page_.Grid_Printer->columnCount() < 9) return;
            const std::string text = page_.Cell(7, row_).toStdString();
            const auto& stop = page_.StopButtons[static_cast<size_t>(row_ - 1)];
            if (!text.empty() && text.back() == '%' && (!stop || stop->isHidden())) trail_.stopHidden.push_back(text);
        });
        sampler_.start(5);
    }

private:
    TNovletFrame& page_;
    int row_;
    StatusTrail& trail_;
    QObject guard_;
    QTimer sampler_;
};

// A row reads "100%" only once its run ended well: not while the printer has yet to acknowledge
// the last records of an LCD graphic file (it stopped reading after 4 KiB), nor once a firmware
// image is acknowledged but its check word and tail are not (the printer resets one byte short).
// Until the run fails, the row shows at most 99% and its Stop stays there.
TEST_F(UpdatePage, ARowReadsHundredPercentOnlyOnceItsRunEndedWell)
{
    UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = 1500; });
    std::string graphic;
    for (int r = 0; r < 8; ++r) graphic += "~LOA" + std::string(19, static_cast<char>('a' + r)) + TestImage(4000, r + 1);
    const std::string image = TestImage(64 * 1024, 4);
    struct Case {
        const char* name;
        int mode;           // 1 main firmware, 2 LCD firmware, 3 LCD graphic
        std::string file;
        sim::Fault fault;
    };
    sim::Fault stopsReading;
    stopsReading.kind = sim::FaultKind::StopReading;
    stopsReading.stopReadingAfter = 4096;
    stopsReading.receiveBufferBytes = 4096;
    sim::Fault resetsShort;
    resetsShort.kind = sim::FaultKind::DropMidReply;
    resetsShort.dropAfterReceived = ExpectedFirmwareStream(image, false).size() - 1;
    resetsShort.resetOnDrop = true;
    const Case cases[] = {
        {"LCD graphic, the printer stops reading", 3, graphic, stopsReading},
        // Its steps past 45% need the image acknowledged, which never happens.
        {"LCD firmware, the printer stops reading", 2, "LCD_" + image, stopsReading},
        {"main firmware, the printer resets one byte short", 1, image, resetsShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three printers at once, for more chances to catch a row ahead of its printer.
        sim::Printer printers[3];
        for (int i = 0; i < 3; ++i) AddNet(printers[i], "127.0.0." + std::to_string(7 + i));
        auto page = MakePage();
        page->Btn_Net->click();
        ASSERT_EQ(page->PrinterRows(), 3);
        for (auto& p : printers) p.SetFault(c.fault);
        for (auto& box : page->RowChecks) box->setChecked(true);
        StatusTrail trails[3];
        std::vector<std::unique_ptr<StatusWatch>> watches;
        for (int r = 1; r <= 3; ++r) watches.push_back(std::make_unique<StatusWatch>(*page, r, trails[r - 1]));
        QLineEdit* const edits[] = {page->Ed_FW, page->Ed_LcdFW, page->Ed_LcdGraphic};
        QPushButton* const starts[] = {page->Btn_FW_Update, page->Btn_LcdFW_Update, page->Btn_LcdGraphic_Update};
        edits[c.mode - 1]->setText(QString::fromStdString(WriteFile("file" + std::to_string(c.mode) + ".bin", c.file)));
        starts[c.mode - 1]->click();
        watches.clear();

        EXPECT_FALSE(page->Busy);
        int failed = 0;
        for (int r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r);
            const StatusTrail& t = trails[r - 1];
            ASSERT_FALSE(t.texts.empty());
            EXPECT_EQ(Text(page->Cell(7, r)), t.texts.back());
            if (c.mode == 1 && t.texts.back() == "100%") {
                // The printer's system may have taken (and acknowledged) the last byte before the printer reset:
                // that is delivered. Then "100%" is the row's last word, and Stop was there until it came.
                const auto first = std::find(t.texts.begin(), t.texts.end(), "100%");
                EXPECT_TRUE(std::all_of(first, t.texts.end(), [](const std::string& x) { return x == "100%"; }))
                    << ::testing::PrintToString(t.texts);
                for (const std::string& x : t.stopHidden) EXPECT_EQ(x, "100%");
                continue;
            }
            ++failed;
            if (c.mode == 2) {
                for (const std::string& x : t.texts) {
                    if (x.empty() || x.back() != '%') continue;
                    EXPECT_LE(std::stoi(x), 45) << ::testing::PrintToString(t.texts);
                }
            }
            EXPECT_EQ(t.texts.back(), "Fail");
            EXPECT_EQ(std::count(t.texts.begin(), t.texts.end(), "100%"), 0) << ::testing::PrintToString(t.texts);
            EXPECT_TRUE(t.stopHidden.empty()) << ::testing::PrintToString(t.stopHidden);
        }
        if (failed > 0) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind(failed == 1 ? "The update did not reach this printer:"
                                                    : "The update did not reach these printers:",
                                        0),
                      0u)
                << messages[0];
        } else {
            for (const std::string& m : messages) EXPECT_NE(m.rfind("The update did not reach", 0), 0u) << m;
        }
        messages.clear();
    }
}


// A printer that takes data slowly (64 KiB/s) while the system took the whole file at once: its
// row climbs with what the printer has acknowledged, not in one jump at the end. The row shows
// many figures on the way, past half, never going back, and "100%" only once the run ended well.
TEST_F(UpdatePage, ASlowPrintersRowClimbsAsThePrinterTakesTheData)
{
    const std::string file = TestImage(768 * 1024, 21);
    struct Case {
        const char* name;
        int mode;   // 1 main firmware, 4 setting file
    };
    for (const Case c : {Case{"main firmware", 1}, Case{"setting file", 4}}) {
        SCOPED_TRACE(c.name);
        sim::Printer printer;
        AddNet(printer, "127.0.0.7");
        auto page = MakePage();
        page->Btn_Net->click();
        ASSERT_EQ(page->PrinterRows(), 1);
        page->RowChecks[0]->setChecked(true);
        printer.SetReadRate(64 * 1024);
        QLineEdit* edit = c.mode == 1 ? page->Ed_FW : page->Ed_SettingFile;
        QPushButton* start = c.mode == 1 ? page->Btn_FW_Update : page->Btn_SettingFile_Update;
        edit->setText(QString::fromStdString(WriteFile(c.mode == 1 ? "slow.bin" : "slow.cmd", file)));
        StatusTrail trail;
        auto watch = std::make_unique<StatusWatch>(*page, 1, trail);
        start->click();
        watch.reset();

        EXPECT_FALSE(page->Busy);
        ASSERT_FALSE(trail.texts.empty());
        EXPECT_EQ(trail.texts.back(), "100%");
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        std::vector<int> figures;
        for (const std::string& t : trail.texts) {
            if (t.empty()) continue;   // the cell as it is made, before its first text
            ASSERT_EQ(t.back(), '%') << ::testing::PrintToString(trail.texts);
            figures.push_back(std::stoi(t));
        }
        EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << ::testing::PrintToString(trail.texts);
        const auto first100 = std::find(figures.begin(), figures.end(), 100);
        EXPECT_TRUE(std::all_of(first100, figures.end(), [](int f) { return f == 100; }));
        std::vector<int> between;
        for (int f : figures)
            if (f > 0 && f < 100 && std::find(between.begin(), between.end(), f) == between.end()) between.push_back(f);
        EXPECT_GE(between.size(), 5u) << ::testing::PrintToString(trail.texts);
        EXPECT_TRUE(!between.empty() && between.back() >= 50) << ::testing::PrintToString(trail.texts);
        EXPECT_TRUE(trail.stopHidden.empty()) << ::testing::PrintToString(trail.stopHidden);
        printer.SetReadRate(0);
        WaitQuiet(printer);
        const std::string expected = c.mode == 1 ? ExpectedFirmwareStream(file, false) : file;
        EXPECT_TRUE(printer.ReceivedPerConnection().back() == expected);
    }
}

}  // namespace
