// The diagnostics page driven through its real widgets against the simulated printer on TCP
// loopback and on a pseudo-terminal: the exact bytes each button sends and the report it shows.
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "link/LinkState.h"
#include "services/AccessKeys.h"
#include "services/GlobalData.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <sys/stat.h>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Lines = std::vector<std::string>;

Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MedrixPage : public MedrixFixture {};

// ---- Busy state, command box ----------------------------------------------------------------

TEST_F(MedrixPage, StartsWithTheCommandBoxHiddenAndTogglesItBack)
{
    TMedrixFrame& p = *page_;
    EXPECT_TRUE(p.Memo_Cmd->isHidden());
    EXPECT_TRUE(p.Btn_Send->isHidden());
    EXPECT_TRUE(p.Btn_SendFile->isHidden());
    EXPECT_TRUE(p.Btn_CmdClear->isHidden());
    EXPECT_EQ(p.Memo_Reply->height(), p.GroupBox2->height() - p.Btn_Clear->height() - 48);
    EXPECT_EQ(p.Btn_Clear->y(), p.Memo_Reply->geometry().bottom() + 1 + 8);

    p.Btn_CmdMode->click();
    EXPECT_FALSE(p.Memo_Cmd->isHidden());
    EXPECT_FALSE(p.Btn_Send->isHidden());
    EXPECT_EQ(p.Memo_Reply->height(), p.GroupBox2->height() - p.Memo_Cmd->height() - p.Btn_Clear->height() -
                                          p.Btn_Send->height() - 48);
    EXPECT_EQ(p.Btn_Clear->y(), p.Memo_Reply->y() + p.Memo_Reply->height() + 8);

    p.Btn_CmdMode->click();
    EXPECT_TRUE(p.Memo_Cmd->isHidden());
    EXPECT_EQ(p.Btn_Clear->y(), p.Memo_Reply->y() + p.Memo_Reply->height() + 8);

    // The group box follows the page's size, and the reply memo the group box.
    const int before = p.Memo_Reply->height();
    p.resize(p.width() + 100, p.height() + 50);
    EXPECT_EQ(p.Memo_Reply->height(), before + 50);
    EXPECT_EQ(p.Btn_Clear->y(), p.Memo_Reply->y() + p.Memo_Reply->height() + 8);
}

TEST_F(MedrixPage, ControlsNamedAsTheLanguageFilesNameThem)
{
    for (const char* name :
         {"Btn_PrinterConfig", "Btn_TphMileage", "Btn_DotTest", "Btn_Buzzer", "Btn_Cutter", "Btn_Dump", "Btn_CmdMode",
          "Btn_AutoCal", "Btn_Reflect", "Btn_Transmissive", "Btn_CommTest", "Btn_PrinterStatus", "Btn_FacDefault",
          "Btn_ResetPrinter", "Btn_Clear", "Btn_Send", "Btn_SendFile", "Btn_CmdClear", "Btn_Customize_1",
          "Btn_Customize_14"}) {
        EXPECT_NE(page_->findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    }
    for (const char* name : {"Tab_Default", "Tab_Customize", "Memo_Reply", "Memo_Cmd", "PgCtrl", "ggProgress"})
        EXPECT_NE(page_->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(accesskeys::PlainCaption(page_->Btn_Transmissive->text()), "Transmissive Sensing Test");
    EXPECT_EQ(page_->CustomButtons[13]->property("Tag").toInt(), 13);

    MedrixTexts t;
    t.Btn_Dump = "Vidage";
    t.Btn_Buzzer = "Signal";
    t.Customize = "Perso";
    page_->DumpStateSuffix = " (ON)";
    page_->ApplyTexts(t);
    EXPECT_EQ(page_->Btn_Dump->text(), "Vidage (ON)");
    EXPECT_EQ(page_->BuzzerCaption, "Signal");
    EXPECT_EQ(page_->Btn_Buzzer->text(), "Signal");
    EXPECT_EQ(page_->PgCtrl->tabText(1), "Perso");
    EXPECT_EQ(page_->FinishedText, "Finished!");
}

TEST_F(MedrixPage, DumpModeKeepsOnlyConsoleDumpToggleAndStatus)
{
    TMedrixFrame& p = *page_;
    p.DumpModeOn = 1;
    p.EnablePageControls(false);
    EXPECT_FALSE(host_.menuEnabled);
    EXPECT_FALSE(p.Btn_PrinterStatus->isEnabled());
    p.EnablePageControls(true);
    EXPECT_TRUE(host_.menuEnabled);
    for (QWidget* w : {static_cast<QWidget*>(p.Btn_Send), static_cast<QWidget*>(p.Btn_SendFile),
                       static_cast<QWidget*>(p.Btn_Clear), static_cast<QWidget*>(p.Btn_CmdClear),
                       static_cast<QWidget*>(p.Btn_Dump), static_cast<QWidget*>(p.Btn_CmdMode),
                       static_cast<QWidget*>(p.Memo_Cmd), static_cast<QWidget*>(p.Btn_PrinterStatus)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QPushButton* b : {p.Btn_PrinterConfig, p.Btn_TphMileage, p.Btn_DotTest, p.Btn_Buzzer, p.Btn_Cutter,
                           p.Btn_AutoCal, p.Btn_Reflect, p.Btn_Transmissive, p.Btn_CommTest, p.Btn_FacDefault,
                           p.Btn_ResetPrinter})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : p.CustomButtons) EXPECT_FALSE(b->isEnabled());
}

// ---- Printer tests --------------------------------------------------------------------------

TEST_F(MedrixPage, ConfigurationReportShowsTheListing)
{
    page_->Btn_PrinterConfig->click();
    EXPECT_TRUE(ReceivedExactly("\r\n^XGET,CONFIG\r\n\r\n"));
    const Lines shown = page_->ReplyLines();
    // The listing begins with a line end, so the memo's first line is empty.
    EXPECT_EQ(shown, Concat({""}, Concat(LinesOf(sim::DiagnosticsConfigListing().substr(2)), {""})));
    EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, ConfigurationReportAndMileageStopWhenTheConnectionCannotBeOpened)
{
    printer_.Stop();   // nothing listens on the remembered port any more
    page_->Btn_PrinterConfig->click();
    page_->Btn_TphMileage->click();
    page_->Btn_DotTest->click();
    page_->Btn_Reflect->click();
    EXPECT_TRUE(page_->ReplyLines().empty());
    EXPECT_EQ(host_.calls, (std::vector<bool>{false, true, false, true, false, true, false, true}));
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, MileageByEmulation)
{
    struct Case {
        const char* emulation;
        const char* sent;
    };
    for (const Case& c : {Case{"QZPL", "\r\n~S,ESA\r\n~X6\r\n~S,ESZ\r\n\r\n"}, Case{"Auto", "\r\n~X6\r\n\r\n"},
                          Case{"", "\r\n~X6\r\n\r\n"}}) {
        printer_.ClearReceived();
        page_->Btn_ClearClick();
        CurrentEmulation.Emulation = c.emulation;
        page_->Btn_TphMileage->click();
        EXPECT_TRUE(ReceivedExactly(c.sent)) << c.emulation;
        EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply())) << c.emulation;
    }
}

