// Get and Set of the printer settings against the simulated printer, over TCP on 127.0.0.1 and
// over a pseudo-terminal standing for a serial port.
#include "support_config.h"

#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/config/Cglobalinfo.h"
#include "pages/config/TavsetActions.h"
#include "services/AccessKeys.h"
#include "services/GlobalData.h"
#include "tools/replies/ConfigReplies.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

struct Controls {
    int darkness, speed, stripper, perCut, mode, stopPos, sensor, codepage, smartBack, topOfForm, buzzer, x, y, lang,
        keyboard, simulation;
    bool operator==(const Controls& o) const
    {
        return std::tie(darkness, speed, stripper, perCut, mode, stopPos, sensor, codepage, smartBack, topOfForm,
                        buzzer, x, y, lang, keyboard, simulation) ==
               std::tie(o.darkness, o.speed, o.stripper, o.perCut, o.mode, o.stopPos, o.sensor, o.codepage,
                        o.smartBack, o.topOfForm, o.buzzer, o.x, o.y, o.lang, o.keyboard, o.simulation);
    }
};

std::ostream& operator<<(std::ostream& os, const Controls& c)
{
    return os << c.darkness << "," << c.speed << "," << c.stripper << "," << c.perCut << "," << c.mode << ","
              << c.stopPos << "," << c.sensor << "," << c.codepage << "," << c.smartBack << "," << c.topOfForm
              << "," << c.buzzer << "," << c.x << "," << c.y << "," << c.lang << "," << c.keyboard << ","
              << c.simulation;
}

Controls Read(TTavsetFrame& p)
{
    return {p.Cbo_Darkness->currentIndex(),   p.Cbo_Speed->currentIndex(),     p.Cbo_Stripper->currentIndex(),
            p.SpinEd_PerCut->value(),         p.Cbo_PrintingMode->currentIndex(), p.SpinEd_StopPos->value(),
            p.Cbo_AutoSensorMode->currentIndex(), p.Cbo_Codepage->currentIndex(), p.Cbo_SmartBack->currentIndex(),
            p.Cbo_TopOfForm->currentIndex(),  p.Cbo_Buzzer->currentIndex(),    p.SpinEd_XOffset->value(),
            p.SpinEd_YOffset->value(),        p.Cbo_LcdLang->currentIndex(),   p.Cbo_Keyboard->currentIndex(),
            p.Cbo_Simulation->currentIndex()};
}

std::string Listing(const std::string& firmware, const std::string& settings)
{
    return "\r\n" + firmware + "\r\nSerial port: 96,N,8,1\r\nPORT State L S E U B\r\n1 1 1 1 0\r\n" + settings +
           "Code Page: 850\r\n";
}

const char kIdentify[] = "\r\n~B\r\n\r\n";

}  // namespace

class ConfigExchange : public BothLinksPageTest {};

TEST_P(ConfigExchange, GetFillsTheControlsFromTheReplies)
{
    Connect();
    struct Case {
        const char* name;
        std::string config;
        std::string netconfig;
        std::string x, y, lang, keyboard;
        Controls expected;
        const char* emulation;
    } cases[] = {
        {"defaults", sim::DefaultConfigListing(),
         "^G2;^XSET,CODEPAGE,0;^XSET,BACKFEED,0;^XSET,TOPOFFORM,2;^XSET,BUZZER,1;^Y96,N,8,1\r\n", "\r\n0\r\n",
         "\r\n0\r\n", "0\r\n\r\n", "0\r\n\r\n", {10, 2, 0, 0, 1, 12, 2, 0, 0, 2, 1, 0, 0, 0, 0, 1}, "QXPL"},
        {"thermal transfer, cutter, lower case, unknown values", Listing("rl4 z2.10", "^h19\r\n^S1\r\n^o1\r\n^d5\r\n^at\r\n^E55\r\n"),
         "^G0;^XSET,CODEPAGE,14;^XSET,BACKFEED,1;^XSET,TOPOFFORM,3;^XSET,BUZZER,0;^Y\r\n", "\r\n-25\r\n",
         "\r\n450\r\n", "9\r\n\r\n", "14\r\n\r\n", {19, -1, 0, 5, 0, 40, 0, 14, 1, 3, 0, -25, 400, 9, 14, 3}, "QZPL"},
        {"applicator, stripper last wins, unknown letter", Listing("RL4 Q1.0", "^D3\r\n^O2\r\n^AD\r\n^Eabc\r\n"),
         "^XSET,CODEPAGE,99;^Y\r\n", "\r\n \r\n", "\r\n1.5\r\n", "x\r\n\r\n", "\r\n\r\n",
         {19, -1, 2, 3, 1, 40, 0, -1, 1, 3, 0, -25, 400, 9, 14, 0}, "QZPL"},
    };
    for (const Case& c : cases) {
        printer.SetReply("^XGET,CONFIG", c.config);
        printer.SetReply("^XSET,NETCONFIG", c.netconfig);
        printer.SetReply("~S,OFFSETX", c.x);
        printer.SetReply("~S,OFFSETY", c.y);
        printer.SetReply("^XGET,LANGUAGE", c.lang);
        printer.SetReply("^XGET,KEYBOARD", c.keyboard);
        printer.ClearReceived();
        page->Btn_Get_Config->click();
        EXPECT_EQ(Read(*page), c.expected) << c.name;
        EXPECT_EQ(CurrentEmulation.Emulation, c.emulation) << c.name;
        EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"^XGET,CONFIG", "^XSET,NETCONFIG", "~S,OFFSETX",
                                                              "~S,OFFSETY", "^XGET,LANGUAGE", "^XGET,KEYBOARD"}))
            << c.name;
    }
    EXPECT_TRUE(messages.empty()) << "Get shows no message";
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(host.menuEnabled);
    EXPECT_FALSE(page->Printer().IsOpen());
}

