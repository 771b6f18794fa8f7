// Get and Set of the interface settings against the simulated printer, over TCP on 127.0.0.1 and
// over a pseudo-terminal standing for a serial port.
#include "support_config.h"

#include "common/support_link.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/SettingsRecord.h"
#include "tools/replies/ConfigReplies.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using IoRefusal = PageTest;

// Each TEST_P of this fixture runs twice, once per link: INSTANTIATE_TEST_SUITE_P gives it the
// parameter false (suite Tcp) and true (suite SerialPty), and GetParam() also picks the first cut
// seed in the slow-printer test.
class IoExchange : public BothLinksPageTest {
protected:
    void SetUp() override
    {
        BothLinksPageTest::SetUp();
        // The network and wireless queries take each reply from a single read. Silences run at the
        // steady clock's pace: a reply has its whole wait to begin, however busy the machine.
        UpdateLinkSettings([](LinkSettings& s) {
            // Set after BothLinksPageTest::SetUp has run, so these values replace whatever the
            // base fixture wrote into the link settings.
            s.tcpReceiveTimeoutMs = kSingleReadWaitMs;
            s.clockMs = nullptr;
        });
    }
    // Makes the sheet visible and current; Get and Set on the interface page act on the current IO
    // tab, so every exchange here is preceded by Show.
    void Show(QWidget* tab)
    {
        page->SetTabSheetVisible(tab, true);
        page->PageCtrl_IO->setCurrentWidget(tab);
    }
    // The bytes received since the recording was cleared, once they are all there.
    std::string Sent(const std::string& expected) { return ReceivedBytes(expected.size()); }
};

// Three replies go through one Get button in turn on the same combo boxes, so a line that changes
// nothing is checked against what the case before it left.
TEST_P(IoExchange, SerialLineGet)
{
    Connect();
    Show(page->Tab_Com);
    // Indices the four boxes should show. In the first case, "57,E,7,2" gives baud index 4, parity
    // 2, data bits 1 and stop bits 1; other tests show these as "57600", "Even", "7" and "2".
    struct Case {
        std::string reply;
        int baud, parity, dataBits, stopBits;
    } cases[] = {
        {"\r\nRL4 G1.001\r\nSerial port: 57,E,7,2\r\nCode Page: 850\r\n", 4, 2, 1, 1},
        {"\r\nSerial port: 12,X,9,3\r\n", 1, 0, 0, 0},
        {"\r\nSerial port:48,N,8,1\r\n", 1, 0, 0, 0},
    };
    // Each click is a whole Get: it opens the port, sends the query, applies the reply and closes
    // the port (checked at 234).
    for (const Case& c : cases) {
        printer.SetReply("^XGET,CONFIG", c.reply);
        page->Btn_Get_IO->click();
        EXPECT_EQ(page->Cbo_Baudrate->currentIndex(), c.baud) << c.reply;
        EXPECT_EQ(page->Cbo_Parity->currentIndex(), c.parity) << c.reply;
        EXPECT_EQ(page->Cbo_DataBits->currentIndex(), c.dataBits) << c.reply;
        EXPECT_EQ(page->Cbo_StopBits->currentIndex(), c.stopBits) << c.reply;
    }
    EXPECT_TRUE(messages.empty());
    // The host menu, which Get turns off while it is busy, must be back on after the last Get.
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_FALSE(page->Printer().IsOpen());
}

// The page is never Shown here, so the Get runs on the IO tab the page starts with.
TEST_F(IoRefusal, SerialLineGetWithoutTheLineChangesNothing)
{
    ConnectTcp();
    page->Cbo_Baudrate->setCurrentIndex(3);
    printer.SetReply("^XGET,CONFIG", "\r\nno serial line here\r\n");
    page->Btn_Get_IOClick();
    // Baud index 3 was set by hand before the Get; a listing without the serial line must leave
    // it.
    EXPECT_EQ(page->Cbo_Baudrate->currentIndex(), 3);
    // A fresh page's parity box has no selection, and a Get that finds no serial line does not
    // give it one.
    EXPECT_EQ(page->Cbo_Parity->currentIndex(), -1);
}