TEST_F(MedrixPage, DotTestEndsAtBadDotOrFailsAfterSilence)
{
    page_->Btn_DotTest->click();
    EXPECT_TRUE(ReceivedExactly("\r\n^XGET,TPHRESISTANCE\r\n\r\n"));
    EXPECT_EQ(page_->ReplyLines(), Concat(LinesOf(sim::DiagnosticsDotReply()), {"TPH DOT TEST End!!"}));
    EXPECT_EQ(page_->ggProgress->value(), 0);
    EXPECT_TRUE(AllEnabled());

    page_->Btn_ClearClick();
    // Long enough for the first line to come however busy the machine is.
    page_->Timings.dotTestTimeoutMs = 1500;
    printer_.SetReply("^XGET,TPHRESISTANCE", "Dot 1 : 1150\r\nDot 2 : 11");   // no "Bad Dot", then silence
    page_->Btn_DotTest->click();
    EXPECT_EQ(page_->ReplyLines(),
              (Lines{"Dot 1 : 1150", "TPH Dot Test : the reply stopped before it was complete", "TPH DOT TEST Failure!!"}));
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, CommandsWithoutReplyGoOutExactly)
{
    struct Case {
        const char* emulation;
        QPushButton* TMedrixFrame::*button;
        const char* sent;
    };
    const Case cases[] = {
        {"", &TMedrixFrame::Btn_Buzzer, "\r\n^XSET,BEEP,1\r\n\r\n"},
        {"QZPL", &TMedrixFrame::Btn_ResetPrinter, "\r\n~JR\r\n\r\n"},
        {"QEPL", &TMedrixFrame::Btn_ResetPrinter, "\r\n~Z\r\n\r\n"},
        {"", &TMedrixFrame::Btn_FacDefault, "\r\n~~INTERNALCOMMAND+INIT\r\n\r\n"},
    };
    messageAnswer_ = dialogs::Result::Yes;
    for (const auto& c : cases) {
        printer_.ClearReceived();
        CurrentEmulation.Emulation = c.emulation;
        ((*page_).*(c.button))->click();
        EXPECT_TRUE(ReceivedExactly(c.sent));
    }
    EXPECT_TRUE(page_->ReplyLines().empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "This action will change the parameters of the printer. Do you want to continue "
                                 "to perform this function?");
    EXPECT_EQ(messages_[0].caption, "Medrix");
    EXPECT_EQ(messages_[0].buttons, dialogs::Yes | dialogs::No);
    EXPECT_EQ(messages_[0].icon, dialogs::Icon::Warning);
    EXPECT_EQ(messages_[0].defaultButton, dialogs::No) << "Return must not reset the printer";
}

TEST_F(MedrixPage, FactoryDefaultAnsweredNoSendsNothing)
{
    messageAnswer_ = dialogs::Result::No;
    page_->Btn_FacDefault->click();
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_TRUE(AllEnabled());
}