// Each value of Get is taken from its line, ended by a line end or by the printer's silence: a
// value without its line end counts as it came. A reply that brings only the printer's echo of
// the query and then stays silent ends the Get there: nothing of it is applied, nothing more is
// asked, and Get says the reply stopped short. An echo is passed over to the value's line, and a
// printer answering in slow pieces is read whole, without leaving any of its answer to the next
// query.
TEST_P(ConfigExchange, GetTakesValuesEndedByTheSilenceAndNothingFromAnEchoAlone)
{
    Connect();
    // The reads' own inactivity time, well above the pauses inside the slow answers below.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    const std::string stopped = "Get : the reply stopped before it was complete";
    const std::vector<std::string> all = {"^XGET,CONFIG", "^XSET,NETCONFIG", "~S,OFFSETX",
                                          "~S,OFFSETY",   "^XGET,LANGUAGE",  "^XGET,KEYBOARD"};
    auto upTo = [&all](size_t count) { return std::vector<std::string>(all.begin(), all.begin() + count); };
    // Sensor mode, code page, X, Y, LCD language, keyboard: before each Get, and from whole
    // default answers.
    const std::vector<int> before = {1, 3, 7, 8, 4, 5};
    auto shown = [this] {
        const TTavsetFrame& p = *page;
        return std::vector<int>{p.Cbo_AutoSensorMode->currentIndex(), p.Cbo_Codepage->currentIndex(),
                                p.SpinEd_XOffset->value(),            p.SpinEd_YOffset->value(),
                                p.Cbo_LcdLang->currentIndex(),        p.Cbo_Keyboard->currentIndex()};
    };
    struct Case {
        const char* name;
        const char* query;
        std::string reply;
        std::vector<std::string> cutAfter;   // pauses inside the reply
        std::vector<int> expected;
        size_t asked;
        bool stoppedShort;
    } cases[] = {
        {"offset without its line end", "~S,OFFSETX", "\r\n-1", {}, {2, 0, -1, 0, 0, 0}, 6, false},
        {"offset echoed, then silent", "~S,OFFSETX", "\r\n~S,OFFSETX\r\n\r\n", {}, {2, 0, 7, 8, 4, 5}, 3, true},
        {"offset echoed, its value after a pause", "~S,OFFSETX", "\r\n~S,OFFSETX\r\n\r\n\r\n-10\r\n",
         {"~S,OFFSETX\r\n"}, {2, 0, -10, 0, 0, 0}, 6, false},
        {"offset in slow pieces", "~S,OFFSETY", "\r\n-1" "5\r\n", {"-1"}, {2, 0, 0, -15, 0, 0}, 6, false},
        {"language without its line end", "^XGET,LANGUAGE", "1", {}, {2, 0, 0, 0, 1, 0}, 6, false},
        {"language echoed", "^XGET,LANGUAGE", "^XGET,LANGUAGE\r\n\r\n3\r\n\r\n", {"LANGUAGE\r\n"},
         {2, 0, 0, 0, 3, 0}, 6, false},
        {"keyboard without its line end", "^XGET,KEYBOARD", "1", {}, {2, 0, 0, 0, 0, 1}, 6, false},
        {"keyboard echoed, then silent", "^XGET,KEYBOARD", "^XGET,KEYBOARD\r\n", {}, {2, 0, 0, 0, 0, 5}, 6, true},
        {"network items without their line end", "^XSET,NETCONFIG", "^G0;^XSET,CODEPAGE,1", {}, {0, 1, 0, 0, 0, 0}, 6,
         false},
        {"network items echoed, then silent", "^XSET,NETCONFIG", "^XSET,NETCONFIG\r\n\r\n", {}, {1, 3, 7, 8, 4, 5}, 2,
         true},
        {"network items echoed", "^XSET,NETCONFIG", "^XSET,NETCONFIG\r\n\r\n^G0;^XSET,CODEPAGE,14;^Y\r\n",
         {"NETCONFIG\r\n"}, {0, 14, 0, 0, 0, 0}, 6, false},
        {"network items in slow pieces", "^XSET,NETCONFIG", "^G0;^XSET,CODEPAGE,14;^Y\r\n", {"CODEPAGE,1"},
         {0, 14, 0, 0, 0, 0}, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTavsetFrame& p = *page;
        p.Cbo_AutoSensorMode->setCurrentIndex(before[0]);
        p.Cbo_Codepage->setCurrentIndex(before[1]);
        p.SpinEd_XOffset->setValue(before[2]);
        p.SpinEd_YOffset->setValue(before[3]);
        p.Cbo_LcdLang->setCurrentIndex(before[4]);
        p.Cbo_Keyboard->setCurrentIndex(before[5]);
        sim::AddConfigReplies(printer);
        printer.SetReply(c.query, c.reply);
        sim::ReplyCuts cuts;
        cuts.after = c.cutAfter;
        cuts.pauseMs = 150;
        printer.SetReplyCuts(cuts);
        printer.ClearReceived();
        messages.clear();
        p.Btn_Get_Config->click();
        printer.SetReplyCuts(sim::ReplyCuts{});
        EXPECT_EQ(shown(), c.expected);
        EXPECT_EQ(printer.Lines(), upTo(c.asked));
        EXPECT_EQ(messages, c.stoppedShort ? std::vector<std::string>{stopped} : std::vector<std::string>{});
        EXPECT_EQ(ExchangeControls(), "111111M");
        EXPECT_FALSE(page->Printer().IsOpen());
    }
}

TEST_P(ConfigExchange, GetLeavesOutTheLanguageWhenItsLabelIsDisabled)
{
    Connect();
    page->Lbl_LcdLang->setEnabled(false);
    page->Cbo_LcdLang->setCurrentIndex(4);
    page->setEnabled(false);   // the page's own state does not count, only the label's
    page->Btn_Get_ConfigClick();
    EXPECT_EQ(page->Cbo_LcdLang->currentIndex(), 4);
    EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"^XGET,CONFIG", "^XSET,NETCONFIG", "~S,OFFSETX",
                                                          "~S,OFFSETY", "^XGET,KEYBOARD"}));
}

