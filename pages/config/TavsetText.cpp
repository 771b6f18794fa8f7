/*
 * Turns printer replies into control values, and control values into printer command text, for the
 * configuration tab. Each fixed item list is built once in a function-local static and handed out
 * by reference, so the indexes the parsers produce follow the list order. ParseConfigReply and
 * ParseNetConfigReply split a reply into items led by '^' and emit ConfigAssign pairs in reply
 * order. The Judge functions, AfterEcho and ValueLine decide whether a Get reply is whole and pick
 * out its value line past the printer's echo. ComposeConfigSet builds the Set text from the ticked
 * fields, and UnchosenSettings lists ticked fields that have no choice.
 */
#include "pages/config/TavsetText.h"

#include "link/IdentifyAnswer.h"
#include "services/GlobalData.h"

#include <climits>
#include <cstdio>

namespace tavset {

namespace {

// Inclusive at both ends: Numbers(2, 14) gives the 13 texts "2" .. "14", and a from greater than
// to gives an empty list.
std::vector<std::string> Numbers(int from, int to)
{
    std::vector<std::string> items;
    for (int i = from; i <= to; ++i) items.push_back(std::to_string(i));
    return items;
}

// Exact, case-sensitive match on the first equal item, or -1 when none matches; for example "20"
// in DarknessItems gives -1, which the Darkness target reads as no item.
int IndexOfText(const std::vector<std::string>& items, const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) return static_cast<int>(i);
    }
    return -1;
}