// The real question box: Return, pressed as soon as it shows, answers No.
TEST_F(MedrixPage, ReturnInTheFactoryDefaultQuestionSendsNothing)
{
    dialogs::Hooks real;
    real.file = [](const dialogs::FileRequest&) { return QString(); };
    dialogs::SetHooks(real);
    QString asked;
    bool pressed = false;
    std::function<void()> pressReturn = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, page_.get(), pressReturn);   // not shown yet
            return;
        }
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
        pressed = true;
    };
    QTimer::singleShot(0, page_.get(), pressReturn);
    page_->Btn_FacDefault->click();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("This action will change the parameters of the printer."))) << asked.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Return closed the box";
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_TRUE(ReceivedExactly(""));
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, StatusQueryDecodesByEmulation)
{
    struct Case {
        const char* emulation;
        const char* reply;   // nullptr: the default "\r\n00\r\n"
        const char* line;
    };
    const Case cases[] = {
        {"", nullptr, "Ready (00)"},
        {"QEPL", nullptr, "No Error (00)"},
        {"QZPL", "\r\n50\r\n", "Printer is Printing (50)"},
        {"QEPL", "\r\n50\r\n", "Printer Buzy (50)"},
        {"", "~S,CHECK\r\n02\r\n", "Paper Jam (02)"},
        {"", "\r\n0\r\n", "Unknown Status (0)"},
    };
    for (const auto& c : cases) {
        printer_.ClearReceived();
        page_->Btn_ClearClick();
        CurrentEmulation.Emulation = c.emulation;
        if (c.reply) printer_.SetReply("~S,CHECK", c.reply);
        page_->Btn_PrinterStatus->click();
        EXPECT_TRUE(ReceivedExactly("\r\n~S,CHECK\r\n\r\n"));
        EXPECT_EQ(page_->ReplyLines(), Lines{c.line}) << c.emulation << " " << (c.reply ? c.reply : "");
    }
}

// A printer that answers late, or with its echo first and the code a while after, is waited for:
// the code is judged once its line is in, on the network and on a serial line.
TEST_F(MedrixPage, StatusQueryWaitsForASlowPrinter)
{
    struct Case {
        bool serial;
        int delayMs;        // before the reply starts
        const char* reply;
        std::vector<std::string> cutAfter;
        const char* line;
    };
    const Case cases[] = {
        {false, 400, "\r\n01\r\n", {}, "Paper Out (01)"},
        {false, 0, "~S,CHECK\r\n04\r\n", {"~S,CHECK\r\n", "0"}, "Door Open (04)"},
        {true, 400, "\r\n01\r\n", {}, "Paper Out (01)"},
        {true, 0, "~S,CHECK\r\n04\r\n", {"~S,CHECK\r\n", "0"}, "Door Open (04)"},
    };
    // Each answer ends the wait once its code line is in; the silence that would end it is long.
    page_->Timings.statusWaitMs = 10000;
    for (const auto& c : cases) {
        NextCase(c.serial);
        printer_.SetReply("~S,CHECK", c.reply);
        printer_.SetReplyDelayMs(c.delayMs);
        sim::ReplyCuts cuts;
        cuts.after = c.cutAfter;
        cuts.pauseMs = 600;
        printer_.SetReplyCuts(cuts);
        page_->Btn_PrinterStatus->click();
        EXPECT_EQ(page_->ReplyLines(), Lines{c.line}) << (c.serial ? "serial " : "network ") << c.reply;
        EXPECT_TRUE(AllEnabled());
    }
}

TEST_F(MedrixPage, StatusQueryOfASilentOrGarbledPrinter)
{
    page_->Timings.statusWaitMs = 200;   // nothing is coming: a short silence tells it
    printer_.SetFault(sim::Fault{sim::FaultKind::Silence});
    page_->Btn_PrinterStatus->click();
    EXPECT_EQ(page_->ReplyLines(), Lines{"Unknown Status ()"});

    // A few bytes without a line end, ended by the printer's silence, are judged as they came: no
    // code of the table.
    page_->Btn_ClearClick();
    printer_.SetFault(sim::Fault{sim::FaultKind::Garbage});
    page_->Btn_PrinterStatus->click();
    const Lines garbled = page_->ReplyLines();
    ASSERT_EQ(garbled.size(), 1u);
    EXPECT_EQ(garbled[0].rfind("Unknown Status (", 0), 0u) << garbled[0];
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, DumpModeOnAndOff)
{
    TMedrixFrame& p = *page_;
    CurrentEmulation.Emulation = "QEPL";
    p.Btn_Dump->click();
    EXPECT_TRUE(ReceivedExactly("\r\n~S,DUMP\r\n\r\n"));
    EXPECT_EQ(p.DumpModeOn, 1);
    EXPECT_EQ(accesskeys::PlainCaption(p.Btn_Dump->text()), "Dump Mode (ON)");
    EXPECT_FALSE(p.Btn_PrinterConfig->isEnabled());
    EXPECT_TRUE(p.Btn_PrinterStatus->isEnabled());
    EXPECT_TRUE(host_.menuEnabled);

    // The printer in dump mode answers the status query with 89; the general table calls it so.
    CurrentEmulation.Emulation = "";
    p.Btn_PrinterStatus->click();
    EXPECT_EQ(p.ReplyLines(), Lines{"Dump Mode (89)"});
    EXPECT_FALSE(p.Btn_PrinterConfig->isEnabled());

    printer_.ClearReceived();
    p.Btn_Dump->click();
    EXPECT_TRUE(ReceivedExactly("~S,FEED\r\n\r\n"));
    EXPECT_EQ(p.DumpModeOn, 0);
    EXPECT_EQ(accesskeys::PlainCaption(p.Btn_Dump->text()), "Dump Mode (OFF)");
    EXPECT_TRUE(AllEnabled());

    printer_.ClearReceived();
    CurrentEmulation.Emulation = "QZPL";
    p.Btn_Dump->click();
    p.Btn_Dump->click();
    EXPECT_TRUE(ReceivedExactly("\r\n~JD\r\n\r\n\r\n~JE\r\n\r\n"));
}

