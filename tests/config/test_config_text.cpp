// The printer texts of the "Printer Configuration" tab: reply parsers and the Set command text.
#include "pages/config/TavsetText.h"

#include <gtest/gtest.h>

using namespace tavset;

namespace {

using T = ConfigTarget;

std::string Listing(const std::string& body) { return "\r\nRL4 G1.001\r\n" + body + "Code Page: 850\r\n"; }

}  // namespace

TEST(ConfigText, SplitTextAndTrimFollowThePageRules)
{
    EXPECT_EQ(SplitAt(";", "A;B;"), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(SplitAt("\r\n", "\r\nX"), (std::vector<std::string>{"", "X"}));
    EXPECT_TRUE(SplitAt(";", "").empty());
    EXPECT_EQ(SplitAt(",", "abc"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(TrimAnsi("\t\r\n 12 \x01\x7F"), "12 \x01\x7F") << "0x7F is no blank";
    EXPECT_EQ(TrimAnsi(" \r\n"), "");
    EXPECT_EQ(TrimAnsi("\x1F" "a b" "\x20"), "a b");
}

TEST(ConfigText, IntegersAreWholeDecimalNumbersOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},   {"-25", true, -25},  {"+7", true, 7},       {"0", true, 0},
        {"1.5", false, 0},  {"1e2", false, 0},   {"", false, 0},        {"-", false, 0},
        {" 7", false, 0},   {"7\r", false, 0},   {"abc", false, 0},     {"99999999999", false, 0},
        {"2147483647", true, 2147483647},        {"-2147483648", true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ParseDecimalInt(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(ConfigText, ControlCharactersAreFound)
{
    EXPECT_FALSE(HasControlChar("Pass ^word~"));
    EXPECT_TRUE(HasControlChar("a\r\nb"));
    EXPECT_TRUE(HasControlChar("a\tb"));
    EXPECT_TRUE(HasControlChar("a\x7F"));
    EXPECT_FALSE(HasControlChar("\xE9t\xE9"));   // Latin-1 letters are text
}

TEST(ConfigText, ConfigListingGivesTheSettingsInReplyOrder)
{
    struct Case {
        std::string body;
        std::vector<ConfigAssign> expected;
    } cases[] = {
        {"^H10\r\n^S4\r\n^O2\r\n^D5\r\n^AT\r\n^E12\r\n",
         {{T::Darkness, 10}, {T::Speed, 2}, {T::Stripper, 2}, {T::PerCut, 5}, {T::PrintingMode, 0}, {T::StopPos, 12}}},
        // Lower-case lines are read after the upper-casing.
        {"^h5\r\n^aT\r\n", {{T::Darkness, 5}, {T::PrintingMode, 0}}},
        // Unknown values: no item chosen; a stripper out of the list is "0 (None)".
        {"^H25\r\n^S1\r\n^O7\r\n", {{T::Darkness, -1}, {T::Speed, -1}, {T::Stripper, 0}}},
        {"^AD\r\n^AX\r\n", {{T::PrintingMode, 1}, {T::PrintingMode, 1}}},
        // A value that is not a number skips its line only.
        {"^Eabc\r\n^E1.5\r\n^D1e2\r\n^E7\r\n", {{T::StopPos, 7}}},
        // Blanks split lines; "Option:" is a blank; the serial line is no setting.
        {"Cutter Option:^D3 ^O1\r\nSerial port: 96,N,8,1\r\n", {{T::PerCut, 3}, {T::Stripper, 1}}},
        // The value runs up to the prefix's next occurrence.
        {"^H10^H5\r\n", {{T::Darkness, 10}}},
        {"^\r\nX\r\n^Q5\r\n", {}},
    };
    for (const Case& c : cases) {
        std::string emulation;
        const ConfigReplyValues v = ParseConfigReply(Listing(c.body), emulation);
        EXPECT_EQ(v.assigns, c.expected) << c.body;
        EXPECT_EQ(emulation, "QXPL");
        EXPECT_EQ(v.simulationIndex, 1);
    }
}

TEST(ConfigText, TheLetterBeforeTheFirstDotChoosesTheEmulation)
{
    struct Case {
        const char* reply;
        std::optional<int> index;
        const char* emulation;   // starting from "Start"
    } cases[] = {
        {"xG1.0", 1, "QXPL"},   {"xV1.0", 0, "Auto"},   {"xQ1.0", 0, "Start"}, {"xg1.0", 1, "QXPL"},
        {"xE1.0", 2, "QEPL"},   {"xZ1.0", 3, "QZPL"},   {"xD1.0", 4, "QDPL"},  {"xP1.0", 0, "QCPL"},
        {"no dot", std::nullopt, "Start"},               {"1.5", std::nullopt, "Start"},
        {".5", std::nullopt, "Start"},
    };
    for (const Case& c : cases) {
        std::string emulation = "Start";
        const ConfigReplyValues v = ParseConfigReply(c.reply, emulation);
        EXPECT_EQ(v.simulationIndex, c.index) << c.reply;
        EXPECT_EQ(emulation, c.emulation) << c.reply;
    }
}

TEST(ConfigText, NetConfigItemsAreCaseSensitiveAndSkipWhatDoesNotConvert)
{
    struct Case {
        const char* reply;
        std::vector<ConfigAssign> expected;
    } cases[] = {
        {"^G2;^XSET,CODEPAGE,14;^XSET,BACKFEED,1;^XSET,TOPOFFORM,3;^XSET,BUZZER,1;^Y96,N,8,1\r\n",
         {{T::AutoSensorMode, 2}, {T::Codepage, 14}, {T::SmartBack, 1}, {T::TopOfForm, 3}, {T::Buzzer, 1}}},
        {"^XSET,CODEPAGE,5;", {{T::Codepage, 5}}},
        // Only the first text found counts.
        {"^XSET,BUZZER,1,CODEPAGE,07", {{T::Codepage, 7}}},
        // Items starting with a blank or a CR, and lower case, are not items of the printer.
        {" ^G1;\r\n^G1;^g1;^xSET,BUZZER,1", {}},
        // A one-digit code page followed by another character does not convert; followed by its
        // line end (or a CR alone) it is that digit, as is a sensor mode before its line end.
        {"^XSET,CODEPAGE,5x;^Gx;^G1.5", {}},
        {"^XSET,CODEPAGE,5\r\n;^G1\r\n", {{T::Codepage, 5}, {T::AutoSensorMode, 1}}},
        {"^XSET,BUZZER,1\r", {{T::Buzzer, 1}}},
        {"", {}},
        {";;^;^G", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNetConfigReply(c.reply), c.expected) << c.reply;
}

TEST(ConfigText, FirstLinesAndOffsets)
{
    EXPECT_EQ(ParseFirstLineIndex("3\r\n\r\n"), 3);
    EXPECT_EQ(ParseFirstLineIndex("12"), 12);
    EXPECT_EQ(ParseFirstLineIndex(""), std::nullopt);
    EXPECT_EQ(ParseFirstLineIndex("\r\n3\r\n"), std::nullopt);
    EXPECT_EQ(ParseFirstLineIndex("x\r\n"), std::nullopt);
    // Line-end characters are no part of the number: a CR whose LF has not come yet, an LF left
    // from an earlier line end.
    EXPECT_EQ(ParseFirstLineIndex("5\r"), 5);
    EXPECT_EQ(ParseFirstLineIndex("\n14\r\n"), 14);
    EXPECT_EQ(ParseFirstLineIndex("7\n"), 7);

    EXPECT_EQ(ParseOffsetReply("\r\n-25\r\n"), -25);
    EXPECT_EQ(ParseOffsetReply("450"), 450);
    EXPECT_EQ(ParseOffsetReply(""), std::nullopt);
    EXPECT_EQ(ParseOffsetReply("  \r\n"), std::nullopt);
    EXPECT_EQ(ParseOffsetReply("\r\n1.5\r\n"), std::nullopt);
    EXPECT_EQ(ParseOffsetReply("\n-3\r"), -3);
}

// An offset, LCD language or keyboard reply, once its read has ended: its value is the first line
// with text that is not the printer's echo of the query, ended by a CR, an LF or the printer's
// silence. Fed one byte at a time, the watch ends the read at that line end and not before, and
// says from the value's first character on that the silence would end it.
TEST(ConfigText, ValueLineRepliesHoldTheirValueOnceItCameWithOrWithoutItsLineEnd)
{
    using S = ReplyState;
    using P = ReplyProgress;
    struct Case {
        const char* name;
        std::string reply;
        const char* echo;
        S state;
        size_t wholeAt;      // the bytes after which the watch first says whole; 0: never
        P atEnd;             // what the watch says after the last byte
        std::string value;   // for a whole reply
    } cases[] = {
        {"offset", "\r\n-10\r\n", kOffsetXEcho, S::Whole, 6, P::Whole, "-10"},
        {"offset ended by its CR", "\r\n-10\r", kOffsetXEcho, S::Whole, 6, P::Whole, "-10"},
        {"language", "3\r\n\r\n", kLanguageEcho, S::Whole, 2, P::Whole, "3"},
        {"LF alone", "14\n", kKeyboardEcho, S::Whole, 3, P::Whole, "14"},
        {"an LF left before the value", "\n5\r", kKeyboardEcho, S::Whole, 3, P::Whole, "5"},
        {"value line without its end", "\r\n-1", kOffsetXEcho, S::Whole, 0, P::WholeIfQuiet, "-1"},
        {"bare value", "12", kOffsetXEcho, S::Whole, 0, P::WholeIfQuiet, "12"},
        {"value, then a line cut short", "\r\n5\r\nXY", kOffsetXEcho, S::Whole, 4, P::Whole, "5"},
        {"echo, then the value", "\r\n~S,OFFSETX\r\n\r\n\r\n-10\r\n", kOffsetXEcho, S::Whole, 22, P::Whole, "-10"},
        {"echo between blanks", " ~S,OFFSETY \r\n\t\r\n7\r\n", kOffsetYEcho, S::Whole, 19, P::Whole, "7"},
        {"language echoed", "^XGET,LANGUAGE\r\n\r\n3\r\n\r\n", kLanguageEcho, S::Whole, 20, P::Whole, "3"},
        {"echo, then a value without its end", "\r\n~S,OFFSETX\r\n\r\n-1", kOffsetXEcho, S::Whole, 0,
         P::WholeIfQuiet, "-1"},
        {"echo alone", "\r\n~S,OFFSETX\r\n\r\n", kOffsetXEcho, S::StoppedShort, 0, P::Incomplete, ""},
        {"echo without its line end", "~S,OFFSETX", kOffsetXEcho, S::StoppedShort, 0, P::Incomplete, ""},
        {"echo cut short", "\r\n~S,OFF", kOffsetXEcho, S::StoppedShort, 0, P::Incomplete, ""},
        // Only the first line with text can be the echo, and only when it reads as this query's.
        {"another query's echo", "\r\n~S,OFFSETY\r\n", kOffsetXEcho, S::Whole, 13, P::Whole, "~S,OFFSETY"},
        {"the echo twice", "~S,OFFSETX\r\n~S,OFFSETX\r\n", kOffsetXEcho, S::Whole, 23, P::Whole, "~S,OFFSETX"},
        {"longer than the echo", "~S,OFFSETX1\r\n", kOffsetXEcho, S::Whole, 12, P::Whole, "~S,OFFSETX1"},
        {"nothing", "", kOffsetXEcho, S::Empty, 0, P::Incomplete, ""},
        {"blank lines", "\r\n \t\r\n\r\n", kKeyboardEcho, S::NoValue, 0, P::Incomplete, ""},
        {"blanks without a line end", "\r\n  ", kKeyboardEcho, S::NoValue, 0, P::Incomplete, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeValueLineReply(c.reply, c.echo), c.state);
        if (c.state == S::Whole) {
            EXPECT_EQ(ValueLine(c.reply, c.echo), c.value);
        }
        ReplyLineWatch watch(c.echo);
        size_t wholeAt = 0;
        P progress = P::Incomplete;
        for (size_t i = 0; i < c.reply.size(); ++i) {
            progress = watch.Progress(c.reply.substr(i, 1));
            if (progress == P::Whole && wholeAt == 0) wholeAt = i + 1;
        }
        EXPECT_EQ(wholeAt, c.wholeAt);
        EXPECT_EQ(progress, c.atEnd);
    }
    // The value line is what the parsers take.
    EXPECT_EQ(ParseOffsetReply(ValueLine("\r\n~S,OFFSETX\r\n\r\n\r\n-10\r\n", kOffsetXEcho)), -10);
    EXPECT_EQ(ParseFirstLineIndex(ValueLine("^XGET,KEYBOARD\r\n\r\n12\r\n\r\n", kKeyboardEcho)), 12);
    // A blank line before the value (the rest of an earlier line end) is no part of the answer.
    EXPECT_EQ(ParseFirstLineIndex(ValueLine("\r\n3\r\n", kLanguageEcho)), 3);
    EXPECT_EQ(ParseFirstLineIndex(ValueLine("\n5\r", kKeyboardEcho)), 5);
}

// A NETCONFIG reply counts once a line with text other than the echo has come, its line ended by
// a line end or by the printer's silence; one that brought nothing but the echo stopped short.
TEST(ConfigText, NetConfigRepliesCountOnceTheirItemsCame)
{
    using S = ReplyState;
    const std::string whole = "^G2;^XSET,CODEPAGE,14;^XSET,BACKFEED,1;^Y96,N,8,1\r\n";
    const std::pair<std::string, S> cases[] = {
        {whole, S::Whole},
        {whole.substr(0, whole.size() - 1), S::Whole},
        {"^G2;^XSET,CODEPAGE,5;\r\n", S::Whole},   // a reply without the last item
        {whole + "  ", S::Whole},
        {"^XSET,NETCONFIG\r\n\r\n" + whole, S::Whole},
        {whole.substr(0, whole.find("CODEPAGE,1") + 10), S::Whole},
        {"^G2;\r\n^XSET,CODEP", S::Whole},
        {whole.substr(0, whole.size() - 2), S::Whole},
        {"^XSET,NETCONFIG\r\n\r\n", S::StoppedShort},
        {"^XSET,NETC", S::StoppedShort},
        {"", S::Empty},
        {"\r\n \r\n", S::NoValue},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeNetConfigReply(c.first), c.second) << c.first;
    EXPECT_EQ(ParseNetConfigReply(AfterEcho("^XSET,NETCONFIG\r\n\r\n" + whole, kNetConfigEcho)),
              ParseNetConfigReply(whole));
    // An LF left from an earlier answer's line end does not spoil the first item.
    EXPECT_EQ(ParseNetConfigReply(AfterEcho("\n" + whole, kNetConfigEcho)), ParseNetConfigReply(whole));
    EXPECT_EQ(AfterEcho("\n" + whole, kNetConfigEcho), whole);
}

// Once the read has ended, the listing counts when its "Code Page:" line came, ended by a line end
// or by the printer's silence.
TEST(ConfigText, ListingCountsOnceItsCodePageLineCame)
{
    EXPECT_TRUE(ConfigListingWhole(Listing("^H10\r\n")));
    EXPECT_TRUE(ConfigListingWhole("Code Page: 850\r"));
    EXPECT_TRUE(ConfigListingWhole("Code Page:\n"));
    EXPECT_TRUE(ConfigListingWhole("\r\nRL4 G1.001\r\nCode Page: 850"));
    EXPECT_FALSE(ConfigListingWhole("\r\nRL4 G1.001\r\n^H10\r\n"));
    EXPECT_FALSE(ConfigListingWhole("\r\nRL4 G1.001\r\nCode Pa"));
    EXPECT_FALSE(ConfigListingWhole("code page: 850\r\n"));
    // Lines end at a CR or an LF alone too.
    std::string emulation;
    const ConfigReplyValues v = ParseConfigReply("\nRL4 G1.001\n^H10\r^S4\n^O2\rCode Page: 850", emulation);
    EXPECT_EQ(v.assigns, (std::vector<ConfigAssign>{{T::Darkness, 10}, {T::Speed, 2}, {T::Stripper, 2}}));
}

// The watch of a marker's line: whole once an LF, or a CR with anything after it, follows the
// marker, wherever the pieces fall (a CR at the very end may yet be followed by its LF), and whole
// if the printer falls quiet from the marker on.
TEST(ConfigText, MarkerLineWatchFollowsTheMarkersLineAcrossPieces)
{
    using P = ReplyProgress;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<P> progress;
    } cases[] = {
        {"one piece", {"x\r\nCode Page: 850\r\n"}, {P::Whole}},
        {"marker split", {"x\r\nCode P", "age: 850", "\n"}, {P::Incomplete, P::WholeIfQuiet, P::Whole}},
        {"marker split at every byte", {"C", "o", "d", "e", " ", "P", "a", "g", "e", ":", "\r", "\n"},
         {P::Incomplete, P::Incomplete, P::Incomplete, P::Incomplete, P::Incomplete, P::Incomplete,
          P::Incomplete, P::Incomplete, P::Incomplete, P::WholeIfQuiet, P::WholeIfQuiet, P::Whole}},
        {"line end before the marker", {"\r\nCode Page:", " 850"}, {P::WholeIfQuiet, P::WholeIfQuiet}},
        {"ends with the marker's line", {"Code Page: 850", "\r", "\n"}, {P::WholeIfQuiet, P::WholeIfQuiet, P::Whole}},
        {"a lone CR", {"Code Page: 850\r", "x"}, {P::WholeIfQuiet, P::Whole}},
        {"no marker", {"^H10\r\n", "Code\r\n"}, {P::Incomplete, P::Incomplete}},
    };
    for (const Case& c : cases) {
        MarkerLineWatch watch("Code Page:");
        std::vector<P> seen;
        for (const std::string& piece : c.pieces) seen.push_back(watch.Add(piece));
        EXPECT_EQ(seen, c.progress) << c.name;
    }
}

// The version runs to the reply's end, without the line end that closes it: an answer that ends
// right after its version keeps the version whole.
TEST(ConfigText, FirmwareVersionRunsToTheReplysEndWithoutItsLineEnd)
{
    EXPECT_EQ(FirmwareVersionFromIdentify("BOOT V1.00\r\nF/W : RL4 G1.001\r\n"), "RL4 G1.001");
    EXPECT_EQ(FirmwareVersionFromIdentify("BOOT V1.00\r\nF/W : PX-4 G1.001"), "PX-4 G1.001");
    EXPECT_EQ(FirmwareVersionFromIdentify("F/W : Z2.10"), "Z2.10");
    EXPECT_EQ(FirmwareVersionFromIdentify("F/W : Z2.10\r"), "Z2.10");
    EXPECT_EQ(FirmwareVersionFromIdentify("RL4 G1.001\r\n"), "");
    EXPECT_EQ(FirmwareVersionFromIdentify("F/W :"), "");
    EXPECT_EQ(FirmwareVersionFromIdentify("F/W :x"), "x");
}

TEST(ConfigText, EmulationSwitches)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Auto", "\r\n~S,ESA\r\n"},  {"QXPL", "\r\n~S,ESG\r\n"},        {"QEPL", "\r\n~S,ESE\r\n"},
        {"QZPL", "\r\n~S,ESZ\r\n"},  {"QPOS", "\r\n~S,ESL\r\n"},        {"QCPCL", "\r\n~S,ESCPCL\r\n"},
        {"QDPL", "\r\n~S,ESD\r\n"},  {"QCPL", "\r\n~S,ESA\r\n"},        {"", "\r\n~S,ESA\r\n"},
        {"qxpl", "\r\n~S,ESA\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(EmulationSwitchText(c.first), c.second) << c.first;
}

TEST(ConfigText, SetTextHoldsTheTickedItemsInTableOrder)
{
    ConfigSetInput none;
    EXPECT_EQ(ComposeConfigSet(none, "QXPL"), "\r\n\r\n~S,ESA\r\n\r\n~S,ESG\r\n\r\n");

    ConfigSetInput two;
    two.speed = true;
    two.speedText = "4";
    two.darkness = true;
    two.darknessText = "10";
    EXPECT_EQ(ComposeConfigSet(two, "QXPL"), "\r\n\r\n~S,ESA\r\n^H10\r\n^S4\r\n\r\n~S,ESG\r\n\r\n");

    ConfigSetInput all;
    all.darkness = all.speed = all.stripper = all.perCut = all.printingMode = all.stopPos = all.autoSensorMode =
        all.codepage = all.lcdLang = all.keyboard = all.buzzer = all.smartBack = all.topOfForm = all.xOffset =
            all.yOffset = all.rtc = all.simulation = all.lcdPwd = true;
    all.darknessText = "0";
    all.speedText = "14";
    all.stripperText = "2 (Applicator On)";
    all.perCutValue = 0;
    all.printingModeIndex = 1;
    all.stopPosValue = 40;
    all.autoSensorModeIndex = 2;
    all.codepageIndex = 14;
    all.lcdLangIndex = 9;
    all.keyboardIndex = 0;
    all.buzzerIndex = 1;
    all.smartBackIndex = 0;
    all.topOfFormIndex = 3;
    all.xOffsetValue = -25;
    all.yOffsetValue = 400;
    all.rtcText = FormatRtc(2025, 12, 31, 23, 59, 58);
    all.simulationText = "QCPCL";
    all.lcdPwdIndex = 1;
    all.lcdPwdText = "12^4";
    EXPECT_EQ(ComposeConfigSet(all, "QCPCL"),
              "\r\n\r\n~S,ESA\r\n^H0\r\n^S14\r\n^O2\r\n^D0\r\n^AD\r\n^E40\r\n^G2\r\n^XSET,CODEPAGE,14\r\n"
              "^XSET,LANGUAGE,9\r\n^XSET,KEYBOARD,0\r\n^XSET,BUZZER,1\r\n^XSET,SMARTBACK,0\r\n"
              "^XSET,TOPOFFORM,3\r\n~S,OFFSETX,-25\r\n~S,OFFSETY,400\r\n~D12,31,25,23,59,58\r\n"
              "^XSET,PASSWORD,1,12^4\r\n\r\n~S,ESCPCL\r\n\r\n");

    ConfigSetInput pwdOff;
    pwdOff.lcdPwd = true;
    pwdOff.lcdPwdIndex = 0;
    pwdOff.lcdPwdText = "ignored";
    pwdOff.printingMode = true;
    pwdOff.printingModeIndex = 0;
    EXPECT_EQ(ComposeConfigSet(pwdOff, ""), "\r\n\r\n~S,ESA\r\n^AT\r\n^XSET,PASSWORD,0\r\n\r\n~S,ESA\r\n\r\n");
}

TEST(ConfigText, ClockItemIsTwoDigitFields)
{
    EXPECT_EQ(FormatRtc(2024, 3, 7, 9, 5, 30), "03,07,24,09,05,30");
    EXPECT_EQ(FormatRtc(2000, 1, 1, 0, 0, 0), "01,01,00,00,00,00");
}

TEST(ConfigText, TickedSettingsWithoutAChosenItemAreNamed)
{
    ConfigSetInput in;
    EXPECT_TRUE(UnchosenSettings(in).empty()) << "nothing ticked";
    in.darkness = in.simulation = in.buzzer = in.perCut = in.xOffset = true;
    EXPECT_EQ(UnchosenSettings(in), (std::vector<std::string>{"Darkness", "Buzzer", "Simulation"}));
    in.darknessText = "3";
    in.buzzerIndex = 0;
    in.simulationText = "Auto";
    EXPECT_TRUE(UnchosenSettings(in).empty());
    in.lcdPwd = true;   // shown and ticked
    EXPECT_EQ(UnchosenSettings(in), (std::vector<std::string>{"LcdPwd"}));
}

TEST(ConfigText, ItemLists)
{
    EXPECT_EQ(DarknessItems().size(), 20u);
    EXPECT_EQ(DarknessItems().back(), "19");
    EXPECT_EQ(SpeedItems().front(), "2");
    EXPECT_EQ(SpeedItems().size(), 13u);
    EXPECT_EQ(CodepageItems().size(), 21u);
    EXPECT_EQ(CodepageItems()[14], "WINDOWS 1252");
    EXPECT_EQ(LcdLangItems(true)[8], "Japanese / Polish");
    EXPECT_EQ(LcdLangItems(false)[8], "Japanese");
    EXPECT_EQ(LcdLangItems(true)[6], "Traditonal Chinese");
    EXPECT_EQ(KeyboardItems().size(), 15u);
    EXPECT_EQ(SimulationItems().back(), "QCPCL");
}