// The first Get uses the simulator's default replies; the later ones override single queries, so
// each block checks only what its replies change.
TEST_P(IoExchange, EthernetGet)
{
    Connect();
    Show(page->Tab_Net);
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->Ed_Alias->text(), "RaLVO");
    EXPECT_TRUE(page->RBtn_DHCP->isChecked());
    EXPECT_EQ(page->Ed_IP->text(), "192.168.1.20");
    EXPECT_EQ(page->Ed_SubMask->text(), "255.255.255.0");
    EXPECT_EQ(page->Ed_Gateway->text(), "192.168.1.1");
    EXPECT_EQ(page->SpinEd_NetPort->value(), 9100);

    // Seventeen or more characters are refused by Set (see
    // InvalidFieldsAreRefusedWithNothingSent), but a read alias is shown whole.
    printer.SetReply("^XSET,ALIAS", "A much longer alias than sixteen\r\n");
    // The first field picks the radio button: "P" checks RBtn_StaticIP and "D" checks RBtn_DHCP,
    // the same letters that Set sends as ^NSP and ^NSD.
    printer.SetReply("^NS", "P,10.0.0.2,255.0.0.0,10.0.0.1,,,,,600\r\n");
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->Ed_Alias->text(), "A much longer alias than sixteen") << "a read value is never cut";
    EXPECT_TRUE(page->RBtn_StaticIP->isChecked());
    EXPECT_FALSE(page->RBtn_DHCP->isChecked());
    EXPECT_EQ(page->Ed_IP->text(), "10.0.0.2");
    EXPECT_EQ(page->SpinEd_NetPort->value(), 600);

    // A port field that is no integer changes nothing; a silent address query changes nothing
    // and is reported.
    printer.SetReply("^NS", "D,1.2.3.4,255.0.0.0,1.2.3.1,,,,,6x0\r\n");
    // The port field "6x0" is not an integer, so the spin box keeps 600 while the address in the
    // same reply is applied: fields are taken one by one.
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->SpinEd_NetPort->value(), 600);
    EXPECT_EQ(page->Ed_IP->text(), "1.2.3.4");
    // With ^NS unanswered, the alias reply "\r\n" is still applied as an empty alias, the address
    // fields keep their values, and one incomplete-reply message is shown.
    printer.RemoveReply("^NS");
    printer.SetReply("^XSET,ALIAS", "\r\n");
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->Ed_Alias->text(), "");
    EXPECT_EQ(page->Ed_IP->text(), "1.2.3.4");
    EXPECT_EQ(messages, std::vector<std::string>{"Get : the reply stopped before it was complete"});
}

// The four key replies have lengths 5, 10, 13 and 7; the page derives each key's size and type
// from its length.
TEST_P(IoExchange, WifiGet)
{
    Connect();
    Show(page->Tab_WiFi);
    printer.SetReply("^NW,WGETWEPK,1", "abcde\r\n");
    printer.SetReply("^NW,WGETWEPK,2", "0123456789\r\n");
    printer.SetReply("^NW,WGETWEPK,3", "abcdefghijklm\r\n");
    printer.SetReply("^NW,WGETWEPK,4", "1234567\r\n");
    // A default-key reply of "2" selects the box item "3".
    printer.SetReply("^NW,WGETWEPDK", "2\r\n");
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->Cbo_Security->count(), 4);
    EXPECT_EQ(page->Cbo_Security->currentText(), "WPA2-PSK");
    EXPECT_EQ(page->Cbo_ModuleActive->currentText(), "Enable");
    EXPECT_EQ(page->Cbo_CountryCode->currentText(), "USA (FCC)");
    EXPECT_EQ(page->Ed_SSID->text(), "RalvoNet");
    EXPECT_EQ(page->Cbo_Authentication->currentIndex(), 0);
    EXPECT_EQ(page->Cbo_DefaultKey->currentText(), "3");
    // Expected size and type per key: 5 characters give 40 Bits ASCII, 10 give 40 Bits HEX, 13
    // give 104 Bits ASCII, and 7 match no size, giving Disable with HEX.
    const std::pair<const char*, const char*> formats[] = {
        {"40 Bits", "ASCII"}, {"40 Bits", "HEX"}, {"104 Bits", "ASCII"}, {"Disable", "HEX"}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(page->Cbo_KeySize[k]->currentText(), formats[k].first) << k;
        EXPECT_EQ(page->Cbo_KeyType[k]->currentText(), formats[k].second) << k;
    }
    EXPECT_EQ(page->Ed_WepKey[3]->text(), "1234567");
    EXPECT_EQ(page->Cbo_PskEncryption->currentText(), "AES");
    EXPECT_EQ(page->Ed_PSK->text(), "RalvoPass1");
    // The module version is asked first, because it decides which security items are offered;
    // thirteen query lines make up one Wi-Fi Get.
    EXPECT_EQ(printer.Lines().front(), "^NW,WVERSION");
    EXPECT_EQ(printer.Lines().size(), 13u);

    // An AXM module offers three items, so code 4 shows none; non-integers change nothing.
    printer.SetReply("^NW,WVERSION", "AXM 1.0\r\n");
    // "1.5" and "1e0" are not integers, so the module and country boxes keep the Enable and USA
    // (FCC) that the first Get set.
    printer.SetReply("^NW,WGETMAE", "1.5\r\n");
    printer.SetReply("^NW,WGETCYC", "1e0\r\n");
    // An SSID reply split over two lines is joined with no line end between the pieces, giving
    // "GuestNet".
    printer.SetReply("^NW,WGETSSID", "Guest\r\nNet\r\n");
    page->Btn_Get_IOClick();
    // With the AXM version the list is rebuilt with three items, so the default security code 4
    // finds no item and the box ends with no selection.
    EXPECT_EQ(page->Cbo_Security->count(), 3);
    EXPECT_EQ(page->Cbo_Security->currentIndex(), -1);
    EXPECT_EQ(page->Cbo_ModuleActive->currentText(), "Enable");
    EXPECT_EQ(page->Cbo_CountryCode->currentText(), "USA (FCC)");
    EXPECT_EQ(page->Ed_SSID->text(), "GuestNet");
    EXPECT_TRUE(messages.empty()) << "no exception box";
    EXPECT_FALSE(page->Printer().IsOpen());
}