TEST_F(MedrixPage, DumpModeStaysAsItWasWhenThePortDoesNotOpen)
{
    const QString caption = page_->Btn_Dump->text();
    printer_.Stop();
    page_->Btn_Dump->click();
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(page_->DumpModeOn, 0);
    EXPECT_EQ(page_->Btn_Dump->text(), caption);
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, CutterTestTakesTheEmulationFromTheIdentifyAnswer)
{
    sim::Identity id;
    id.bootForm = true;
    id.version = "E1.001";
    printer_.SetIdentity(id);
    page_->Btn_Cutter->click();
    EXPECT_EQ(CurrentEmulation.Emulation, "QEPL");
    EXPECT_TRUE(ReceivedExactly("\r\n~B\r\n\r\n\r\n^XSETCUT,DOCUTTING,1\r\n\r\n~S,CHECK\r\n\r\n~S,CANCEL\r\n\r\n"));
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
                                          "No Error (00)", "Result ==> Cutter Test OK"}));
    EXPECT_EQ(page_->ggProgress->value(), 0);
    EXPECT_TRUE(AllEnabled());

    // A status other than 00 means no cutter; the plain identify form leaves the emulation.
    page_->Btn_ClearClick();
    id.bootForm = false;
    id.version = "Z1.001";
    printer_.SetIdentity(id);
    printer_.SetReply("~S,CHECK", "\r\n01\r\n");
    page_->Btn_Cutter->click();
    EXPECT_EQ(CurrentEmulation.Emulation, "QEPL");
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Test Command : ^XSETCUT,DOCUTTING,1", "Check Status : ~S,CHECK",
                                          "Syntax Error (01)", "Result ==> No Cutter"}));

    page_->Btn_ClearClick();
    id.bootForm = true;
    id.version = "G1.001";
    printer_.SetIdentity(id);
    page_->Btn_Cutter->click();
    EXPECT_EQ(CurrentEmulation.Emulation, "QXPL");
    EXPECT_EQ(page_->ReplyLines()[2], "Paper Out (01)");
}

// An answer with its model on a line before the firmware line, paused after "Model :" and after
// "F/W :": the read goes on to the firmware line and takes the emulation from its version.
TEST_F(MedrixPage, CutterTestReadsTheFirmwareLineAfterAModelLine)
{
    CurrentEmulation.Emulation = "QXPL";
    printer_.SetReply("~B", "BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 E1.001\r\n");
    sim::ReplyCuts cuts;
    cuts.after = {"Model :", "F/W :"};
    cuts.pauseMs = 150;
    printer_.SetReplyCuts(cuts);
    page_->Btn_Cutter->click();
    printer_.SetReplyCuts(sim::ReplyCuts{});
    EXPECT_EQ(CurrentEmulation.Emulation, "QEPL");
    EXPECT_EQ(page_->ReplyLines().back(), "Result ==> Cutter Test OK");
}

// A printer that does not say what it is is asked to cut nothing, and the test gives no result.
TEST_F(MedrixPage, CutterTestWithASilentPrinter)
{
    page_->Timings.identifyWaitMs = 200;
    page_->Timings.identifyTailWaitMs = 200;
    printer_.SetFault(sim::Fault{sim::FaultKind::Silence});
    CurrentEmulation.Emulation = "QZPL";
    page_->Btn_Cutter->click();
    EXPECT_EQ(CurrentEmulation.Emulation, "QZPL");
    EXPECT_EQ(page_->ReplyLines(), Lines{"Cutter Test : the printer did not answer"});
    EXPECT_TRUE(ReceivedExactly("\r\n~B\r\n\r\n"));
    EXPECT_EQ(page_->ggProgress->value(), 0);
    EXPECT_TRUE(AllEnabled());
}

// ---- Media sensing --------------------------------------------------------------------------

