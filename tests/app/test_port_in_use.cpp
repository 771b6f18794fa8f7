// The port dialog opens on the connection in use: its interface chosen, its fields set and its
// row marked in the printer list, with the keyboard in that list. Return then keeps the
// connection (a network printer, a serial port at its baud rate, the second of two USB printers)
// where it used to fall back to the first USB printer; the arrow keys move in the list at once.
#include "app/support_mainwindow.h"
#include "common/support_fakesys.h"
#include "common/support_link.h"
#include "common/support_qtapp.h"
#include "link/LinkState.h"
#include "services/AccessKeys.h"
#include "services/LinkHooks.h"
#include "shell/FrmMain.h"
#include "shell/FrmPortSetting.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_port_in_use");

// Sends a key to the widget that has the focus, as the keyboard does.
void Press(int key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
    QApplication::processEvents();
}

size_t Queries(const sim::Printer& printer)
{
    const auto lines = printer.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), "~B"));
}

// What the dialog showed when it came up, before any key.
struct Opened {
    bool shown = false;
    bool focusInList = false;
    std::string checked;      // the interface chosen
    std::string selectedRow;  // the name, port or address of the marked row; empty: none
};

class PortInUse : public MainWindowTest {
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
        for (sim::Printer* p : {&usb1, &usb2, &serial, &network}) p->SetIdentity({false, "PX-4", "G1.001"});
        fake.AddUsbPrinter(0, usb1.OpenPty(), FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S1");
        fake.AddUsbPrinter(1, usb2.OpenPty(), FakeSystem::PrinterDeviceId("PX-4"), "PX-4", "S2");
        fake.AddSerialPort("ttyS0", serial.OpenPty(), "serial8250", "4");
        netPort = network.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(netPort, 0);
        Make(ProgramKind::Medrix);
        window->StartPrinterWork();
    }

    std::vector<std::pair<std::string, std::string>> Models() const override { return {{"PX-4", "300"}}; }

    int ExecDialog(QDialog* dialog) override
    {
        if (auto* f = dynamic_cast<TPortSettingForm*>(dialog)) {
            if (user) user(f);
        }
        return dialog->result();
    }

    // Port > the user's part.
    void Port(std::function<void(TPortSettingForm*)> part)
    {
        user = std::move(part);
        window->mi_PortClick();
        user = nullptr;
    }

    // Port > shown as the user sees it > Return.
    Opened PortThenReturn()
    {
        Opened o;
        Port([&o](TPortSettingForm* f) {
            f->show();
            f->activateWindow();
            QApplication::processEvents();
            o.shown = QApplication::activeWindow() == f;
            o.focusInList = QApplication::focusWidget() == f->Grid_Printer;
            for (QRadioButton* b : {f->RBtn_USB, f->RBtn_COM, f->RBtn_LPT, f->RBtn_Driver, f->RBtn_NET}) {
                if (b->isChecked()) o.checked = S(accesskeys::PlainCaption(b->text()));
            }
            const int row = f->GridSelectedRow();
            if (row > 0) o.selectedRow = f->GridCell(row, 1) == "Network" ? f->GridCell(row, 5) : f->GridCell(row, 4);
            Press(Qt::Key_Return);
            EXPECT_EQ(f->result(), QDialog::Accepted) << "Return did not choose OK";
        });
        return o;
    }

    sim::Printer usb1, usb2, serial, network;
    uint16_t netPort = 0;
    std::function<void(TPortSettingForm*)> user;
};