TEST_P(IoExchange, PortActiveGetAndBluetooth)
{
    Connect();
    Show(page->Tab_PortActive);
    // CurrentSettings is reset so the checks below show that the Get writes the port states into
    // it as well as into the boxes.
    CurrentSettings = stDataInfo();
    // The row "1 0 1 1 0" is read against the headings L S E U B: LPT on, COM off, Ethernet on,
    // USB on, Bluetooth off.
    printer.SetReply("^XGET,CONFIG", "\r\nPORT State L S E U B\r\n1 0 1 1 0\r\nCode Page: 850\r\n");
    page->Btn_Get_IOClick();
    EXPECT_EQ(page->Cbo_LPT->currentText(), "ON");
    EXPECT_EQ(page->Cbo_COM->currentText(), "OFF");
    EXPECT_EQ(page->Cbo_USB->currentText(), "ON");
    EXPECT_EQ(page->Cbo_Bluetooth->currentText(), "OFF");
    EXPECT_EQ(CurrentSettings.PrinterIO.PortActive_LPT, 1);
    EXPECT_EQ(CurrentSettings.PrinterIO.PortActive_Ethernet, 1);
    EXPECT_EQ(CurrentSettings.PrinterIO.PortActive_Bluetooth, 0);

    // Bluetooth: nothing is exchanged.
    const size_t before = printer.Received().size();
    // The Bluetooth tab has no query; comparing the received size shows that its Get sends
    // nothing.
    Show(page->Tab_BT);
    page->Btn_Get_IOClick();
    EXPECT_EQ(printer.Received().size(), before);
}

// The cases run in order on one page, so later cases keep earlier values: the static-address case
// sends the alias and addresses that the DHCP case typed.
TEST_P(IoExchange, SetSendsTheActiveTabsText)
{
    Connect();
    TTavsetFrame& p = *page;
    struct Case {
        const char* name;
        QWidget* tab;
        std::function<void()> prepare;
        std::string expected;
    } cases[] = {
        {"serial", p.Tab_Com,
         [&p] {
             // Serial indices as in SerialLineGet: parity 2 sends E, data bits 1 sends 7, stop
             // bits 1 sends 2.
             p.Cbo_Baudrate->setCurrentIndex(5);
             p.Cbo_Parity->setCurrentIndex(2);
             p.Cbo_DataBits->setCurrentIndex(1);
             p.Cbo_StopBits->setCurrentIndex(1);
         },
         "\r\n^Y11,E,7,2\r\n\r\n"},
        {"ethernet, DHCP", p.Tab_Net,
         [&p] {
             // The leading space is kept in the sent alias line.
             p.Ed_Alias->setText(QStringLiteral(" Shop"));
             p.Ed_IP->setText(QStringLiteral("192.168.1.20"));
             p.Ed_SubMask->setText(QStringLiteral("255.255.255.0"));
             p.Ed_Gateway->setText(QStringLiteral("192.168.1.1"));
             p.SpinEd_NetPort->setValue(9100);
             p.RBtn_DHCP->setChecked(true);
         },
         "\r\n^XSET,ALIAS, Shop\r\n^NSD,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n\r\n"},
        {"ethernet, static", p.Tab_Net, [&p] { p.RBtn_StaticIP->setChecked(true); },
         "\r\n^XSET,ALIAS, Shop\r\n^NSP,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n\r\n"},
        {"wifi", p.Tab_WiFi,
         [&p] {
             // Index to code: module 1 and country 1 send 1, security 2 sends 3, authentication 1
             // sends 1, default key 0 sends 1, and PSK encryption 0 sends 0.
             p.Cbo_ModuleActive->setCurrentIndex(1);
             p.Cbo_CountryCode->setCurrentIndex(1);
             p.Ed_SSID->setText(QStringLiteral("My Net"));
             p.Cbo_Security->setCurrentIndex(2);
             p.Cbo_Authentication->setCurrentIndex(1);
             p.Cbo_DefaultKey->setCurrentIndex(0);
             // Only key 1 has text; keys 2 to 4 are still sent, with empty values.
             p.Ed_WepKey[0]->setText(QStringLiteral("abcde"));
             p.Cbo_PskEncryption->setCurrentIndex(0);
             p.Ed_PSK->setText(QStringLiteral("12345678"));
         },
         "\r\n^NW,WREBOOTB4SETTING\r\n\r\n"
         "\r\n^NW,WSETMAE,1\r\n^NW,WSETCYC,1\r\n^NW,WSETSSID,My Net\r\n^NW,WSETSY,3\r\n^NW,WSETWEPAUTH,1\r\n"
         "^NW,WSETWEPDK,1\r\n^NW,WSETWEPK,1,abcde\r\n^NW,WSETWEPK,2,\r\n^NW,WSETWEPK,3,\r\n^NW,WSETWEPK,4,\r\n"
         "^NW,WSETPSKEM,0\r\n^NW,WSETPSKY,12345678\r\n\r\n"
         "\r\n^NW,WPARSESUSPEND,2000\r\n~Z\r\n\r\n"},
        {"port activity", p.Tab_PortActive,
         [&p] {
             // Every box is set to index 1 first, then COM goes back to 0, so the line sends the
             // states in the order LPT, COM, Ethernet, USB, Bluetooth: 1,0,1,1,1.
             for (QComboBox* c : {p.Cbo_LPT, p.Cbo_COM, p.Cbo_Ethernet, p.Cbo_USB, p.Cbo_Bluetooth})
                 c->setCurrentIndex(1);
             p.Cbo_COM->setCurrentIndex(0);
         },
         "\r\n^XSET,PORTACTIVE,1,0,1,1,1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Show(c.tab);
        c.prepare();
        messages.clear();
        // The recording is cleared before each Set, so Sent compares only the bytes of this case.
        printer.ClearReceived();
        p.Btn_Set_IO->click();
        // Sent waits until as many bytes as expected have arrived, so a missing or extra byte
        // shows up as a different text, not as a hang.
        EXPECT_EQ(Sent(c.expected), c.expected) << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{"Finished!"}) << c.name;
    }
    EXPECT_FALSE(p.IsBusy());
    EXPECT_TRUE(host.menuEnabled);
    // Five Sets with two menu calls each make ten.
    EXPECT_EQ(host.menuCalls.size(), 2 * 5u) << "each Set held the page busy";
}