TEST_F(MedrixPage, SensingTestsSendTheirModeAndReportTheMedia)
{
    const std::string frame(25, '=');
    struct Case {
        QPushButton* TMedrixFrame::*button;
        const char* mode;
        std::string listing;
        Lines lines;
    };
    const Case cases[] = {
        {&TMedrixFrame::Btn_Reflect, "^G0", sim::DiagnosticsConfigListing("^Q50.0,3.0", "Gap"),
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "Reflective Sensing Mode"}},
        {&TMedrixFrame::Btn_Transmissive, "^G1", sim::DiagnosticsConfigListing("^Q60.0,4.0,-2.5", "Mark"),
         {frame, " Label With Marks", " Label Length = 60.0 mm", " Black Mark Width = 4.0 mm",
          " Black line to top of form position = -2.5 mm", " The position is within the black mark", frame,
          "See-Through Sensing Mode"}},
        {&TMedrixFrame::Btn_AutoCal, "^G2", sim::DiagnosticsConfigListing("^Q70.0,0.0,12.0", "See-through"),
         {frame, " Continuous Paper", " Label Length = 70.0 mm", " Feed Paper Length = 12.0 mm", frame,
          "See-Through Sensing Mode"}},
        {&TMedrixFrame::Btn_AutoCal, "^G2", sim::DiagnosticsConfigListing("^W104", "Gap"),
         {"Reflective Sensing Mode"}},
    };
    for (const auto& c : cases) {
        printer_.ClearReceived();
        page_->Btn_ClearClick();
        printer_.SetReply("^XGET,CONFIG", c.listing);
        ((*page_).*(c.button))->click();
        EXPECT_TRUE(
            ReceivedExactly(std::string("\r\n") + c.mode + "\r\n\r\n~~INTERNALCOMMANDV\r\n\r\n^XGET,CONFIG\r\n\r\n"));
        EXPECT_EQ(page_->ReplyLines(), c.lines) << c.mode;
        EXPECT_EQ(page_->ggProgress->value(), 0);
        EXPECT_TRUE(AllEnabled());
    }
}

TEST_F(MedrixPage, SensingFailsWhenNoPageMarkArrivesInTime)
{
    page_->Timings.sensingTimeoutMs = 400;
    // Data keeps arriving, byte by byte, but the listing never gets to "Page:" within the time.
    sim::Fault slow;
    slow.kind = sim::FaultKind::ByteByByte;
    slow.pieceDelayMs = 20;
    printer_.SetFault(slow);
    page_->Btn_AutoCal->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Auto-Sensing Fail", "No Data Return"}));
    EXPECT_TRUE(AllEnabled());

    page_->Btn_ClearClick();
    printer_.SetFault(sim::Fault{sim::FaultKind::Silence});
    page_->Btn_Reflect->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Auto-Sensing Fail", "No Data Return"}));
}

// ---- Communication test ---------------------------------------------------------------------

// The memo lines of a communication test with their times replaced by "T".
Lines WithoutTimes(const Lines& lines)
{
    Lines out;
    for (std::string l : lines) {
        const size_t colon = l.find(" : ");
        const size_t ms = l.find(" ms");
        if (colon != std::string::npos && ms != std::string::npos && ms > colon)
            l = l.substr(0, colon + 3) + "T" + l.substr(ms);
        out.push_back(l);
    }
    return out;
}

// The time a line of a communication test shows.
double TimeOf(const std::string& line)
{
    const size_t colon = line.find(" : ");
    const size_t ms = line.find(" ms");
    if (colon == std::string::npos || ms == std::string::npos || ms < colon) return -1;
    return std::stod(line.substr(colon + 3, ms - colon - 3));
}

// What a whole communication test shows when every query is judged alike.
Lines CommLines(const char* verdict, const char* average)
{
    Lines lines = {medrix::kCommPattern1Line, "Pre-Test : T ms"};
    for (int n = 1; n <= 5; ++n) lines.push_back("Test-" + std::to_string(n) + " : T ms " + verdict);
    lines.push_back(average);
    lines.push_back(medrix::kCommSeparatorLine);
    lines.push_back(medrix::kCommPattern2Line);
    for (int n = 1; n <= 5; ++n) lines.push_back("Test-" + std::to_string(n) + " : T ms " + verdict);
    lines.push_back(average);
    lines.push_back(medrix::kCommSeparatorLine);
    lines.push_back("");
    return lines;
}

const Lines kAllOk = CommLines("(OK)", "Average Time : T ms");
const Lines kAllNg = CommLines("(NG)", "Fail to test");

// Eleven status queries, each "\r\n~S,CHECK\r\n" with the CR LF that every command gets.
std::string CommQueries()
{
    std::string queries;
    for (int i = 0; i < 11; ++i) queries += "\r\n~S,CHECK\r\n\r\n";
    return queries;
}

TEST_F(MedrixPage, CommunicationTestJudgesEveryQuery)
{
    page_->Btn_CommTest->click();
    const Lines shown = page_->ReplyLines();
    EXPECT_EQ(WithoutTimes(shown), kAllOk);
    // One connection for pattern 1, one per query for pattern 2.
    printer_.WaitForConnections(6, kEventWaitMs);
    EXPECT_EQ(printer_.ConnectionCount(), 6u);
    EXPECT_TRUE(ReceivedExactly(CommQueries()));
    // The average is the mean of the shown times (to the hundredth).
    double sum = 0;
    for (int i = 2; i <= 6; ++i) sum += std::stod(shown[static_cast<size_t>(i)].substr(9));
    const double average = std::stod(shown[7].substr(15));
    EXPECT_NEAR(average, sum / 5, 0.011);
    EXPECT_TRUE(AllEnabled());
}

