// The diagnostics page's texts without widgets: command variants, status codes, sensing and
// communication-test reports, reply-line splitting and "Customize.ini".
#include "pages/diagnostics/MedrixText.h"
#include "services/IniFile.h"
#include "tools/replies/DiagnosticsReplies.h"

#include <gtest/gtest.h>

using namespace medrix;

namespace {

using Lines = std::vector<std::string>;

TEST(MedrixCommands, EmulationChoosesTheVariantExactly)
{
    struct Case {
        const char* emulation;
        const char* mileage;
        const char* dumpOn;
        const char* dumpOff;
        const char* reset;
    };
    const Case cases[] = {
        {"QZPL", "\r\n~S,ESA\r\n~X6\r\n~S,ESZ\r\n", "\r\n~JD\r\n", "\r\n~JE\r\n", "\r\n~JR\r\n"},
        {"", "\r\n~X6\r\n", "\r\n~S,DUMP\r\n", "~S,FEED\r\n", "\r\n~Z\r\n"},
        {"Auto", "\r\n~X6\r\n", "\r\n~S,DUMP\r\n", "~S,FEED\r\n", "\r\n~Z\r\n"},
        {"QEPL", "\r\n~X6\r\n", "\r\n~S,DUMP\r\n", "~S,FEED\r\n", "\r\n~Z\r\n"},
        // Names compare with case.
        {"qzpl", "\r\n~X6\r\n", "\r\n~S,DUMP\r\n", "~S,FEED\r\n", "\r\n~Z\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MileageCommand(c.emulation), c.mileage) << c.emulation;
        EXPECT_EQ(DumpOnCommand(c.emulation), c.dumpOn) << c.emulation;
        EXPECT_EQ(DumpOffCommand(c.emulation), c.dumpOff) << c.emulation;
        EXPECT_EQ(ResetCommand(c.emulation), c.reset) << c.emulation;
    }
    EXPECT_EQ(SensingCommand("^G2"), "\r\n^G2\r\n\r\n~~INTERNALCOMMANDV\r\n\r\n^XGET,CONFIG\r\n");
    EXPECT_STREQ(kCutterCheckCommand, "~S,CHECK\r\n");
    EXPECT_STREQ(kStatusCommand, "\r\n~S,CHECK\r\n");
}

TEST(MedrixStatus, EveryCodeOfBothTables)
{
    struct Case {
        const char* code;
        const char* general;
        const char* qepl;
    };
    const Case cases[] = {
        {"00", "Ready", "No Error"},
        {"01", "Paper Out", "Syntax Error"},
        {"02", "Paper Jam", "Object Exceeded Label Bolder"},
        {"03", "Ribbon Out", "Bar Code Data Length Error"},
        {"04", "Door Open", "Insufficient Memory to Store Data"},
        {"05", "Rewinder Full", "Memory Configuration Error"},
        {"06", "Memory Full", "RS-232 Interface Error"},
        {"07", "Filename Not Found", "Paper or Ribbon Empty"},
        {"08", "Name Duplicate", "Duplicate Name"},
        {"09", "Unknown Syntax", "Name Not Found"},
        {"10", "Cutter Jam", "Not in Data Entry Mode"},
        {"11", "Ribbon Near End", "Printhead Up (Open)"},
        {"12", "Unknown Status", "Pause Mode or Paused in Peel Mode"},
        {"20", "Pause", "Unknown Status"},
        {"21", "In Setting Mode", "Unknown Status"},
        {"22", "In Keyboard Mode", "Unknown Status"},
        {"23", "Keyboard Inquire", "Unknown Status"},
        {"30", "Module Not Found", "Unknown Status"},
        {"31", "UID Error", "Unknown Status"},
        {"32", "No Counts", "Unknown Status"},
        {"50", "Printer is Printing", "Printer Buzy"},
        {"60", "Data in Process", "Unknown Status"},
        {"62", "TPH Over Heat", "Unknown Status"},
        {"80", "Unknown Status", "Undefined"},
        {"81", "Unknown Status", "Cutter Jammed or Not Installed"},
        {"82", "Unknown Status", "AutoSense or Sensor Failure"},
        {"83", "Unknown Status", "Illegal Interrupt Occurred"},
        {"84", "Unknown Status", "Excessive Media Feeding"},
        {"89", "Dump Mode", "Unknown Status"},
        {"90", "Self Test", "Unknown Status"},
        {"91", "Configuration", "Unknown Status"},
        {"92", "Directory", "Unknown Status"},
        {"93", "TPH Test", "Unknown Status"},
        {"94", "Auto Detection", "Unknown Status"},
        // Codes compare as whole texts.
        {"0", "Unknown Status", "Unknown Status"},
        {"000", "Unknown Status", "Unknown Status"},
        {"00 ", "Unknown Status", "Unknown Status"},
        {"", "Unknown Status", "Unknown Status"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusText(c.code, "!"), std::string(c.general) + "!") << c.code;
        EXPECT_EQ(StatusTextQepl(c.code, ""), c.qepl) << c.code;
        const std::string suffix = std::string(" (") + c.code + ")";
        EXPECT_EQ(StatusLine(c.code, "QEPL"), c.qepl + suffix) << c.code;
        EXPECT_EQ(StatusLine(c.code, "QZPL"), c.general + suffix) << c.code;
        EXPECT_EQ(StatusLine(c.code, "qepl"), c.general + suffix) << c.code;
    }
}

TEST(MedrixStatus, CodeOfAReply)
{
    struct Case {
        const char* reply;
        const char* code;
    };
    const Case cases[] = {
        {"\r\n00\r\n", "00"},
        {"00", "00"},
        {"~S,CHECK\r\n02\r\n", "02"},          // an echo line before the code
        {"a\r\nb\r\n  12 \r\n", "12"},
        {"", ""},
        {" \r\n \t", ""},
        {"\n01\n", "01"},                      // lone LFs are trimmed away at the ends
        // A lone LF or CR ends a line as CR LF does.
        {"x\ny\r\n", "y"},
        {"~S,CHECK\r02\r", "02"},
        {"~S,CHECK\n\n04", "04"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusCodeOfReply(c.reply), c.code) << c.reply;
}

// The status answer, fed in the pieces a printer might send: whole once a code line (two
// characters) other than the query's echo has ended, whole once quiet while the current line holds
// a complete code, otherwise not yet; and what a silence after the last piece makes of it.
TEST(MedrixStatus, AnswerIsWholeOnceItsCodeLineEnded)
{
    using P = ReplyProgress;
    struct Case {
        std::vector<std::string> pieces;
        P progress;              // after the last piece
        int wholeAt;             // the piece that makes it Whole; -1 for never
        bool atSilence;          // the reply, its last line ended by silence, holds an answer
        const char* code;        // the code judged (whole or at silence); nullptr: none
    };
    const Case cases[] = {
        {{"\r\n00\r\n"}, P::Whole, 0, true, "00"},
        {{"\r", "\n", "0", "0", "\r", "\n"}, P::Whole, 5, true, "00"},
        {{"\r\n", "00", "\r", "\n"}, P::Whole, 3, true, "00"},
        {{"~S,CHECK\r\n", "02\r\n"}, P::Whole, 1, true, "02"},      // the echo alone is no answer
        {{"~S,", "CHECK  \r\n", "\r\n", "50\n"}, P::Whole, 3, true, "50"},
        // A CR followed by anything ends its line; one at the very end waits for its LF.
        {{"\r02\r", "X"}, P::Whole, 1, true, "02"},
        {{"\r\n02\r"}, P::WholeIfQuiet, -1, true, "02"},
        {{"\r02\r", "\r"}, P::Whole, 1, true, "02"},
        // A bare code is whole once the printer falls quiet; so is one after the echo.
        {{"02"}, P::WholeIfQuiet, -1, true, "02"},
        {{"~S,CHECK\r\n", "0", "4"}, P::WholeIfQuiet, -1, true, "04"},
        // Lines that are no code do not end the wait: the code may still follow them.
        {{"Cutter Counter: 56\r\n", "\r\n00\r\n"}, P::Whole, 1, true, "00"},
        {{"Cutter Counter: 56\r\n"}, P::Incomplete, -1, true, "Cutter Counter: 56"},
        {{"00 and more\r\n"}, P::Incomplete, -1, true, "00 and more"},
        {{"\r\n0\r\n"}, P::Incomplete, -1, true, "0"},
        {{"\r\n0"}, P::Incomplete, -1, true, "0"},
        {{"~S,CHECKX\r\n"}, P::Incomplete, -1, true, "~S,CHECKX"},
        {{"~S,CHECK          X\r\n"}, P::Incomplete, -1, true, "~S,CHECK          X"},
        // The echo, or its start, is no answer even when the silence ends it.
        {{"~S,CHECK\r\n"}, P::Incomplete, -1, false, nullptr},
        {{"~S,CHECK"}, P::Incomplete, -1, false, nullptr},
        {{"\r\n~S"}, P::Incomplete, -1, false, nullptr},
        {{"\r\n \t\r\n", "\r\n"}, P::Incomplete, -1, false, nullptr},
        {{"\xA5\x5A", std::string(5000, 'x')}, P::Incomplete, -1, true, nullptr},
        // The first code line is the answer: what came behind it in the same piece is not.
        {{"\r\n01\r\nREADY\r\n"}, P::Whole, 0, true, "01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        StatusAnswerWatch watch;
        std::string reply;
        int wholeAt = -1;
        P progress = P::Incomplete;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            reply += c.pieces[i];
            progress = watch.Add(c.pieces[i]);
            if (progress == P::Whole && wholeAt < 0) wholeAt = static_cast<int>(i);
        }
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(wholeAt, c.wholeAt);
        EXPECT_EQ(watch.AnswerAtSilence(), c.atSilence);
        const StatusVerdict v = JudgeStatusReply(reply, watch, progress == P::Whole);
        if (c.code) {
            EXPECT_EQ(v.kind, StatusVerdict::Code);
            EXPECT_EQ(v.code, c.code);
        } else if (!c.atSilence) {
            EXPECT_EQ(v.kind, TrimAnsi(reply).empty() ? StatusVerdict::Nothing : StatusVerdict::Stopped);
        }
    }
}

TEST(MedrixIdentify, VersionAfterTheFirmwareMarker)
{
    EXPECT_EQ(FirmwareVersionOfIdentify("BOOT V1.00\r\nF/W : RL4 E1.001\r\n"), "RL4 E1.001");
    // An answer the printer ended by falling silent keeps its version's last character.
    EXPECT_EQ(FirmwareVersionOfIdentify("BOOT V1.00\r\nF/W : PX-4 G1.001"), "PX-4 G1.001");
    EXPECT_EQ(FirmwareVersionOfIdentify("F/W : RL4 E1.001\r"), "RL4 E1.001");
    // Only "F/W :" counts; the plain form gives nothing.
    EXPECT_EQ(FirmwareVersionOfIdentify("RL4 E1.001\r\n"), "");
    EXPECT_EQ(FirmwareVersionOfIdentify("Model : RL4 E1.001\r\n"), "");
    EXPECT_EQ(FirmwareVersionOfIdentify("F/W :"), "");
    EXPECT_EQ(FirmwareVersionOfIdentify("F/W :x"), "x");
    EXPECT_EQ(FirmwareVersionOfIdentify(""), "");
}

// Only a whole identify answer lets the cutter test go on: its firmware line ended, or, for an
// answer without one, its model line or its model-and-version line; the printer's silence ends the
// last of them.
TEST(MedrixIdentify, OnlyAWholeAnswerCounts)
{
    struct Case {
        const char* reply;
        bool answered;            // its lines ended
        bool answeredAtSilence;   // its last line ended by the printer's silence
    };
    const Case cases[] = {
        {"BOOT V1.00\r\nF/W : RL4 E1.001\r\n", true, true},
        {"BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 E1.001\r\n", true, true},
        {"BOOT V1.00\r\nModel : RL4\r\n", true, true},
        {"RL4 E1.001\r\n", true, true},
        {"BOOT V1.00\r\nModel : RL4\r\nF/W : RL4 E1.0", false, true},
        {"BOOT V1.00\r\nF/W : PX-4 G1.001", false, true},
        {"RL4 E1.001", false, true},
        // Nothing after "F/W :", or no firmware line at all: the answer never came.
        {"BOOT V1.00\r\nF/W :", false, false},
        {"BOOT V1.00\r\nF/W : \r", false, false},
        {"BOOT V1.00\r\n", false, false},
        {"RL4 E1.001 and more\r\n", false, false},
        {"\r\n", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdentifyAnswered(c.reply, false), c.answered) << ::testing::PrintToString(c.reply);
        EXPECT_EQ(IdentifyAnswered(c.reply, true), c.answeredAtSilence) << ::testing::PrintToString(c.reply);
    }
}

TEST(MedrixSensing, MediaReports)
{
    const std::string frame(25, '=');
    struct Case {
        const char* collected;
        const char* mode;
        Lines lines;
    };
    const Case cases[] = {
        {"x\r\n^Q50.0,3.0\r\nCode Page:", "^G0",
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "Reflective Sensing Mode"}},
        {"^Q60.0,4.0,+2.5\r\nPage:", "^G1",
         {frame, " Label With Marks", " Label Length = 60.0 mm", " Black Mark Width = 4.0 mm",
          " Black line to top of form position = +2.5 mm", " The position is outside the black mark", frame,
          "See-Through Sensing Mode"}},
        {"^Q60.0,4.0,-2.5\r\nPage:", "^G1",
         {frame, " Label With Marks", " Label Length = 60.0 mm", " Black Mark Width = 4.0 mm",
          " Black line to top of form position = -2.5 mm", " The position is within the black mark", frame,
          "See-Through Sensing Mode"}},
        // Continuous paper shows the third value as feed length, not the second.
        {"^Q70.0,0.0,12.0\r\nPage:", "^G0",
         {frame, " Continuous Paper", " Label Length = 70.0 mm", " Feed Paper Length = 12.0 mm", frame,
          "Reflective Sensing Mode"}},
        // Auto-calibration: the mode follows a "See" anywhere in the report.
        {"^Q50.0,3.0\r\nSensor: See-through\r\nPage:", "^G2",
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "See-Through Sensing Mode"}},
        {"Sensor: Gap\r\nPage:", "^G2", {"Reflective Sensing Mode"}},
        // Only the first line holding "^Q", and in it the first piece holding "^Q".
        {"^W104 ^Q50.0,3.0 ^Q1,2,3\r\n^Q9,9,9\r\nPage:", "^G0",
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "Reflective Sensing Mode"}},
        // Lines end at a lone LF or CR as at CR LF.
        {"x\n^Q50.0,3.0\nCode Page:", "^G0",
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "Reflective Sensing Mode"}},
        {"x\r^Q50.0,3.0\rPage:", "^G0",
         {frame, " Label With Gaps", " Label Length = 50.0 mm", " Gap Length = 3.0 mm", frame,
          "Reflective Sensing Mode"}},
        // A first "^Q" line without a usable count gives the mode line only.
        {"^Q50.0\r\n^Q50.0,3.0\r\nPage:", "^G0", {"Reflective Sensing Mode"}},
        {"^Q1,2,3,4\r\nPage:", "^G1", {"See-Through Sensing Mode"}},
        {"^Q\r\nPage:", "^G1", {"See-Through Sensing Mode"}},
        // The piece loses its first two characters whatever they are.
        {"x^Q5,6\r\nPage:", "^G0",
         {frame, " Label With Gaps", " Label Length = Q5 mm", " Gap Length = 6 mm", frame, "Reflective Sensing Mode"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SensingReport(c.mode, c.collected), c.lines) << c.collected;
}

TEST(MedrixComm, JudgementAverageAndFormat)
{
    EXPECT_TRUE(CommAnswerOk("00"));
    EXPECT_TRUE(CommAnswerOk("\r\n00\r\n"));
    EXPECT_FALSE(CommAnswerOk(""));
    EXPECT_FALSE(CommAnswerOk("0"));
    EXPECT_FALSE(CommAnswerOk("00 extra"));
    EXPECT_FALSE(CommAnswerOk("~S,CHECK\r\n00\r\n"));

    EXPECT_EQ(FormatMs(0), "0.00");
    EXPECT_EQ(FormatMs(0.004), "0.00");
    EXPECT_EQ(FormatMs(3.14159), "3.14");
    EXPECT_EQ(FormatMs(12.345678), "12.35");
    EXPECT_EQ(FormatMs(1234.5), "1234.50");

    CommTally tally;
    EXPECT_EQ(tally.AverageLine(), "Fail to test");
    EXPECT_EQ(tally.Judge(1, 1.0, "00"), "Test-1 : 1.00 ms (OK)");
    EXPECT_EQ(tally.Judge(2, 100.0, ""), "Test-2 : 100.00 ms (NG)");
    EXPECT_EQ(tally.Judge(3, 2.0, "\r\n01\r\n"), "Test-3 : 2.00 ms (OK)");
    EXPECT_EQ(tally.Judge(4, 50.0, "00 00"), "Test-4 : 50.00 ms (NG)");
    EXPECT_EQ(tally.Judge(5, 3.5, "20"), "Test-5 : 3.50 ms (OK)");
    // Three OK queries: the NG times stay out of the average.
    EXPECT_EQ(tally.OkCount(), 3);
    EXPECT_EQ(tally.AverageLine(), "Average Time : 2.17 ms");
    tally.Reset();
    EXPECT_EQ(tally.AverageLine(), "Fail to test");
    EXPECT_EQ(std::string(kCommSeparatorLine), std::string(21, '='));
}

TEST(MedrixReplyLines, PiecesBecomeWholeLines)
{
    ReplyLineSplitter s;
    std::string lines;
    EXPECT_FALSE(s.Feed("A\r", &lines));
    EXPECT_TRUE(s.Feed("\nB\r\nC", &lines));
    EXPECT_EQ(lines, "A\r\nB");
    EXPECT_EQ(s.Pending(), "C");
    EXPECT_FALSE(s.Feed("D", &lines));
    EXPECT_TRUE(s.Feed("\r\n", &lines));
    EXPECT_EQ(lines, "CD");
    EXPECT_EQ(s.Pending(), "");
    EXPECT_TRUE(s.Feed("\r\n", &lines));
    EXPECT_EQ(lines, "");
}

// CR LF, a lone CR and a lone LF each end a line wherever the pieces fall; a CR at the end of a
// piece waits for the next, whose LF makes one line end with it, never a blank line of its own.
TEST(MedrixReplyLines, EveryLineEndWhereverThePiecesFall)
{
    struct Case {
        std::vector<std::string> pieces;
        Lines lines;       // the lines handed out, each ended
        const char* last;  // the line the silence ends
    };
    const Case cases[] = {
        {{"A\rB\r", "C"}, {"A", "B"}, "C"},
        {{"A\nB\n"}, {"A", "B"}, ""},
        {{"A\r", "\nB\r", "\n"}, {"A", "B"}, ""},
        {{"A\r", "\r\nB"}, {"A", ""}, "B"},
        {{"A\n\rB"}, {"A", ""}, "B"},
        {{"Mileage: 1.2 km\r"}, {}, "Mileage: 1.2 km"},
        {{"\r\n"}, {""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        ReplyLineSplitter s;
        Lines shown;
        for (const std::string& piece : c.pieces) {
            std::string lines;
            if (!s.Feed(piece, &lines)) continue;
            // As the reply memo shows them: each line end a line break.
            const std::string text = ToLf(lines);
            for (size_t start = 0;;) {
                const size_t at = text.find('\n', start);
                shown.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
                if (at == std::string::npos) break;
                start = at + 1;
            }
        }
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(s.LastLine(), c.last);
    }
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLines("\r\n\r\n"), (Lines{"", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

// The line of a result's marker, fed in the pieces a printer might send: seen at the piece that
// completes the marker, ended at the piece that brings its line end (-1: never): an LF, or a CR and
// whatever follows it; and whether the line carries a value after the marker.
TEST(MedrixReplyLines, AMarkersLineEndsAtItsLineEnd)
{
    struct Case {
        std::vector<std::string> pieces;
        int seenAt;
        int endedAt;
        bool value;
    };
    const Case cases[] = {
        {{"Dot 1 : 1150\r\nBad Dot : 2\r\n"}, 0, 0, true},
        {{"Dot 2 : 1148\r\nBad Dot", " : 2", "\r\n"}, 0, 2, true},
        {{"Dot 2 : 1148\r\nBad", " D", "ot : 2\r", "\n"}, 2, 3, true},
        {{"B", "a", "d", " ", "D", "o", "t", "\r", "\n"}, 6, 8, false},
        // A line end before the marker ends nothing; a lone LF ends the line, and so does a CR once
        // anything follows it.
        {{"\r\n", "Bad Dot : 2\n", "\r", "x\r\n"}, 1, 1, true},
        {{"Bad Dot : 2\r", "x"}, 0, 1, true},
        {{"Bad Dot : 2"}, 0, -1, true},
        {{"Bad Dot :"}, 0, -1, false},
        {{"Bad Dot : \t", "\r\n"}, 0, 1, false},
        {{"Dot 1 : 1150\r\n", "Bad Do"}, -1, -1, false},
    };
    for (const Case& c : cases) {
        MarkerLineWatch watch("Bad Dot");
        int seenAt = -1, endedAt = -1;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            watch.Add(c.pieces[i]);
            if (watch.Seen() && seenAt < 0) seenAt = static_cast<int>(i);
            if (watch.LineEnded() && endedAt < 0) endedAt = static_cast<int>(i);
        }
        EXPECT_EQ(seenAt, c.seenAt) << ::testing::PrintToString(c.pieces);
        EXPECT_EQ(endedAt, c.endedAt) << ::testing::PrintToString(c.pieces);
        EXPECT_EQ(watch.HasValue(), c.value) << ::testing::PrintToString(c.pieces);
    }
}

// A long reply fed in small pieces is looked at once: each piece with at most the few characters
// before it that could begin the marker.
TEST(MedrixReplyLines, AMarkersLineIsLookedForOnlyInWhatIsNew)
{
    MarkerLineWatch watch("Bad Dot");
    std::string reply;
    for (int d = 1; d <= 20000; ++d) reply += "Dot " + std::to_string(d) + " : 1150\r\n";
    const size_t pieces = reply.size() / 5 + 1;
    for (size_t at = 0; at < reply.size(); at += 5) watch.Add(reply.substr(at, 5));
    EXPECT_FALSE(watch.Seen());
    EXPECT_LE(watch.Looked(), reply.size() + pieces * 6);
    watch.Add("Bad Dot : 0");
    for (int i = 0; i < 1000; ++i) watch.Add("x");
    watch.Add("\r\n");
    EXPECT_TRUE(watch.LineEnded());
    EXPECT_LE(watch.Looked(), reply.size() + pieces * 6 + 11 + 6 + 1000 * 2 + 3);
}

TEST(MedrixLineEnds, ControlTextsAndPrinterTexts)
{
    EXPECT_EQ(ToCrLf("a\nb"), "a\r\nb");
    EXPECT_EQ(ToCrLf("a\r\nb\rc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(ToCrLf("a\n\nb"), "a\r\n\r\nb");
    EXPECT_EQ(ToLf("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(ToLf("\r\n\r\n"), "\n\n");
}

// ---- Customize.ini --------------------------------------------------------------------------

TEST(MedrixCustomize, CommandsKeepTheirLineBreaksInOneLine)
{
    EXPECT_EQ(EncodeCustomCommand("~S,CHECK\r\n~B"), "~S,CHECKm(>o<)m~B");
    // Text from a control, with bare line feeds, is stored the same way.
    EXPECT_EQ(EncodeCustomCommand("a\nb\n"), "am(>o<)mbm(>o<)m");
    EXPECT_EQ(DecodeCustomCommand("~S,CHECKm(>o<)m~B"), "~S,CHECK\r\n~B");
    EXPECT_EQ(DecodeCustomCommand("M(>O<)M"), "M(>O<)M");   // case-sensitive
    EXPECT_EQ(StoredCaption("a\r\nb"), "a  b");
}

TEST(MedrixCustomize, WrittenThenReadBack)
{
    CustomButtons b;
    b.BtnNo = 3;
    b.Texts[0] = "Status";
    b.Commands[0] = "~S,CHECK\r\n~B";
    b.Texts[13] = "Last";
    b.Commands[13] = "line1\nline2";
    IniFile ini;
    WriteCustomButtons(ini, b);
    const std::string bytes = ini.ToBytes();
    EXPECT_NE(bytes.find("[Main]\r\nBtnNo=3\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Command=~S,CHECKm(>o<)m~B\r\n"), std::string::npos) << bytes;
    // All fourteen sections are written whatever the count.
    for (int n = 1; n <= 14; ++n) EXPECT_TRUE(ini.SectionExists("Button_" + std::to_string(n))) << n;
    // A command typed with bare line feeds stays on its one line.
    EXPECT_NE(bytes.find("Command=line1m(>o<)mline2\r\n"), std::string::npos) << bytes;

    IniFile again;
    again.LoadFromBytes(bytes);
    CustomButtons r = ReadCustomButtons(again);
    EXPECT_EQ(r.BtnNo, 3);
    EXPECT_EQ(r.Texts[0], "Status");
    EXPECT_EQ(r.Commands[0], "~S,CHECK\r\n~B");
    EXPECT_EQ(r.Texts[13], "Last");
    EXPECT_EQ(r.Commands[13], "line1\r\nline2");
    EXPECT_EQ(r.Commands[5], "");
}

TEST(MedrixCustomize, ReadingFollowsTheCount)
{
    struct Case {
        const char* file;
        int count;
        bool sectionsRead;
    };
    const Case cases[] = {
        {"[Main]\r\nBtnNo=3\r\n[Button_14]\r\nText=T14\r\n", 3, true},
        {"[main]\nbtnno = 20\n[BUTTON_14]\ntext=T14\n", 20, true},   // odd case, LF only
        {"[Main]\r\nBtnNo=-1\r\n[Button_14]\r\nText=T14\r\n", -1, true},
        {"[Main]\r\nBtnNo=0\r\n[Button_14]\r\nText=T14\r\n", 0, false},
        {"[Main]\r\nBtnNo=three\r\n[Button_14]\r\nText=T14\r\n", 0, false},
        {"[Button_14]\r\nText=T14\r\n", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.LoadFromBytes(c.file);
        CustomButtons b = ReadCustomButtons(ini);
        EXPECT_EQ(b.BtnNo, c.count) << c.file;
        EXPECT_EQ(b.Texts[13], c.sectionsRead ? "T14" : "") << c.file;
    }
}

TEST(MedrixCustomize, ShownButtonsAndTheEditorsCount)
{
    EXPECT_TRUE(CustomButtonShown(1, 1));
    EXPECT_FALSE(CustomButtonShown(2, 1));
    EXPECT_TRUE(CustomButtonShown(3, 3));
    EXPECT_FALSE(CustomButtonShown(4, 3));
    EXPECT_TRUE(CustomButtonShown(14, 20));
    // A negative count compares as a huge unsigned number: every button.
    EXPECT_TRUE(CustomButtonShown(14, -1));
    EXPECT_FALSE(CustomButtonShown(1, 0));

    struct Case {
        const char* typed;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {"5", 5, "5"},     {"0", 0, "0"},     {"14", 14, "14"}, {"+3", 3, "+3"},  {"05", 5, "05"},
        {"-3", 0, "0"},    {"20", 14, "14"},  {"", 0, "0"},     {"1.5", 0, "0"},  {"abc", 0, "0"},
        {"-", 0, "0"},     {" 3", 0, "0"},    {"99999999999999999999", 14, "14"},
        {"-99999999999999999999", 0, "0"},
    };
    for (const auto& c : cases) {
        ButtonCountCheck r = CheckButtonCount(c.typed);
        EXPECT_EQ(r.value, c.value) << c.typed;
        EXPECT_EQ(r.text, c.text) << c.typed;
    }
    EXPECT_TRUE(IsWholeNumber("-12"));
    EXPECT_FALSE(IsWholeNumber("+"));
    EXPECT_FALSE(IsWholeNumber("1e3"));
}

TEST(MedrixText, AConfigurationListingWithoutItsLastItemIsNotWhole)
{
    const std::string listing = sim::DiagnosticsConfigListing();
    struct Case {
        std::string reply;
        const char* line;
    };
    const Case cases[] = {
        {listing, ""},
        // Its last line counts once it has ended, or carries its value (the printer's silence
        // ended it then).
        {listing.substr(0, listing.size() - 1), ""},
        {listing.substr(0, listing.size() - 2), ""},
        {listing.substr(0, listing.find("Code Page:") + 10), "Printer Configuration : the reply stopped before it was complete"},
        {listing.substr(0, listing.find("Code Page:") + 11), "Printer Configuration : the reply stopped before it was complete"},
        {listing.substr(0, 40), "Printer Configuration : the reply stopped before it was complete"},
        {"", "Printer Configuration : the printer did not answer"},
    };
    for (const Case& c : cases) EXPECT_EQ(IncompleteListingLine("Printer Configuration", c.reply), c.line) << c.reply;
}

}  // namespace