// On a fresh page, only the text fields and the default-key list are filled in; the combo boxes
// without a choice send no line.
TEST_P(IoExchange, WifiLengthMessagesDropOnlyTheirItems)
{
    Connect();
    Show(page->Tab_WiFi);
    page->Ed_SSID->setText(QStringLiteral("Net"));
    // A six-character key fits none of the lengths 0, 5, 10, 13 or 26, so its line is dropped; the
    // message names it by its label text, "Key Two".
    page->Ed_WepKey[1]->setText(QStringLiteral("123456"));
    // Seven characters is under the PSK minimum of 8, so no PSK line is sent, yet the Set still
    // goes on and reports Finished!.
    page->Ed_PSK->setText(QStringLiteral("1234567"));
    page->Lbl_WepKey[1]->setText(QStringLiteral("Key Two"));
    page->Btn_Set_IOClick();
    const std::string expected =
        "\r\n^NW,WREBOOTB4SETTING\r\n\r\n"
        "^NW,WSETSSID,Net\r\n^NW,WSETWEPK,1,\r\n^NW,WSETWEPK,3,\r\n^NW,WSETWEPK,4,\r\n\r\n"
        "\r\n^NW,WPARSESUSPEND,2000\r\n~Z\r\n\r\n";
    EXPECT_EQ(Sent(expected), expected) << "no PSK encryption item without a choice";
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "[Key Two] Data Length is Invalid. \r\n(Acceptable data length are 0, 5, 10, 13, 26)",
                  "[Pre-Share Key] Data Length is Invalid. \r\n(Acceptable data length range is 8 ~ 63",
                  "Finished!"}));
}