// A printer that answers late, or in pieces, on the network and on a serial line: every query
// waits for its answer's line to end and is judged on the whole answer; its time runs from the
// send to the answer, so it is never shorter than the printer took.
TEST_F(MedrixPage, CommunicationTestWaitsForASlowPrinter)
{
    struct Case {
        const char* name;
        bool serial;
        int delayMs;            // before the answer starts
        const char* reply;
        sim::ReplyCuts cuts;    // pieces after the delay
        int piecesMs;           // the least time the pieces add
    };
    auto twoPieces = [] {
        sim::ReplyCuts cuts;
        cuts.after = {"0"};
        cuts.pauseMs = 50;
        return cuts;
    };
    const Case cases[] = {
        {"network, 30 ms", false, 30, "\r\n00\r\n", {}, 0},
        {"network, 100 ms, two pieces", false, 100, "00\r\n", twoPieces(), 50},
        {"network, pieces", false, 0, "\r\n00\r\n", sim::ReplyCuts::Slow(7), 0},
        {"serial, 30 ms, two pieces", true, 30, "00\r\n", twoPieces(), 50},
        {"serial, 100 ms", true, 100, "\r\n00\r\n", {}, 0},
        {"serial, pieces", true, 0, "\r\n00\r\n", sim::ReplyCuts::Slow(11), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase(c.serial);
        printer_.SetReply("~S,CHECK", c.reply);
        printer_.SetReplyDelayMs(c.delayMs);
        printer_.SetReplyCuts(c.cuts);
        page_->Btn_CommTest->click();
        const Lines shown = page_->ReplyLines();
        ASSERT_EQ(WithoutTimes(shown), kAllOk);
        EXPECT_TRUE(ReceivedExactly(CommQueries()));
        const int least = c.delayMs + c.piecesMs;
        for (size_t first : {size_t{2}, size_t{10}}) {
            double smallest = 1e300, largest = 0;
            for (size_t i = first; i < first + 5; ++i) {
                const double ms = TimeOf(shown[i]);
                EXPECT_GE(ms, least) << shown[i];
                smallest = std::min(smallest, ms);
                largest = std::max(largest, ms);
            }
            const double average = TimeOf(shown[first + 5]);
            EXPECT_GE(average, smallest - 0.01) << shown[first + 5];
            EXPECT_LE(average, largest + 0.01) << shown[first + 5];
        }
        EXPECT_GE(TimeOf(shown[1]), least) << shown[1];
        EXPECT_TRUE(AllEnabled());
    }
}

// Answers that are more than the code are NG however quickly they come; an echo of the query
// before the code keeps its code with it, so no query takes an earlier query's answer as its own.
TEST_F(MedrixPage, CommunicationTestWithWrongAnswers)
{
    struct Case {
        const char* reply;
        std::vector<std::string> cutAfter;
    };
    const Case cases[] = {
        {"\r\n00 and more\r\n", {}},
        {"\r\n0\r\n", {}},
        {"\r\n00\r\nREADY\r\n", {}},
        // The code comes well after the echo's line.
        {"~S,CHECK\r\n00\r\n", {"~S,CHECK\r\n"}},
    };
    // An answer whose line is no code waits for the printer's silence: a short one here.
    page_->Timings.commWaitMs = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        page_->Btn_ClearClick();
        printer_.ClearReceived();
        printer_.SetReply("~S,CHECK", c.reply);
        sim::ReplyCuts cuts;
        cuts.after = c.cutAfter;
        cuts.pauseMs = 100;
        printer_.SetReplyCuts(cuts);
        page_->Btn_CommTest->click();
        EXPECT_EQ(WithoutTimes(page_->ReplyLines()), kAllNg);
        EXPECT_TRUE(ReceivedExactly(CommQueries()));
        EXPECT_TRUE(AllEnabled());
    }
    // Nothing of those answers is left for the next test.
    page_->Btn_ClearClick();
    printer_.SetReply("~S,CHECK", sim::DiagnosticsStatusReply("00"));
    page_->Btn_CommTest->click();
    EXPECT_EQ(WithoutTimes(page_->ReplyLines()), kAllOk);
}

// A printer that never answers, or whose answer never ends: every query is NG with the time it
// waited, both patterns fail and the test ends.
TEST_F(MedrixPage, CommunicationTestWithASilentOrTricklingPrinter)
{
    struct Case {
        const char* name;
        sim::FaultKind fault;
        int waitMs;          // the silence that ends a query's wait
        Lines lines;
    };
    Lines trickled = kAllNg;
    trickled.insert(trickled.begin() + 2, "Communication Test : the reply did not end in time");
    const Case cases[] = {
        {"silent", sim::FaultKind::Silence, 200, kAllNg},
        // A dot every 50 ms never lets the printer fall silent; the answer's own bound ends it.
        {"trickling", sim::FaultKind::Trickle, 5000, trickled},
    };
    page_->Timings.commAnswerLimitMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_->Btn_ClearClick();
        page_->Timings.commWaitMs = c.waitMs;
        sim::Fault fault;
        fault.kind = c.fault;
        fault.trickleDelayMs = 50;
        printer_.SetFault(fault);
        page_->Btn_CommTest->click();
        const Lines shown = page_->ReplyLines();
        EXPECT_EQ(WithoutTimes(shown), c.lines);
        if (c.fault == sim::FaultKind::Silence) {
            // Each query waited out the silence (which the link counts in whole milliseconds).
            for (size_t i : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u, 14u})
                EXPECT_GE(TimeOf(shown[i]), c.waitMs - 1) << shown[i];
        }
        EXPECT_FALSE(page_->Printer.IsOpen());
        EXPECT_TRUE(AllEnabled());
    }
}