TEST_P(ConfigExchange, SetSendsExactlyTheComposedText)
{
    Connect();
    printer.SetIdentity({true, "RL4", "G1.001"});
    page->Clock = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 30)); };
    struct Case {
        const char* name;
        std::function<void(TTavsetFrame&)> prepare;
        std::string items;      // between the "Auto" switch and the closing switch
        const char* closing;
        const char* emulation;  // afterwards
    } cases[] = {
        {"nothing ticked", [](TTavsetFrame& p) { p.Btn_UnselectAllClick(); }, "", "\r\n~S,ESG\r\n", "QXPL"},
        {"darkness and speed",
         [](TTavsetFrame& p) {
             p.Btn_UnselectAllClick();
             p.Chk_Speed->setChecked(true);
             p.Chk_Darkness->setChecked(true);
             p.Cbo_Darkness->setCurrentIndex(10);
             p.Cbo_Speed->setCurrentIndex(2);
         },
         "^H10\r\n^S4\r\n", "\r\n~S,ESG\r\n", "QXPL"},
        {"main group, clock by PC",
         [](TTavsetFrame& p) {
             p.Btn_DefaultClick();
             p.Chk_RTC->setChecked(true);
             p.Cbo_Stripper->setCurrentIndex(2);
             p.Cbo_PrintingMode->setCurrentIndex(1);
             p.SpinEd_StopPos->setValue(12);
             p.Cbo_AutoSensorMode->setCurrentIndex(0);
             p.Cbo_Codepage->setCurrentIndex(14);
             p.SpinEd_XOffset->setValue(-25);
             p.SpinEd_YOffset->setValue(3);
         },
         "^H10\r\n^S4\r\n^O2\r\n^D0\r\n^AD\r\n^E12\r\n^G0\r\n^XSET,CODEPAGE,14\r\n~S,OFFSETX,-25\r\n~S,OFFSETY,3\r\n"
         "~D03,07,24,09,05,30\r\n",
         "\r\n~S,ESG\r\n", "QXPL"},
        {"extra group, clock typed, emulation chosen",
         [](TTavsetFrame& p) {
             p.Btn_UnselectAllClick();
             for (QCheckBox* c : {p.Chk_LcdLang, p.Chk_Keyboard, p.Chk_Buzzer, p.Chk_SmartBack, p.Chk_TopOfForm,
                                  p.Chk_Simulation, p.Chk_RTC, p.Chk_LcdPwd})
                 c->setChecked(true);
             p.Cbo_LcdLang->setCurrentIndex(8);
             p.Cbo_Keyboard->setCurrentIndex(14);
             p.Cbo_Buzzer->setCurrentIndex(0);
             p.Cbo_SmartBack->setCurrentIndex(1);
             p.Cbo_TopOfForm->setCurrentIndex(3);
             p.Cbo_Simulation->setCurrentIndex(6);
             p.RBtn_RtcByUser->setChecked(true);
             p.DateTimePicker_Date->setDate(QDate(2025, 12, 31));
             p.DateTimePicker_Time->setTime(QTime(23, 59, 58));
             // The hidden password row sends nothing, even ticked.
             p.Cbo_LcdPwd->setCurrentIndex(1);
             p.Ed_LcdPwd->setText(QStringLiteral("1234"));
         },
         "^XSET,LANGUAGE,8\r\n^XSET,KEYBOARD,14\r\n^XSET,BUZZER,0\r\n^XSET,SMARTBACK,1\r\n^XSET,TOPOFFORM,3\r\n"
         "~D12,31,25,23,59,58\r\n",
         "\r\n~S,ESCPCL\r\n", "QCPCL"},
    };
    for (const Case& c : cases) {
        c.prepare(*page);
        CurrentEmulation.Emulation.clear();
        printer.ClearReceived();
        messages.clear();
        page->Btn_Set_Config->click();
        const std::string expected = std::string(kIdentify) + "\r\n\r\n~S,ESA\r\n" + c.items + c.closing + "\r\n\r\n";
        EXPECT_EQ(ReceivedBytes(expected.size()), expected) << c.name;
        EXPECT_EQ(CurrentEmulation.Emulation, c.emulation) << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{"Finished!"}) << c.name;
    }
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(page->Printer().IsOpen());
}