// What the controls of each Get tab show, as one text; and values that no reply gives, so a Get
// that applied nothing cannot pass for one that applied the whole replies.
std::string Shown(const TTavsetFrame& p, const QWidget* tab)
{
    // Builds one comparable text for a tab, so a single EXPECT_EQ covers all of the tab's fields.
    std::string s;
    // Records both the selection and the item count, so a list that was cleared or rebuilt also
    // changes the text.
    auto index = [&s](const QComboBox* c) {
        s += std::to_string(c->currentIndex()) + "/" + std::to_string(c->count()) + " ";
    };
    auto text = [&s](const QLineEdit* e) { s += "[" + e->text().toStdString() + "] "; };
    // Any tab other than the serial or Ethernet tab is read as the Wi-Fi tab.
    if (tab == p.Tab_Com) {
        for (const QComboBox* c : {p.Cbo_Baudrate, p.Cbo_Parity, p.Cbo_DataBits, p.Cbo_StopBits}) index(c);
    } else if (tab == p.Tab_Net) {
        for (const QLineEdit* e : {p.Ed_Alias, p.Ed_IP, p.Ed_SubMask, p.Ed_Gateway}) text(e);
        s += p.RBtn_DHCP->isChecked() ? "DHCP " : "static ";
        s += std::to_string(p.SpinEd_NetPort->value());
    } else {
        for (const QComboBox* c : {p.Cbo_Security, p.Cbo_ModuleActive, p.Cbo_CountryCode, p.Cbo_Authentication,
                                   p.Cbo_DefaultKey, p.Cbo_PskEncryption})
            index(c);
        for (size_t k = 0; k < 4; ++k) {
            index(p.Cbo_KeySize[k]);
            index(p.Cbo_KeyType[k]);
            text(p.Ed_WepKey[k]);
        }
        text(p.Ed_SSID);
        text(p.Ed_PSK);
    }
    return s;
}

// Puts values on every Get tab that no reply gives: the last item of each list, no selection for
// the key boxes, "other" in the texts, static addressing and port 4321.
void ShowOther(TTavsetFrame& p)
{
    for (QComboBox* c : {p.Cbo_Baudrate, p.Cbo_Parity, p.Cbo_DataBits, p.Cbo_StopBits, p.Cbo_ModuleActive,
                         p.Cbo_CountryCode, p.Cbo_Authentication, p.Cbo_DefaultKey, p.Cbo_PskEncryption})
        c->setCurrentIndex(c->count() - 1);
    // Emptying the security list means a Get must refill it before any selection can match the
    // whole-reply text.
    p.Cbo_Security->clear();
    for (size_t k = 0; k < 4; ++k) {
        p.Cbo_KeySize[k]->setCurrentIndex(-1);
        p.Cbo_KeyType[k]->setCurrentIndex(-1);
        p.Ed_WepKey[k]->setText(QStringLiteral("other"));
    }
    for (TLimitEdit* e : {p.Ed_Alias, p.Ed_IP, p.Ed_SubMask, p.Ed_Gateway, p.Ed_SSID, p.Ed_PSK})
        e->setText(QStringLiteral("other"));
    p.RBtn_StaticIP->setChecked(true);
    p.SpinEd_NetPort->setValue(4321);
}

// Replies cut as a slow printer sends them (2 to 12 pieces, pauses of up to 40 ms): every Get
// applies what the whole replies say, on each tab, and leaves nothing of a reply on the port for
// the next Get to take.
TEST_P(IoExchange, GetAppliesWholeRepliesCutAsASlowPrinterSendsThem)
{
    // Besides the simulator's defaults, these replies put a serial line, a port row, two WEP keys
    // and an SSID into the replies to be cut.
    Connect();
    printer.SetReply("^XGET,CONFIG", "\r\nRL4 G1.001\r\nSerial port: 57,E,7,2\r\nPORT State L S E U B\r\n1 1 1 1 0\r\n"
                                     "Code Page: 850\r\n");
    printer.SetReply("^NW,WGETWEPK,1", "abcde\r\n");
    printer.SetReply("^NW,WGETWEPK,3", "0123456789ABC\r\n");
    printer.SetReply("^NW,WGETSSID", "Ralvo Net 5\r\n");
    struct Tab {
        const char* name;
        QWidget* tab;
        // Number of cut seeds tried on this tab.
        uint64_t seeds;
        std::function<void()> checkWhole;   // a few of the values the uncut replies give
    };
    TTavsetFrame& p = *page;
    const Tab tabs[] = {
        {"serial line", p.Tab_Com, 4,
         [&p] {
             EXPECT_EQ(p.Cbo_Baudrate->currentText(), "57600");
             EXPECT_EQ(p.Cbo_StopBits->currentText(), "2");
         }},
        {"Ethernet", p.Tab_Net, 3,
         [&p] {
             EXPECT_EQ(p.Ed_Alias->text(), "RaLVO");
             EXPECT_EQ(p.Ed_Gateway->text(), "192.168.1.1");
         }},
        {"Wi-Fi", p.Tab_WiFi, 1,
         [&p] {
             EXPECT_EQ(p.Ed_SSID->text(), "Ralvo Net 5");
             EXPECT_EQ(p.Ed_WepKey[2]->text(), "0123456789ABC");
             EXPECT_EQ(p.Ed_PSK->text(), "RalvoPass1");
         }},
    };
    // Each link is cut by seeds of its own.
    const uint64_t firstSeed = GetParam() ? 100 : 1;
    for (const Tab& t : tabs) {
        SCOPED_TRACE(t.name);
        Show(t.tab);
        // An uncut Get comes first; its shown text is the reference each cut Get must reach.
        printer.SetReplyCuts(sim::ReplyCuts{});
        // ShowOther is applied before the reference Get too, so both start from the same values.
        ShowOther(*page);
        page->Btn_Get_IOClick();
        const std::string whole = Shown(*page, t.tab);
        t.checkWhole();
        EXPECT_TRUE(messages.empty()) << messages.front();
        // On TCP the seeds start at 1 and on the pseudo-terminal at 100, so the two links see
        // different cuts.
        for (uint64_t seed = firstSeed; seed < firstSeed + t.seeds; ++seed) {
            printer.SetReplyCuts(sim::ReplyCuts::Slow(seed));
            ShowOther(*page);
            // The reset must really differ from the reference; otherwise a Get that applied
            // nothing would pass.
            ASSERT_NE(Shown(*page, t.tab), whole);
            page->Btn_Get_IOClick();
            EXPECT_EQ(Shown(*page, t.tab), whole) << "seed " << seed;
            EXPECT_TRUE(messages.empty()) << "seed " << seed << ": " << messages.front();
            // Cleared after every seed, so each seed's messages are checked only against its own
            // Get.
            messages.clear();
        }
    }
}