// A port that stops opening after the first pattern: each query of the second is NG, and the
// box says once that the port did not open.
TEST_F(MedrixPage, CommunicationTestWhosePortStopsOpeningInTheSecondPattern)
{
    RefusingTcpPort refused;
    ASSERT_NE(refused.Port(), 0);
    auto queries = std::make_shared<std::atomic<int>>(0);
    const uint16_t port = refused.Port();
    printer_.SetHandler([queries, port](const std::string& line) -> std::optional<std::string> {
        if (line != "~S,CHECK") return std::nullopt;
        // The last query of the first pattern moves the remembered connection to a port that
        // refuses it.
        if (++*queries == 6) RememberNetworkPort(port);
        return sim::DiagnosticsStatusReply("00");
    });
    page_->Btn_CommTest->click();
    Lines expected = kAllOk;
    for (size_t i = 10; i <= 14; ++i) expected[i].replace(expected[i].size() - 4, 4, "(NG)");
    expected[15] = "Fail to test";
    EXPECT_EQ(WithoutTimes(page_->ReplyLines()), expected);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text.toStdString(), "Unable to open the printer port.");
    EXPECT_EQ(queries->load(), 6);
    EXPECT_TRUE(AllEnabled());
}

// While a query waits, the window is served and the page takes no input: the printer answers a
// query only once the exchange has served the window after the query came.
TEST_F(MedrixPage, CommunicationTestServesTheWindowWhileItWaits)
{
    struct Served {
        std::mutex mu;
        std::condition_variable cv;
        int times = 0;
    };
    auto served = std::make_shared<Served>();
    bool busyEachTime = true;
    int times = 0;
    const std::function<void()> serve = GetLinkSettings().pump;
    UpdateLinkSettings([&](LinkSettings& s) {
        s.pump = [&, served] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++times;
                busyEachTime = busyEachTime && !page_->Btn_CommTest->isEnabled() && !page_->Btn_Clear->isEnabled() &&
                               !host_.menuEnabled;
                {
                    std::lock_guard<std::mutex> lock(served->mu);
                    ++served->times;
                }
                served->cv.notify_all();
            }
            if (serve) serve();
        };
    });
    printer_.SetHandler([served](const std::string& line) -> std::optional<std::string> {
        if (line != "~S,CHECK") return std::nullopt;
        std::unique_lock<std::mutex> lock(served->mu);
        const int before = served->times;
        served->cv.wait_for(lock, std::chrono::seconds(5), [&] { return served->times > before; });
        return sim::DiagnosticsStatusReply("00");
    });
    page_->Btn_CommTest->click();
    UpdateLinkSettings([&](LinkSettings& s) { s.pump = serve; });
    EXPECT_EQ(WithoutTimes(page_->ReplyLines()), kAllOk);
    EXPECT_GT(times, 0);
    EXPECT_TRUE(busyEachTime);
    EXPECT_TRUE(AllEnabled());
}

// ---- Console --------------------------------------------------------------------------------

TEST_F(MedrixPage, ConsoleSendsTypedLinesAndShowsTheReplyLines)
{
    page_->Btn_CmdMode->click();
    page_->Memo_Cmd->setPlainText(QStringLiteral("~S,CHECK\n~B"));
    page_->Btn_Send->click();
    EXPECT_TRUE(ReceivedExactly("~S,CHECK\r\n~B\r\n"));
    EXPECT_EQ(page_->ReplyLines(), (Lines{"", "00", "RL4 G1.001"}));
    EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
}