// Blanks and control characters stand before and after a line's text; they are no part of it.
bool IsText(char c) { return static_cast<unsigned char>(c) > ' '; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The lines of a text: each CR and each LF ends one (a CR LF thus leaves an empty line between).
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop runs one step past the end so the text after the last line end becomes a final
    // line; a text ending in a line end thus adds a trailing empty line, and an empty text gives
    // one empty line.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLineEnd(text[i])) {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// The text without the line-end characters at its ends.
std::string WithoutLineEnds(const std::string& text)
{
    // Only CR and LF are stripped, and blanks stay: "\r\n 5\r" gives " 5".
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsLineEnd(text[start])) ++start;
    while (end > start && IsLineEnd(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Zero-pads to at least two characters: 7 gives "07", 123 stays "123", -3 gives "-3"; the buffer
// holds any int.
std::string Two(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

const std::vector<std::string>& DarknessItems()
{
    // Index and value coincide here: item i is the text of i.
    static const std::vector<std::string> items = Numbers(0, 19);
    return items;
}

const std::vector<std::string>& SpeedItems()
{
    // Index i stands for speed i + 2, so a reply value "4" maps to index 2.
    static const std::vector<std::string> items = Numbers(2, 14);
    return items;
}

const std::vector<std::string>& StripperItems()
{
    // ComposeConfigSet sends only the first character of the chosen text, so each item must keep
    // its digit first.
    static const std::vector<std::string> items = {"0 (None)", "1 (Stripper On)", "2 (Applicator On)"};
    return items;
}

const std::vector<std::string>& PrintingModeItems()
{
    // Index 0 pairs with "^AT" and index 1 with "^AD", both in ComposeConfigSet and in
    // ParseConfigReply.
    static const std::vector<std::string> items = {"Thermal Transfer", "Direct Thermal"};
    return items;
}

const std::vector<std::string>& AutoSensorModeItems()
{
    static const std::vector<std::string> items = {"Reflective", "See-through", "Auto"};
    return items;
}

const std::vector<std::string>& CodepageItems()
{
    // The index, not the text, goes out as the CODEPAGE value and comes back from NETCONFIG, so
    // this order is the mapping; 21 items give indexes 0 .. 20, which is why the codepage search
    // takes two characters.
    static const std::vector<std::string> items = {
        "CODEPAGE 850", "CODEPAGE 852", "CODEPAGE 437", "CODEPAGE 860", "CODEPAGE 863", "CODEPAGE 865",
        "CODEPAGE 857", "CODEPAGE 861", "CODEPAGE 862", "CODEPAGE 855", "CODEPAGE 866", "CODEPAGE 737",
        "CODEPAGE 851", "CODEPAGE 869", "WINDOWS 1252", "WINDOWS 1250", "WINDOWS 1251", "WINDOWS 1253",
        "WINDOWS 1254", "WINDOWS 1255", "WINDOWS 1257"};
    return items;
}

std::vector<std::string> LcdLangItems(bool configurationProgram)
{
    // Built anew on each call because the ninth item depends on the flag; the index is what
    // ComposeConfigSet sends as the LANGUAGE value.
    return {"English", "German", "French", "Spanish", "Italian", "Simplified Chinese", "Traditonal Chinese",
            "Turkish", configurationProgram ? "Japanese / Polish" : "Japanese", "Russian"};
}

const std::vector<std::string>& KeyboardItems()
{
    static const std::vector<std::string> items = {"US",      "UK",      "French",    "German",    "Spanish",
                                                   "Italian", "Finnish", "Dutch",     "Belgian",   "Russian",
                                                   "Norwegian", "Icelandic", "Swedish", "Greek", "Czech"};
    return items;
}

const std::vector<std::string>& OffOnItems()
{
    static const std::vector<std::string> items = {"OFF", "ON"};
    return items;
}

const std::vector<std::string>& TopOfFormItems()
{
    static const std::vector<std::string> items = {"0", "1", "2", "3"};
    return items;
}

const std::vector<std::string>& SimulationItems()
{
    // The order matches the simulationIndex ParseConfigReply gives: 0 Auto, 1 QXPL, 2 QEPL, 3
    // QZPL, 4 QDPL.
    static const std::vector<std::string> items = {"Auto", "QXPL", "QEPL", "QZPL", "QDPL", "QPOS", "QCPCL"};
    return items;
}

bool HasControlChar(const std::string& text)
{
    for (char c : text) {
        // Bytes 0x80 and above count as text because they are compared unsigned; an empty text
        // holds none.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

ConfigReplyValues ParseConfigReply(const std::string& reply, std::string& emulation)
{
    ConfigReplyValues out;
    // Upper-casing first lets the prefix letters and the emulation letter below match whatever
    // case the printer used.
    std::string text = UpperAnsi(reply);
    // The serial-line entry becomes an item that nothing below takes.
    text = ReplaceAll(text, "SERIAL PORT: ", "^Y");
    // The blank put in its place becomes a line end at the later split, so what followed "OPTION:"
    // starts a line of its own.
    text = ReplaceAll(text, "OPTION:", " ");
    EmulationFromFirmware(emulation, text);

    // The letter two places before the first '.' picks the emulation: for "ABG1.0" the dot is at
    // 4, text[2] is 'G', giving index 1. With no '.', or a '.' in the first two places,
    // simulationIndex stays unset; any other letter gives 0 (Auto).
    const size_t dot = text.find('.');
    if (dot != std::string::npos && dot >= 2) {
        switch (text[dot - 2]) {
        case 'G': out.simulationIndex = 1; break;
        case 'E': out.simulationIndex = 2; break;
        case 'Z': out.simulationIndex = 3; break;
        case 'D': out.simulationIndex = 4; break;
        default: out.simulationIndex = 0; break;
        }
    }

    // Each blank becomes CR LF, so each blank-separated word becomes a line; SplitLines ends a
    // line at each CR and each LF, so empty lines appear between them.
    text = ReplaceAll(text, " ", "\r\n");
    for (const std::string& line : SplitLines(text)) {
        // Lines shorter than two characters, the empty ones included, hold no prefix.
        if (line.size() < 2) continue;
        const std::string prefix = line.substr(0, 2);
        if (prefix[0] != '^') continue;
        const std::vector<std::string> pieces = SplitAt(prefix, line);
        if (pieces.size() < 2) continue;
        const std::string& value = pieces[1];
        int number = 0;
        switch (prefix[1]) {
        case 'E':
            if (ParseDecimalInt(value, &number)) out.assigns.push_back({ConfigTarget::StopPos, number});
            break;
        case 'H':
            // Darkness and Speed go by text lookup, so a value missing from the list is still
            // assigned, as -1; the numeric items are skipped when not integers.
            out.assigns.push_back({ConfigTarget::Darkness, IndexOfText(DarknessItems(), value)});
            break;
        case 'S':
            out.assigns.push_back({ConfigTarget::Speed, IndexOfText(SpeedItems(), value)});
            break;
        case 'O':
            if (ParseDecimalInt(value, &number)) {
                // With three stripper items, a number of 3 or more falls back to item 0.
                if (number >= static_cast<int>(StripperItems().size())) number = 0;
                out.assigns.push_back({ConfigTarget::Stripper, number});
            }
            break;
        case 'D':
            if (ParseDecimalInt(value, &number)) out.assigns.push_back({ConfigTarget::PerCut, number});
            break;
        case 'A':
            // Only exactly "T" gives thermal transfer (0); any other value gives 1.
            out.assigns.push_back({ConfigTarget::PrintingMode, value == "T" ? 0 : 1});
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<ConfigAssign> ParseNetConfigReply(const std::string& reply)
{
    struct Search {
        const char* text;
        size_t take;
        ConfigTarget target;
    };
    // take is how many characters after the key form the value: two for the codepage, so indexes
    // up to 20 fit, and one for the others.
    static const Search kSearches[] = {
        {"CODEPAGE,", 2, ConfigTarget::Codepage},
        {"BACKFEED,", 1, ConfigTarget::SmartBack},
        {"TOPOFFORM,", 1, ConfigTarget::TopOfForm},
        {"BUZZER,", 1, ConfigTarget::Buzzer},
    };
    std::vector<ConfigAssign> out;
    // Items are separated by ';' and are not upper-cased, unlike the config listing, so the keys
    // must match case.
    for (const std::string& item : SplitAt(";", reply)) {
        if (item.empty()) continue;
        const std::string prefix = item.substr(0, 2);
        const std::vector<std::string> pieces = SplitAt(prefix, item);
        // The prefix size is checked because a one-character item yields a one-character prefix.
        if (pieces.size() < 2 || prefix.size() < 2 || prefix[0] != '^') continue;
        const std::string& value = pieces[1];
        int number = 0;
        if (prefix[1] == 'G') {
            if (ParseDecimalInt(WithoutLineEnds(value), &number)) out.push_back({ConfigTarget::AutoSensorMode, number});
        } else if (prefix[1] == 'X') {
            // Only the first key found in an item counts: the break ends the search even when its
            // value is no integer. For example, "SET,CODEPAGE,12\r\n" takes "12" and gives 12.
            for (const Search& s : kSearches) {
                const size_t pos = value.find(s.text);
                if (pos == std::string::npos) continue;
                // A one-digit value before the item's line end is that digit.
                if (ParseDecimalInt(WithoutLineEnds(value.substr(pos + std::string(s.text).size(), s.take)), &number))
                    out.push_back({s.target, number});
                break;
            }
        }
    }
    return out;
}

std::optional<int> ParseFirstLineIndex(const std::string& reply)
{
    // Only the first piece is read; any later lines are ignored.
    const std::vector<std::string> pieces = SplitAt("\r\n", reply);
    if (pieces.empty()) return std::nullopt;
    // A CR LF split between reads, or a CR or an LF alone, is no part of the number.
    return ParseDecimalInt(WithoutLineEnds(pieces[0]));
}

std::optional<int> ParseOffsetReply(const std::string& reply)
{
    if (reply.empty()) return std::nullopt;
    return ParseDecimalInt(TrimAnsi(reply));
}

std::string FirmwareVersionFromIdentify(const std::string& reply)
{
    return TrimAnsi(FirmwareTextOfIdentify(reply));
}

// Checked on the raw reply, so the mixed-case key must appear exactly as written.
bool ConfigListingWhole(const std::string& reply) { return reply.find("Code Page:") != std::string::npos; }

namespace {

ReplyState JudgeAnswerLine(const std::string& reply, const std::string& echo)
{
    // The order of the checks matters: an answer after the echo makes the reply whole before an
    // open line or the echo can make it stopped short. Whatever remains, blanks and line ends
    // only, has no value.
    if (reply.empty()) return ReplyState::Empty;
    ReplyLineWatch lines(echo);
    lines.Add(reply);
    // The read has ended: the printer's silence ends the last line.
    if (lines.AnswerAtSilence()) return ReplyState::Whole;
    if (lines.InsideLine() || lines.EchoSeen()) return ReplyState::StoppedShort;
    return ReplyState::NoValue;
}

}  // namespace

ReplyState JudgeValueLineReply(const std::string& reply, const std::string& echo)
{
    return JudgeAnswerLine(reply, echo);
}

// Both kinds share one judgment; only the echo differs.
ReplyState JudgeNetConfigReply(const std::string& reply) { return JudgeAnswerLine(reply, kNetConfigEcho); }

std::string AfterEcho(const std::string& reply, const std::string& echo)
{
    // Skips blanks and control bytes, then compares the first line, trimmed, with the echo. On a
    // match it returns what follows that line past its blanks and line ends; otherwise it returns
    // the reply from its first text on. For example, "\n~S,OFFSETX\r\n 12\r\n" with echo
    // "~S,OFFSETX" gives "12\r\n".
    size_t start = 0;
    while (start < reply.size() && !IsText(reply[start])) ++start;
    size_t end = reply.find_first_of("\r\n", start);
    if (end == std::string::npos) end = reply.size();
    // A reply of only blanks and line ends gives the empty text here.
    if (start == reply.size() || TrimAnsi(reply.substr(start, end - start)) != echo) return reply.substr(start);
    size_t answer = end;
    while (answer < reply.size() && !IsText(reply[answer])) ++answer;
    return reply.substr(answer);
}

std::string ValueLine(const std::string& reply, const std::string& echo)
{
    const std::string answer = AfterEcho(reply, echo);
    // The value runs to the first CR or LF of the answer: "12\r\n" gives "12".
    return TrimAnsi(answer.substr(0, answer.find_first_of("\r\n")));
}

std::string EmulationSwitchText(const std::string& emulation)
{
    // Each known name has its own switch; anything else, "Auto" and the empty text included, gives
    // the ESA switch.
    if (emulation == "QXPL") return "\r\n~S,ESG\r\n";
    if (emulation == "QEPL") return "\r\n~S,ESE\r\n";
    if (emulation == "QZPL") return "\r\n~S,ESZ\r\n";
    if (emulation == "QPOS") return "\r\n~S,ESL\r\n";
    if (emulation == "QCPCL") return "\r\n~S,ESCPCL\r\n";
    if (emulation == "QDPL") return "\r\n~S,ESD\r\n";
    return "\r\n~S,ESA\r\n";
}

std::vector<std::string> UnchosenSettings(const ConfigSetInput& in)
{
    std::vector<std::string> keys;
    auto check = [&keys](bool ticked, bool chosen, const char* key) {
        if (ticked && !chosen) keys.push_back(key);
    };
    // Text fields count as chosen when non-empty, index fields when not negative. perCut, stopPos,
    // the offsets and rtc are not checked.
    check(in.darkness, !in.darknessText.empty(), "Darkness");
    check(in.speed, !in.speedText.empty(), "Speed");
    check(in.stripper, !in.stripperText.empty(), "Stripper");
    check(in.printingMode, in.printingModeIndex >= 0, "PrintingMode");
    check(in.autoSensorMode, in.autoSensorModeIndex >= 0, "AutoSensorMode");
    check(in.codepage, in.codepageIndex >= 0, "Codepage");
    check(in.lcdLang, in.lcdLangIndex >= 0, "LcdLang");
    check(in.keyboard, in.keyboardIndex >= 0, "Keyboard");
    check(in.buzzer, in.buzzerIndex >= 0, "Buzzer");
    check(in.smartBack, in.smartBackIndex >= 0, "SmartBack");
    check(in.topOfForm, in.topOfFormIndex >= 0, "TopOfForm");
    check(in.simulation, !in.simulationText.empty(), "Simulation");
    check(in.lcdPwd, in.lcdPwdIndex >= 0, "LcdPwd");
    return keys;
}

std::string FormatRtc(int year, int month, int day, int hour, int minute, int second)
{
    // The order is month, day, year, hour, minute, second. The year keeps its last two digits
    // within 0 .. 99 even when negative: 123 gives "23" and -1 gives "99".
    return Two(month) + "," + Two(day) + "," + Two(((year % 100) + 100) % 100) + "," + Two(hour) + "," +
           Two(minute) + "," + Two(second);
}

std::string ComposeConfigSet(const ConfigSetInput& in, const std::string& emulation)
{
    const std::string n = "\r\n";
    // Every Set text opens with the same ESA switch that EmulationSwitchText gives for unknown
    // names, and closes with the chosen emulation's switch.
    std::string text = "\r\n~S,ESA\r\n";
    if (in.darkness) text += "^H" + in.darknessText + n;
    if (in.speed) text += "^S" + in.speedText + n;
    // Only the leading digit goes out: "1 (Stripper On)" sends "^O1".
    if (in.stripper) text += "^O" + in.stripperText.substr(0, 1) + n;
    if (in.perCut) text += "^D" + std::to_string(in.perCutValue) + n;
    // Index 0 sends "^AT"; any other index, -1 included, sends "^AD".
    if (in.printingMode) text += std::string(in.printingModeIndex == 0 ? "^AT" : "^AD") + n;
    if (in.stopPos) text += "^E" + std::to_string(in.stopPosValue) + n;
    if (in.autoSensorMode) text += "^G" + std::to_string(in.autoSensorModeIndex) + n;
    if (in.codepage) text += "^XSET,CODEPAGE," + std::to_string(in.codepageIndex) + n;
    if (in.lcdLang) text += "^XSET,LANGUAGE," + std::to_string(in.lcdLangIndex) + n;
    if (in.keyboard) text += "^XSET,KEYBOARD," + std::to_string(in.keyboardIndex) + n;
    if (in.buzzer) text += "^XSET,BUZZER," + std::to_string(in.buzzerIndex) + n;
    if (in.smartBack) text += "^XSET,SMARTBACK," + std::to_string(in.smartBackIndex) + n;
    if (in.topOfForm) text += "^XSET,TOPOFFORM," + std::to_string(in.topOfFormIndex) + n;
    if (in.xOffset) text += "~S,OFFSETX," + std::to_string(in.xOffsetValue) + n;
    if (in.yOffset) text += "~S,OFFSETY," + std::to_string(in.yOffsetValue) + n;
    if (in.rtc) text += "~D" + in.rtcText + n;
    if (in.lcdPwd) {
        // Index 0 sends the password item as 0 with no text; other indexes add the index and then
        // the password text.
        if (in.lcdPwdIndex == 0)
            text += "^XSET,PASSWORD,0" + n;
        else
            text += "^XSET,PASSWORD," + std::to_string(in.lcdPwdIndex) + "," + in.lcdPwdText + n;
    }
    text += EmulationSwitchText(emulation);
    // One more CR LF at each end, so the text opens with CR LF CR LF.
    return n + text + n;
}

}  // namespace tavset