// A reply whose last line the printer's silence ends, without a line end, is applied as it came,
// with no message, and the queries after it still go.
TEST_P(IoExchange, AReplyWhoseLastLineHasNoLineEndIsApplied)
{
    Connect();
    struct Case {
        const char* name;
        QWidget* tab;
        const char* line;   // the query whose reply is changed
        std::string reply;
        std::function<void()> check;
    };
    TTavsetFrame& p = *page;
    const Case cases[] = {
        {"listing that ends inside the serial line", p.Tab_Com, "^XGET,CONFIG",
         "\r\nRL4 G1.001\r\nSerial port: 57,E",
         [&p] {
             EXPECT_EQ(p.Cbo_Baudrate->currentText(), "57600");
             EXPECT_EQ(p.Cbo_Parity->currentText(), "Even");
             EXPECT_EQ(p.Cbo_DataBits->currentText(), "7") << "a field the line does not have stays";
         }},
        {"address line", p.Tab_Net, "^NS", "P,10.0.0.9,255.0.0.0,10.0.0.1,,,,,600",
         [&p] {
             EXPECT_EQ(p.Ed_IP->text(), "10.0.0.9");
             EXPECT_EQ(p.SpinEd_NetPort->value(), 600);
             // The alias comes from a different query, so its reply is applied alongside the
             // unterminated address line.
             EXPECT_EQ(p.Ed_Alias->text(), "RaLVO");
         }},
        {"alias", p.Tab_Net, "^XSET,ALIAS", "Shop",
         [&p] {
             EXPECT_EQ(p.Ed_Alias->text(), "Shop");
             EXPECT_EQ(p.Ed_IP->text(), "192.168.1.20");
         }},
        {"SSID", p.Tab_WiFi, "^NW,WGETSSID", "Ralvo",
         [&p] {
             EXPECT_EQ(p.Ed_SSID->text(), "Ralvo");
             EXPECT_EQ(p.Cbo_Security->currentText(), "WPA2-PSK");
             EXPECT_EQ(p.Ed_PSK->text(), "RalvoPass1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default replies are restored for every case, so a reply changed for one case does
        // not carry into the next.
        sim::AddConfigReplies(printer);
        printer.SetReply(c.line, c.reply);
        Show(c.tab);
        // After ShowOther, a field that shows a reply's value was set by this Get.
        ShowOther(p);
        messages.clear();
        p.Btn_Get_IOClick();
        EXPECT_TRUE(messages.empty()) << messages.front();
        c.check();
        EXPECT_FALSE(p.Printer().IsOpen());
    }
}

// A reply that stops short (before the line the Get needs, or no reply at all) is not applied and
// says so; a Wi-Fi Get asks nothing after it.
TEST_P(IoExchange, AReplyThatStopsShortIsNotAppliedAndIsReported)
{
    // The cases share one page and printer; each restores the default replies and then changes or
    // removes one query.
    Connect();
    const std::string stopped = "Get : the reply stopped before it was complete";
    struct Case {
        const char* name;
        QWidget* tab;
        const char* line;        // the query whose reply is changed
        // std::nullopt makes the case remove the query's reply, so the printer stays silent for
        // it.
        std::optional<std::string> reply;   // none: no reply at all
        std::string message;
        std::function<void()> check;
        const char* notAsked;    // a query that must not follow; null: none
    };
    TTavsetFrame& p = *page;
    const Case cases[] = {
        {"listing stops before the serial line", p.Tab_Com, "^XGET,CONFIG", std::string("\r\nRL4 G1.001\r\nSerial po"),
         stopped, [&p] { EXPECT_EQ(p.Cbo_Baudrate->currentText(), "115200"); }, nullptr},
        {"no address reply", p.Tab_Net, "^NS", std::nullopt, stopped,
         [&p] {
             EXPECT_EQ(p.Ed_IP->text(), "other");
             // The alias reply was complete and is applied even though the address query got no
             // answer.
             EXPECT_EQ(p.Ed_Alias->text(), "RaLVO");
         },
         nullptr},
        {"SSID not answered", p.Tab_WiFi, "^NW,WGETSSID", std::nullopt, stopped,
         [&p] {
             // The country code, asked before the SSID, is applied; the SSID and PSK keep "other"
             // because nothing after the SSID is asked.
             EXPECT_EQ(p.Cbo_CountryCode->currentText(), "USA (FCC)");
             EXPECT_EQ(p.Ed_SSID->text(), "other");
             EXPECT_EQ(p.Ed_PSK->text(), "other");
         },
         "^NW,WGETSY"},
        {"no module version", p.Tab_WiFi, "^NW,WVERSION", std::nullopt, "Get : the printer did not answer",
         [&p] { EXPECT_EQ(p.Ed_SSID->text(), "other"); }, "^NW,WGETMAE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::AddConfigReplies(printer);
        if (c.reply) {
            printer.SetReply(c.line, *c.reply);
        } else {
            printer.RemoveReply(c.line);
        }
        Show(c.tab);
        ShowOther(p);
        messages.clear();
        // Cleared so that the notAsked count sees only the lines of this Get.
        printer.ClearReceived();
        p.Btn_Get_IOClick();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        c.check();
        if (c.notAsked) {
            const std::vector<std::string> lines = printer.Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), c.notAsked), 0) << c.notAsked << " was asked";
        }
        EXPECT_FALSE(p.Printer().IsOpen());
    }
    messages.clear();
}

// Every Wi-Fi reply with its line end split between reads (its LF 150 ms after its CR), from a
// printer that answers each query 100 ms after it: each field takes its own reply, and no LF that
// comes late is taken as the next query's empty answer.
TEST_P(IoExchange, WifiRepliesWithTheirLineEndSplitKeepTheirOwnFields)
{
    // The reference is taken with whole replies, then the same Get is repeated with each reply's
    // LF 150 ms behind its CR and every reply 100 ms late.
    Connect();
    Show(page->Tab_WiFi);
    printer.SetReply("^NW,WGETWEPK,1", "abcde\r\n");
    printer.SetReply("^NW,WGETWEPDK", "2\r\n");
    ShowOther(*page);
    page->Btn_Get_IOClick();
    const std::string whole = Shown(*page, page->Tab_WiFi);
    ASSERT_TRUE(messages.empty());
    sim::ReplyCuts cuts;
    cuts.after = {"\r"};
    cuts.pauseMs = 150;
    printer.SetReplyCuts(cuts);
    printer.SetReplyDelayMs(100);
    ShowOther(*page);
    page->Btn_Get_IOClick();
    // Cuts and delay are reset right after the Get, so the checks and later tests get prompt,
    // uncut replies.
    printer.SetReplyCuts(sim::ReplyCuts{});
    printer.SetReplyDelayMs(0);
    EXPECT_EQ(Shown(*page, page->Tab_WiFi), whole);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

INSTANTIATE_TEST_SUITE_P(Tcp, IoExchange, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(SerialPty, IoExchange, ::testing::Values(true));

// The cases build on each other in order: each one sets or mends just enough that only its own
// field is invalid.
TEST_F(IoRefusal, InvalidFieldsAreRefusedWithNothingSent)
{
    ConnectTcp();
    TTavsetFrame& p = *page;
    struct Case {
        const char* name;
        QWidget* tab;
        std::function<void()> prepare;
        const char* message;
    } cases[] = {
        {"blank alias", p.Tab_Net,
         [&p] {
             p.Ed_Alias->setText(QStringLiteral("   "));
             p.Ed_IP->setText(QStringLiteral("192.168.1.20"));
             p.Ed_SubMask->setText(QStringLiteral("255.255.255.0"));
             p.Ed_Gateway->setText(QStringLiteral("192.168.1.1"));
             p.RBtn_DHCP->setChecked(true);
         },
         "[Alias Name (1 ~ 16)] is invalid."},
        {"alias with a line break", p.Tab_Net, [&p] { p.Ed_Alias->setText(QStringLiteral("A\r\n^XSET,ALIAS,B")); },
         "[Alias Name (1 ~ 16)] is invalid."},
        {"alias too long", p.Tab_Net, [&p] { p.Ed_Alias->setText(QStringLiteral("ABCDEFGHIJKLMNOPQ")); },
         "[Alias Name (1 ~ 16)] is invalid."},
        {"bad address even with DHCP", p.Tab_Net,
         [&p] {
             p.Ed_Alias->setText(QStringLiteral("Shop"));
             // The address is checked even with DHCP chosen.
             p.Ed_IP->setText(QStringLiteral("192.168.1"));
         },
         "[IP Address] is invalid."},
        {"bad mask", p.Tab_Net,
         [&p] {
             // The address is restored so that only the mask is wrong.
             p.Ed_IP->setText(QStringLiteral("192.168.1.20"));
             p.Ed_SubMask->setText(QStringLiteral("255.255.256.0"));
         },
         "[Subnet Mask] is invalid."},
        {"bad gateway", p.Tab_Net,
         [&p] {
             p.Ed_SubMask->setText(QStringLiteral("255.255.255.0"));
             // A gateway whose last part is not a plain number is refused.
             p.Ed_Gateway->setText(QStringLiteral("1.1.1.1e0"));
         },
         "[Default Gateway] is invalid."},
        {"SSID with a control character", p.Tab_WiFi, [&p] { p.Ed_SSID->setText(QStringLiteral("Net\r\n~Z")); },
         "[Service Set Identifier (SSID)] is invalid."},
        {"WEP key with a control character", p.Tab_WiFi,
         [&p] {
             p.Ed_SSID->setText(QStringLiteral("Net"));
             p.Ed_WepKey[2]->setText(QStringLiteral("ab\tde"));
         },
         "[WEP Key #3] is invalid."},
        {"PSK with a control character", p.Tab_WiFi,
         [&p] {
             // Key 3 is cleared so that the PSK is the only invalid field.
             p.Ed_WepKey[2]->clear();
             p.Ed_PSK->setText(QStringLiteral("12345678\x1b"));
         },
         "[Pre-Share Key] is invalid."},
        {"port activity without a choice", p.Tab_PortActive,
         [&p] {
             // LPT and COM get a choice but Ethernet has none, and Ethernet is the one named.
             p.Cbo_LPT->setCurrentIndex(1);
             p.Cbo_COM->setCurrentIndex(1);
         },
         "[Ethernet] is invalid."},
    };
    for (const Case& c : cases) {
        p.SetTabSheetVisible(c.tab, true);
        p.PageCtrl_IO->setCurrentWidget(c.tab);
        c.prepare();
        messages.clear();
        p.Btn_Set_IOClick();
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
    }
    // Every refusal happens before a connection opens, and none of them made the page busy, so the
    // host menu was never called.
    EXPECT_EQ(printer.ConnectionCount(), 0u);
    EXPECT_TRUE(host.menuCalls.empty());
}

// No ConnectTcp and nothing remembered, so every open fails.
TEST_F(IoRefusal, PortThatDoesNotOpenIsReported)
{
    // Nothing remembered: no port can open.
    page->PageCtrl_IO->setCurrentWidget(page->Tab_Com);
    page->Btn_Set_IOClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open the printer port."});
    // Get says so the same way, on every tab that talks to the printer, and changes nothing.
    for (QWidget* tab : {page->Tab_Com, page->Tab_Net, page->Tab_PortActive}) {
        messages.clear();
        // Marker values are written before each Get; seeing them unchanged shows that a failed
        // open applies nothing.
        page->Cbo_Baudrate->setCurrentIndex(3);
        page->Ed_Alias->setText(QStringLiteral("kept"));
        page->PageCtrl_IO->setCurrentWidget(tab);
        page->Btn_Get_IOClick();
        EXPECT_EQ(messages, std::vector<std::string>{"Unable to open the printer port."});
        EXPECT_EQ(page->Cbo_Baudrate->currentIndex(), 3);
        EXPECT_EQ(page->Ed_Alias->text(), QStringLiteral("kept"));
    }
    // After failed opens the page is no longer busy and the menu is usable again.
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(host.menuEnabled);
}

// The pump runs while the interface Get waits; from inside it, the test records the exchange
// controls and clicks Get Config and Set IO.
TEST_F(IoRefusal, InterfaceExchangesJoinThePageWideGuard)
{
    ConnectTcp();
    page->PageCtrl_IO->setCurrentWidget(page->Tab_PortActive);
    std::vector<std::string> seen;
    auto look = [this, &seen] {
        TTavsetFrame& p = *page;
        seen.push_back(ExchangeControls());
        // These clicks come while the first exchange is running; the one connection counted at 795
        // shows that neither started another exchange.
        p.Btn_Get_ConfigClick();
        p.Btn_Set_IOClick();
    };
    UpdateLinkSettings([look](LinkSettings& s) { s.pump = look; });
    page->Btn_Get_IOClick();
    ASSERT_FALSE(seen.empty());
    for (const std::string& s : seen) EXPECT_EQ(s, "000000m");
    EXPECT_EQ(printer.ConnectionCount(), 1u);
    // Once the Get ends, Set is enabled again.
    EXPECT_TRUE(page->Btn_Set_IO->isEnabled());
}