TEST_P(ConfigExchange, SetKeepsTheCurrentEmulationWhenThePrinterDoesNotSayOtherwise)
{
    Connect();
    page->Btn_UnselectAllClick();
    const std::pair<sim::Identity, const char*> cases[] = {
        {{true, "RL4", "P1.001"}, "\r\n~S,ESA\r\n"},   // "QCPL" has no switch of its own
        {{true, "RL4", "D1.001"}, "\r\n~S,ESD\r\n"},
        {{false, "RL4", "E1.001"}, "\r\n~S,ESD\r\n"},  // the plain form names no version: unchanged
    };
    for (const auto& c : cases) {
        printer.SetIdentity(c.first);
        printer.ClearReceived();
        page->Btn_Set_ConfigClick();
        const std::string expected = std::string(kIdentify) + "\r\n\r\n~S,ESA\r\n" + c.second + "\r\n\r\n";
        EXPECT_EQ(ReceivedBytes(expected.size()), expected) << c.first.version;
    }
    EXPECT_EQ(CurrentEmulation.Emulation, "QDPL");
}

// An answer with its model on a line before the firmware line, paused after "Model :" and after
// "F/W :": Set reads on to the firmware line and switches to the emulation its version names.
TEST_P(ConfigExchange, SetReadsTheFirmwareLineAfterAModelLine)
{
    Connect();
    page->Btn_UnselectAllClick();
    CurrentEmulation.Emulation = "QXPL";
    printer.SetReply("~B", "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 E1.001\r\n");
    sim::ReplyCuts cuts;
    cuts.after = {"Model :", "F/W :"};
    cuts.pauseMs = 150;
    printer.SetReplyCuts(cuts);
    printer.ClearReceived();
    page->Btn_Set_ConfigClick();
    printer.SetReplyCuts(sim::ReplyCuts{});
    const std::string expected = std::string(kIdentify) + "\r\n\r\n~S,ESA\r\n\r\n~S,ESE\r\n\r\n\r\n";
    EXPECT_EQ(ReceivedBytes(expected.size()), expected);
    EXPECT_EQ(CurrentEmulation.Emulation, "QEPL");
}