TEST_F(PortInUse, ReturnKeepsTheConnectionOfEachInterface)
{
    struct Case {
        const char* name;
        std::function<void(TPortSettingForm*)> choose;  // the user's first choice, then OK
        const char* interface;
        std::vector<std::string> panels;
        sim::Printer* printer;
        std::string row;  // the grid row marked when the dialog opens again
        size_t asks;      // identify queries the printer gets from the dialog's search and its OK
    };
    const std::string net = "127.0.0.1 : " + std::to_string(netPort);
    const Case cases[] = {
        {"network",
         [this](TPortSettingForm* f) {
             f->RBtn_NET->setChecked(true);
             f->Ed_IP->setText(QStringLiteral("127.0.0.1"));
             f->SpinEd_NetPort->setValue(netPort);
             f->Btn_OK->click();
         },
         "Network", {"Connected", "    Network", "    " + net, "    PX-4 G1.001"}, &network, "", 1},
        {"serial port at 19200 baud",
         [](TPortSettingForm* f) {
             f->RBtn_COM->setChecked(true);
             f->Cbo_COM->setCurrentIndex(f->Cbo_COM->findText(QStringLiteral("COM1")));
             f->Cbo_BaudRate->setCurrentIndex(f->Cbo_BaudRate->findText(QStringLiteral("19200")));
             f->Btn_OK->click();
         },
         "COM", {"Connected", "    COM", "    COM1 : 19200", "    PX-4 G1.001"}, &serial, "", 1},
        {"second USB printer",
         [](TPortSettingForm* f) {
             f->RBtn_USB->setChecked(true);
             f->Cbo_USB->setCurrentIndex(f->Cbo_USB->findText(QStringLiteral("PX-4#S2")));
             f->Btn_OK->click();
         },
         "USB", {"Connected", "    USB002", "    PX-4#S2", "    PX-4 G1.001"}, &usb2, "PX-4#S2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port(c.choose);
        const std::vector<std::string> connected = Panels();
        ASSERT_EQ(connected, c.panels);
        const RememberedConnection chosen = GetRememberedConnection();
        const size_t asked = Queries(*c.printer);

        const Opened o = PortThenReturn();
        ASSERT_TRUE(o.shown);
        EXPECT_EQ(o.checked, c.interface) << "the dialog opened on another interface";
        EXPECT_EQ(o.selectedRow, c.row) << "the list marks another printer";
        EXPECT_TRUE(o.focusInList) << "the focus is not in the printer list";
        const RememberedConnection kept = GetRememberedConnection();
        EXPECT_EQ(kept.Kind, chosen.Kind);
        EXPECT_EQ(kept.Name, chosen.Name);
        EXPECT_EQ(kept.IpAddress, chosen.IpAddress);
        EXPECT_EQ(kept.NetPort, chosen.NetPort);
        EXPECT_EQ(kept.BaudRate, chosen.BaudRate);
        EXPECT_EQ(Panels(), connected) << "Return dropped the connection";
        EXPECT_EQ(Queries(*c.printer), asked + c.asks) << "OK asks the printer in use again";
    }
}

TEST_F(PortInUse, TheKeyboardStartsInThePrinterListAndItsArrowsChooseARow)
{
    // The start-up probe chose the first USB printer; the dialog lists both.
    QWidget* focus = nullptr;
    QWidget* grid = nullptr;
    std::string afterDown;
    Port([&](TPortSettingForm* f) {
        f->show();
        f->activateWindow();
        QApplication::processEvents();
        grid = f->Grid_Printer;
        focus = QApplication::focusWidget();
        EXPECT_EQ(f->GridCell(f->GridSelectedRow(), 4), "PX-4#S1");
        Press(Qt::Key_Down);
        afterDown = f->GridCell(f->GridSelectedRow(), 4);
        Press(Qt::Key_Return);
    });
    EXPECT_EQ(focus, grid) << "the dialog opened with the focus outside its printer list";
    EXPECT_EQ(afterDown, "PX-4#S2") << "the arrow key did not move in the list";
    // Return on the row the arrow reached takes it.
    EXPECT_EQ(GetRememberedConnection().Name, "PX-4#S2");
    EXPECT_EQ(Panels()[2], "    PX-4#S2");

    // On a network connection the list marks no printer; the first arrow key marks the first.
    RememberNetworkPort(netPort);
    std::string marked = "unset", first;
    Port([&](TPortSettingForm* f) {
        f->show();
        f->activateWindow();
        QApplication::processEvents();
        marked = std::to_string(f->GridSelectedRow());
        Press(Qt::Key_Down);
        first = f->GridCell(f->GridSelectedRow(), 4);
        f->reject();
    });
    EXPECT_EQ(marked, "0");
    EXPECT_EQ(first, "PX-4#S1");
    EXPECT_EQ(GetRememberedConnection().Kind, 3) << "Cancel keeps the connection";
}

}  // namespace