// Lines show as they complete; the printer's silence ends the last one, shown without its line end.
TEST_F(MedrixPage, ConsoleShowsTheLinesOfAReplyInPiecesAndTheLastAtItsSilence)
{
    printer_.SetReply("ASK", "A\r\nB\r\nC");
    sim::Fault pieces;
    pieces.kind = sim::FaultKind::Pieces;
    pieces.pieceSize = 1;
    pieces.pieceDelayMs = 15;
    printer_.SetFault(pieces);
    page_->Memo_Cmd->setPlainText(QStringLiteral("ASK"));
    page_->Btn_Send->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"A", "B", "C"}));

    // A silent printer adds nothing.
    page_->Btn_ClearClick();
    printer_.SetFault(sim::Fault{sim::FaultKind::Silence});
    page_->Btn_Send->click();
    EXPECT_TRUE(page_->ReplyLines().empty());
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, SendFileSendsTheWholeFileAndNothingElse)
{
    std::string data;
    for (int i = 0; i < 2500; ++i) data += static_cast<char>(i % 251);
    fileAnswer_ = QString::fromStdString(dir_.File("label.prn", data));
    page_->Btn_SendFile->click();
    ASSERT_EQ(fileRequests_.size(), 1u);
    EXPECT_FALSE(fileRequests_[0].save);
    EXPECT_EQ(fileRequests_[0].fileName.toStdString(), folder_);
    EXPECT_EQ(ReceivedAtLeast(2500), data);
    EXPECT_EQ(page_->ggProgress->maximum(), 2500);
    EXPECT_EQ(page_->ggProgress->value(), 0);
    EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(page_->ReplyLines().empty());

    // Exactly one block, then an empty file.
    printer_.ClearReceived();
    fileAnswer_ = QString::fromStdString(dir_.File("block.prn", data.substr(0, 1024)));
    page_->Btn_SendFile->click();
    EXPECT_EQ(ReceivedAtLeast(1024), data.substr(0, 1024));
    printer_.ClearReceived();
    fileAnswer_ = QString::fromStdString(dir_.File("empty.prn", ""));
    page_->Btn_SendFile->click();
    EXPECT_TRUE(ReceivedExactly(""));
    EXPECT_EQ(page_->ggProgress->maximum(), 1);   // never 0, which would show a busy bar
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, SendFileThatCannotBeReadIsReportedAndThePageComesBack)
{
    fileAnswer_ = QString::fromStdString(folder_ + "/missing.prn");
    page_->Btn_SendFile->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(fileAnswer_)) << messages_[0].text.toStdString();
    EXPECT_EQ(messages_[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
    EXPECT_EQ(page_->ggProgress->value(), 0);
    EXPECT_TRUE(host_.menuEnabled);
    EXPECT_TRUE(AllEnabled());

    // A folder is no file either, and a named pipe is refused, never waited on.
    const std::string pipe = folder_ + "/pipe.prn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {folder_, pipe}) {
        messages_.clear();
        fileAnswer_ = QString::fromStdString(path);
        page_->Btn_SendFile->click();
        ASSERT_EQ(messages_.size(), 1u) << path;
        EXPECT_EQ(messages_[0].text.toStdString(), "Cannot open file \"" + path + "\". It is not a file.");
        EXPECT_EQ(printer_.ConnectionCount(), 0u);
        EXPECT_TRUE(AllEnabled());
    }
}

TEST_F(MedrixPage, CancellingTheFileDialogChangesNothing)
{
    fileAnswer_.clear();
    page_->Btn_SendFile->click();
    EXPECT_EQ(fileRequests_.size(), 1u);
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
    EXPECT_TRUE(AllEnabled());
}

// ---- Over a serial line ---------------------------------------------------------------------

TEST_F(MedrixPage, SerialLineStatusDotTestAndConsole)
{
    RememberPty();
    page_->Btn_PrinterStatus->click();
    EXPECT_EQ(page_->ReplyLines(), Lines{"Ready (00)"});

    // On a serial line the dot test reads the rest after "Bad Dot" before it ends.
    page_->Btn_ClearClick();
    printer_.SetReply("^XGET,TPHRESISTANCE", "Dot 1 : 1150\r\nBad Dot : 2\r\nDots 7, 9");
    page_->Btn_DotTest->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Dot 1 : 1150", "Bad Dot : 2", "Dots 7, 9", "TPH DOT TEST End!!"}));
    // However long the rest is, it is read until the printer pauses.
    page_->Btn_ClearClick();
    std::string dots = "Dots 1";
    for (int d = 2; dots.size() < 200; ++d) dots += ", " + std::to_string(d);
    printer_.SetReply("^XGET,TPHRESISTANCE", "Bad Dot : 60\r\n" + dots);
    page_->Btn_DotTest->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Bad Dot : 60", dots, "TPH DOT TEST End!!"}));

    page_->Btn_ClearClick();
    page_->Btn_TphMileage->click();
    EXPECT_EQ(page_->ReplyLines(), LinesOf(sim::DiagnosticsMileageReply()));
    EXPECT_TRUE(ReceivedExactly("\r\n~S,CHECK\r\n\r\n\r\n^XGET,TPHRESISTANCE\r\n\r\n\r\n^XGET,TPHRESISTANCE\r\n\r\n"
                                "\r\n~X6\r\n\r\n"));
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, SerialLineConfigurationSensingAndCommunicationTest)
{
    RememberPty();
    page_->Btn_PrinterConfig->click();
    EXPECT_EQ(page_->ReplyLines(), Concat({""}, Concat(LinesOf(sim::DiagnosticsConfigListing().substr(2)), {""})));

    page_->Btn_ClearClick();
    page_->Btn_Reflect->click();
    const Lines media = page_->ReplyLines();
    ASSERT_EQ(media.size(), 6u);
    EXPECT_EQ(media[1], " Label With Gaps");
    EXPECT_EQ(media[5], "Reflective Sensing Mode");

    page_->Btn_ClearClick();
    page_->Btn_CommTest->click();
    const Lines comm = WithoutTimes(page_->ReplyLines());
    ASSERT_EQ(comm.size(), 18u);
    EXPECT_EQ(comm[2], "Test-1 : T ms (OK)");
    EXPECT_EQ(comm[14], "Test-5 : T ms (OK)");
    EXPECT_EQ(comm[15], "Average Time : T ms");
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixPage, DotTestOnTheNetworkSkipsTheExtraReads)
{
    printer_.SetReply("^XGET,TPHRESISTANCE", "Dot 1 : 1150\r\nBad Dot : 2\r\nDots 7, 9");
    page_->Btn_DotTest->click();
    EXPECT_EQ(page_->ReplyLines(), (Lines{"Dot 1 : 1150", "Bad Dot : 2", "TPH DOT TEST End!!"}));
}

}  // namespace