// A printer whose identify answer does not come whole gets nothing after the identify query: Set
// says why, as Get does, shows no finished message and leaves the current emulation as it was,
// whether or not the emulation is chosen on the page. The same printer answering again afterwards
// gets exactly the whole block of the next Set, so nothing of the refused Set reached it.
TEST_P(ConfigExchange, SetWritesNothingToAPrinterThatDidNotAnswer)
{
    Connect();
    const bool serial = GetParam();
    const sim::Identity identity{true, "RL4", "G1.001"};
    printer.SetIdentity(identity);
    page->Btn_UnselectAllClick();
    page->Cbo_Simulation->setCurrentIndex(6);

    const std::string notAnswered = "Set : the printer did not answer";
    const std::string stopped = "Set : the reply stopped before it was complete";
    auto fault = [](sim::FaultKind kind, size_t dropAfter = 0) {
        sim::Fault f;
        f.kind = kind;
        f.dropAfter = dropAfter;
        return f;
    };
    struct Case {
        const char* name;
        bool emulationTicked;
        sim::Fault fault;
        const char* answer;   // in place of the identify answer, when set
        std::string message;
    } cases[] = {
        {"silent", false, fault(sim::FaultKind::Silence), nullptr, notAnswered},
        {"silent, emulation chosen on the page", true, fault(sim::FaultKind::Silence), nullptr, notAnswered},
        {"boot line alone", false, {}, "BOOT V1.00\r\n", stopped},
        {"boot line alone, emulation chosen on the page", true, {}, "BOOT V1.00\r\n", stopped},
        // The answer stops before its version: nothing after "F/W :" (the one that ends at its
        // version is whole, below).
        {"firmware line without its version", false, {}, "BOOT V1.00\r\nF/W :", stopped},
        {"bytes without a line end", false, fault(sim::FaultKind::Garbage), nullptr, stopped},
        // Over TCP the printer closes inside the firmware line; a serial line falls silent there.
        {"gone inside the answer", false, fault(sim::FaultKind::DropMidReply, 16), nullptr,
         serial ? stopped : "Set : the printer closed the connection before the reply was complete"},
    };
    for (const Case& c : cases) {
        page->Chk_Simulation->setChecked(c.emulationTicked);
        if (c.answer) printer.SetReply("~B", c.answer);
        printer.SetFault(c.fault);
        CurrentEmulation.Emulation = "QDPL";
        printer.ClearReceived();
        messages.clear();
        page->Btn_Set_Config->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(CurrentEmulation.Emulation, "QDPL") << c.name;
        EXPECT_FALSE(page->IsBusy()) << c.name;
        EXPECT_FALSE(page->Printer().IsOpen()) << c.name;
        EXPECT_EQ(ExchangeControls(), "111111M") << c.name;

        // Answering again: the next Set's bytes follow the identify query alone.
        printer.SetFault(sim::Fault{});
        printer.SetReply("~B", sim::IdentifyReply(identity));
        page->Chk_Simulation->setChecked(false);
        messages.clear();
        page->Btn_Set_Config->click();
        const std::string expected =
            std::string(kIdentify) + kIdentify + "\r\n\r\n~S,ESA\r\n\r\n~S,ESG\r\n\r\n\r\n";
        EXPECT_EQ(ReceivedBytes(expected.size()), expected) << c.name;
        EXPECT_EQ(messages, std::vector<std::string>{"Finished!"}) << c.name;
    }
}

// An identify answer that ends at its version, without a line end after it, is whole once the
// printer falls quiet: Set writes, switching to the emulation the whole version names. The plain
// form names no firmware version: the current emulation stays.
TEST_P(ConfigExchange, SetWritesAfterAnIdentifyAnswerThatEndsAtItsVersion)
{
    Connect();
    page->Btn_UnselectAllClick();
    page->Chk_Darkness->setChecked(true);
    page->Cbo_Darkness->setCurrentIndex(8);
    printer.SetNoFinalLineEnd(true);
    const struct {
        sim::Identity identity;
        const char* closing;
        const char* emulation;
    } cases[] = {
        {{true, "PX-4", "E1.001"}, "\r\n~S,ESE\r\n", "QEPL"},
        {{true, "PX-4", "Z2.10"}, "\r\n~S,ESZ\r\n", "QZPL"},
        {{false, "PX-4", "G1.001"}, "\r\n~S,ESD\r\n", "QDPL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity.version);
        printer.SetIdentity(c.identity);
        CurrentEmulation.Emulation = "QDPL";
        printer.ClearReceived();
        messages.clear();
        page->Btn_Set_Config->click();
        const std::string expected = std::string(kIdentify) + "\r\n\r\n~S,ESA\r\n^H8\r\n" + c.closing + "\r\n\r\n";
        EXPECT_EQ(ReceivedBytes(expected.size()), expected);
        EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
        EXPECT_EQ(CurrentEmulation.Emulation, c.emulation);
    }
    EXPECT_EQ(ExchangeControls(), "111111M");
    EXPECT_FALSE(page->Printer().IsOpen());
}

// A printer that ends every answer without its closing line end: the listing at "Code Page: 850",
// the network items after their last one, the X offset as a bare "12", the keyboard as a bare
// "1". Get applies every value as it came, with no message, as it does the same answers with
// their line ends.
TEST_P(ConfigExchange, GetTakesAnswersThatEndWithoutALineEnd)
{
    Connect();
    printer.SetReply("^XSET,NETCONFIG",
                     "^G1;^XSET,CODEPAGE,14;^XSET,BACKFEED,1;^XSET,TOPOFFORM,3;^XSET,BUZZER,0;^Y96,N,8,1\r\n");
    printer.SetReply("~S,OFFSETX", "\r\n12\r\n");
    printer.SetReply("~S,OFFSETY", "\r\n-3\r\n");
    printer.SetReply("^XGET,LANGUAGE", "2\r\n\r\n");
    printer.SetReply("^XGET,KEYBOARD", "1\r\n\r\n");
    page->Btn_Get_Config->click();
    const Controls withLineEnds = Read(*page);
    ASSERT_TRUE(messages.empty());
    const Controls expected{10, 2, 0, 0, 1, 12, 1, 14, 1, 3, 0, 12, -3, 2, 1, 1};
    ASSERT_EQ(withLineEnds, expected);

    page = std::make_unique<TTavsetFrame>();
    host.page = page.get();
    CurrentEmulation.Emulation.clear();
    printer.SetNoFinalLineEnd(true);
    printer.SetReply("~S,OFFSETX", "12");
    printer.SetReply("^XGET,KEYBOARD", "1");
    printer.ClearReceived();
    page->Btn_Get_Config->click();
    EXPECT_EQ(Read(*page), expected);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
    EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"^XGET,CONFIG", "^XSET,NETCONFIG", "~S,OFFSETX",
                                                          "~S,OFFSETY", "^XGET,LANGUAGE", "^XGET,KEYBOARD"}));
    EXPECT_EQ(ExchangeControls(), "111111M");
    EXPECT_FALSE(page->Printer().IsOpen());
}

// Replies that pause 1.1 s or 1.5 s after their leading line end (the offsets), between their
// lines (the LCD language and keyboard, after their value's line) or inside their value's line:
// each value lands on its own control. A rest that comes late is never taken as the next query's
// answer, which would give the Y offset the X offset's value and shift every value after it.
TEST_P(ConfigExchange, AReplyThatPausesNeverGivesItsValueToTheNextQuery)
{
    Connect();
    // The pauses are the printer's own, in real time.
    UpdateLinkSettings([](LinkSettings& s) { s.clockMs = nullptr; });
    printer.SetReply("~S,OFFSETX", "\r\n-25\r\n");
    printer.SetReply("~S,OFFSETY", "\r\n7\r\n");
    printer.SetReply("^XGET,LANGUAGE", "3\r\n\r\n");
    printer.SetReply("^XGET,KEYBOARD", "5\r\n\r\n");
    const struct {
        const char* name;
        const char* after;
        int pauseMs;
    } cases[] = {
        {"1.1 s after the first line end", "\r\n", 1100},
        {"1.5 s after the first line end", "\r\n", 1500},
        {"1.5 s inside the X offset's line", "-2", 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTavsetFrame& p = *page;
        p.SpinEd_XOffset->setValue(100);
        p.SpinEd_YOffset->setValue(100);
        p.Cbo_LcdLang->setCurrentIndex(0);
        p.Cbo_Keyboard->setCurrentIndex(0);
        sim::ReplyCuts cuts;
        cuts.after = {c.after};
        cuts.pauseMs = c.pauseMs;
        printer.SetReplyCuts(cuts);
        printer.ClearReceived();
        messages.clear();
        p.Btn_Get_Config->click();
        printer.SetReplyCuts(sim::ReplyCuts{});
        EXPECT_EQ(p.SpinEd_XOffset->value(), -25);
        EXPECT_EQ(p.SpinEd_YOffset->value(), 7);
        EXPECT_EQ(p.Cbo_LcdLang->currentIndex(), 3);
        EXPECT_EQ(p.Cbo_Keyboard->currentIndex(), 5);
        EXPECT_EQ(p.Cbo_Darkness->currentIndex(), 10);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(printer.Lines().size(), 6u);
    }
}

// A line end split between reads ("5\r", its LF 40 ms or 150 ms later) ends one line: the keyboard,
// the LCD language and the offsets take their values, and the LF that comes late is no blank
// answer of the query after it.
TEST_P(ConfigExchange, ALineEndSplitBetweenReadsEndsOneLine)
{
    Connect();
    printer.SetReply("~S,OFFSETX", "\r\n-25\r\n");
    printer.SetReply("~S,OFFSETY", "\r\n7\r\n");
    printer.SetReply("^XGET,LANGUAGE", "3\r\n\r\n");
    printer.SetReply("^XGET,KEYBOARD", "5\r\n\r\n");
    for (const int pauseMs : {40, 150}) {
        SCOPED_TRACE(pauseMs);
        TTavsetFrame& p = *page;
        p.SpinEd_XOffset->setValue(100);
        p.SpinEd_YOffset->setValue(100);
        p.Cbo_LcdLang->setCurrentIndex(0);
        p.Cbo_Keyboard->setCurrentIndex(0);
        sim::ReplyCuts cuts;
        cuts.after = {"5\r", "7\r", "3\r"};   // right after each value's CR
        cuts.pauseMs = pauseMs;
        printer.SetReplyCuts(cuts);
        messages.clear();
        p.Btn_Get_Config->click();
        printer.SetReplyCuts(sim::ReplyCuts{});
        EXPECT_EQ(p.SpinEd_XOffset->value(), -25);
        EXPECT_EQ(p.SpinEd_YOffset->value(), 7);
        EXPECT_EQ(p.Cbo_LcdLang->currentIndex(), 3);
        EXPECT_EQ(p.Cbo_Keyboard->currentIndex(), 5);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Tcp, ConfigExchange, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(SerialPty, ConfigExchange, ::testing::Values(true));

using ConfigGuard = PageTest;

TEST_F(ConfigGuard, TickedSettingsWithoutAChoiceAreRefusedWithNothingSent)
{
    ConnectTcp();
    page->Chk_Simulation->setChecked(true);   // the list has no chosen item, as after a refresh
    page->Cbo_Speed->setCurrentIndex(3);
    page->Cbo_Stripper->setCurrentIndex(0);
    page->Cbo_PrintingMode->setCurrentIndex(0);
    page->Cbo_AutoSensorMode->setCurrentIndex(0);
    page->Cbo_Codepage->setCurrentIndex(0);
    page->Lbl_Simulation->setText(QStringLiteral("Emulation"));
    page->Btn_Set_ConfigClick();
    EXPECT_EQ(messages, std::vector<std::string>{"[Darkness], [Emulation] is invalid."});
    EXPECT_EQ(printer.ConnectionCount(), 0u);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(host.menuCalls.empty()) << "the page never went busy";
}

// Messages name the labels as shown, without the '&' that marks their access keys: a ticked
// setting whose list has no chosen item, on its own and after a recipe that leaves items
// unchosen.
TEST_F(ConfigGuard, MessagesNameTheLabelsAsShown)
{
    ConnectTcp();
    accesskeys::AssignWindowAccessKeys(page.get());
    ASSERT_TRUE(page->Lbl_Darkness->text().contains(QLatin1Char('&'))) << page->Lbl_Darkness->text().toStdString();
    ASSERT_TRUE(page->Lbl_PrintingMode->text().contains(QLatin1Char('&')));
    page->Chk_Simulation->setChecked(true);
    page->Cbo_Speed->setCurrentIndex(3);
    page->Cbo_Stripper->setCurrentIndex(0);
    page->Cbo_PrintingMode->setCurrentIndex(0);
    page->Cbo_AutoSensorMode->setCurrentIndex(0);
    page->Cbo_Codepage->setCurrentIndex(0);
    page->Btn_Set_Config->click();
    EXPECT_EQ(messages, std::vector<std::string>{"[Darkness], [PL Simulation] is invalid."});

    // A recipe whose ticked settings name items the lists do not have.
    TempDir dir("ralvo-captions");
    stDataInfo record;
    stPntConf& c = record.PrinterConfig;
    c.PrintingMode = {true, 5};
    c.AutoSensorMode = {true, -1};
    c.Codepage = {true, 99};
    c.TopOfForm = {true, 4};
    c.Buzzer = {false, 7};
    cGlobalInfo info(dir.path() + "/Tavset");
    const std::string path = dir.path() + "/unchosen.rcp";
    ASSERT_TRUE(info.SaveRecipe(path, record));
    onFile = [&path](const dialogs::FileRequest&) { return QString::fromStdString(path); };
    messages.clear();
    RecipeOpenClick(nullptr, *page, info);
    ASSERT_TRUE(messages.empty());
    page->Btn_Set_Config->click();
    EXPECT_EQ(messages,
              std::vector<std::string>{"[Printing Mode], [Auto Sensor Mode], [Codepage Setup], [Top of Form] is invalid."});

    // The interface settings' messages too.
    page->PageCtrl_IO->setCurrentWidget(page->Tab_Net);
    page->Lbl_Alias->setText(QStringLiteral("&Alias Name (1 ~ 16)"));
    page->Ed_Alias->clear();
    messages.clear();
    page->Btn_Set_IO->click();
    EXPECT_EQ(messages, std::vector<std::string>{"[Alias Name (1 ~ 16)] is invalid."});
    EXPECT_EQ(printer.ConnectionCount(), 0u) << "nothing was sent";
}

TEST_F(ConfigGuard, ControlCharactersInTheLcdPasswordAreRefused)
{
    ConnectTcp();
    page->Btn_UnselectAllClick();
    page->Chk_LcdPwd->setHidden(false);
    page->Chk_LcdPwd->setChecked(true);
    page->Cbo_LcdPwd->setCurrentIndex(1);
    page->Ed_LcdPwd->setText(QStringLiteral("12\r\n~S,FACTORY"));
    page->Btn_Set_ConfigClick();
    EXPECT_EQ(messages, std::vector<std::string>{"[LCD Password (Set Only)] is invalid."});
    EXPECT_EQ(printer.ConnectionCount(), 0u);

    // "^" and "~" stay legal; a shown and ticked password goes out.
    messages.clear();
    printer.SetIdentity({true, "RL4", "G1.001"});
    page->Ed_LcdPwd->setText(QStringLiteral("1^~4"));
    page->Btn_Set_ConfigClick();
    const std::string expected =
        std::string(kIdentify) + "\r\n\r\n~S,ESA\r\n^XSET,PASSWORD,1,1^~4\r\n\r\n~S,ESG\r\n\r\n\r\n";
    EXPECT_EQ(ReceivedBytes(expected.size()), expected);
    EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
}

TEST_F(ConfigGuard, PortThatDoesNotOpen)
{
    // Nothing remembered: no port can open.
    page->Cbo_Darkness->setCurrentIndex(1);
    page->Btn_Get_ConfigClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open the printer port."}) << "Get says so as Set does";
    EXPECT_EQ(page->Cbo_Darkness->currentIndex(), 1);
    EXPECT_EQ(host.menuCalls, (std::vector<bool>{false, true}));

    messages.clear();
    page->Btn_UnselectAllClick();
    page->Btn_Set_ConfigClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open the printer port."});
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(page->Btn_Set_Config->isEnabled());
    EXPECT_TRUE(host.menuEnabled);
}

TEST_F(ConfigGuard, WriteThatFailsIsReported)
{
    ConnectTcp();
    page->Btn_UnselectAllClick();
    printer.SetIdentity({true, "RL4", "G1.001"});
    // The printer answers the identify query whole and closes the connection: the settings that
    // follow go nowhere.
    sim::Fault f;
    f.kind = sim::FaultKind::DropMidReply;
    f.dropAfter = sim::IdentifyReply(printer.GetIdentity()).size();
    printer.SetFault(f);
    page->Btn_Set_ConfigClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to send the settings to the printer."});
    EXPECT_FALSE(page->IsBusy());
}

TEST_F(ConfigGuard, OneExchangeAtATime)
{
    ConnectTcp();
    printer.SetIdentity({true, "RL4", "G1.001"});
    page->Btn_UnselectAllClick();
    // Looks at the page while a reply is awaited and tries to start other exchanges.
    std::vector<std::string> seen;
    auto look = [this, &seen] {
        TTavsetFrame& p = *page;
        seen.push_back(ExchangeControls());
        p.Btn_Get_IO->click();
        p.Btn_Get_IOClick();
        p.Btn_Set_ConfigClick();
        p.Btn_SelectAllClick();
    };
    UpdateLinkSettings([look](LinkSettings& s) { s.pump = look; });
    onMessage = look;   // also while "Finished!" is shown

    page->Btn_Get_Config->click();
    page->Btn_Set_Config->click();
    ASSERT_FALSE(seen.empty());
    for (const std::string& s : seen) EXPECT_EQ(s, "000000m");
    EXPECT_EQ(printer.ConnectionCount(), 2u) << "no nested exchange opened a connection";
    EXPECT_EQ(std::string(page->Chk_RTC->isChecked() ? "1" : "0"), "0") << "Select All was refused while busy";
    EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
    EXPECT_TRUE(page->Btn_Get_IO->isEnabled());
    EXPECT_TRUE(host.menuEnabled);
}

TEST_F(ConfigGuard, ThePagesOwnPrinterObjectIsUsed)
{
    ConnectTcp();
    RalvoPrinter other;
    page->Btn_Get_ConfigClick();
    EXPECT_EQ(printer.ConnectionCount(), 1u);
    EXPECT_EQ(page->Cbo_Darkness->currentIndex(), 10);
    EXPECT_EQ(&page->Printer(), ConfigPagePrinter().get());
}

TEST_F(ConfigGuard, APageClosedDuringAWaitIsLeftAlone)
{
    ConnectTcp();
    printer.SetIdentity({true, "RL4", "G1.001"});
    const std::pair<const char*, void (TTavsetFrame::*)()> handlers[] = {
        {"Get", &TTavsetFrame::Btn_Get_ConfigClick},
        {"Set", &TTavsetFrame::Btn_Set_ConfigClick},
    };
    for (const auto& h : handlers) {
        if (!page) {
            page = std::make_unique<TTavsetFrame>();
            host.page = page.get();
        }
        page->Btn_UnselectAllClick();
        // The window goes away while the first reply is awaited.
        UpdateLinkSettings([this](LinkSettings& s) {
            s.pump = [this] {
                host.page = nullptr;
                page.reset();
            };
        });
        TTavsetFrame* raw = page.get();
        (raw->*h.second)();
        EXPECT_EQ(page, nullptr) << h.first;
        EXPECT_TRUE(host.menuEnabled) << h.first;
        EXPECT_FALSE(ConfigPagePrinter()->IsOpen()) << h.first;
        EXPECT_TRUE(messages.empty()) << h.first;
    }
}
