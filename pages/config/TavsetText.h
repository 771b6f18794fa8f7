// Printer texts of the configuration page's "Printer Configuration" tab: the item lists of its
// controls, the reply parsers of Get and the command text of Set. Plain functions, text in and
// values out; the page moves the values to and from its controls.
#pragma once

#include "link/ReplyWatch.h"
#include "platform/AnsiText.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavset {

// ---- Item lists (index order) ----
const std::vector<std::string>& DarknessItems();        // "0" .. "19"
const std::vector<std::string>& SpeedItems();           // "2" .. "14"
const std::vector<std::string>& StripperItems();
const std::vector<std::string>& PrintingModeItems();
const std::vector<std::string>& AutoSensorModeItems();
const std::vector<std::string>& CodepageItems();
// The ninth item reads "Japanese / Polish" in the configuration program, "Japanese" in the
// diagnostics program.
std::vector<std::string> LcdLangItems(bool configurationProgram);
const std::vector<std::string>& KeyboardItems();
const std::vector<std::string>& OffOnItems();            // "OFF", "ON"
const std::vector<std::string>& TopOfFormItems();
const std::vector<std::string>& SimulationItems();       // the designed emulation list

// ---- Text helpers ----
// True when the text holds a character below 0x20 or 0x7F; such a text could start a new
// printer command inside a command line.
bool HasControlChar(const std::string& text);

// ---- Get ----
// Which control a parsed value goes to.
enum class ConfigTarget {
    StopPos,          // spin value
    Darkness,         // item index, -1 for none
    Speed,            // item index, -1 for none
    Stripper,         // item index (may lie outside the list: then none)
    PerCut,           // spin value
    PrintingMode,     // item index
    AutoSensorMode,   // item index
    Codepage,         // item index
    SmartBack,        // item index
    TopOfForm,        // item index
    Buzzer,           // item index
};
struct ConfigAssign {
    ConfigTarget target;
    int value;
    bool operator==(const ConfigAssign& o) const { return target == o.target && value == o.value; }
};

struct ConfigReplyValues {
    std::optional<int> simulationIndex;   // the emulation list's item, from the letter before the first "."
    std::vector<ConfigAssign> assigns;    // in the order of the reply's lines
};
// The "^XGET,CONFIG" listing. The listing is upper-cased first; the emulation is updated from
// it as the firmware version rule gives (unchanged when it names no known letter). Its lines end
// at a CR or an LF.
ConfigReplyValues ParseConfigReply(const std::string& reply, std::string& emulation);
// The "^XSET,NETCONFIG" items (case-sensitive). Line-end characters around a value are no part
// of it; values that are not integers are skipped.
std::vector<ConfigAssign> ParseNetConfigReply(const std::string& reply);
// The first line of a language or keyboard reply as an item index, its line-end characters left
// out; none when the reply is empty or its first line is not an integer.
std::optional<int> ParseFirstLineIndex(const std::string& reply);
// An offset reply, trimmed, as an integer; none when it is empty or not an integer.
std::optional<int> ParseOffsetReply(const std::string& reply);
// The firmware version of an identify reply: the text after "F/W :" to the reply's end, its
// closing line end left out (an answer the printer's silence ended has none), trimmed; empty
// without "F/W :".
std::string FirmwareVersionFromIdentify(const std::string& reply);

// ---- Whole replies of Get ----
// The printer's echo of each query: the query without its line ends.
constexpr const char* kNetConfigEcho = "^XSET,NETCONFIG";
constexpr const char* kOffsetXEcho = "~S,OFFSETX";
constexpr const char* kOffsetYEcho = "~S,OFFSETY";
constexpr const char* kLanguageEcho = "^XGET,LANGUAGE";
constexpr const char* kKeyboardEcho = "^XGET,KEYBOARD";

// Once its read has ended: the configuration listing counts when its last item ("Code Page:")
// has come, its line ended by a line end or by the printer's silence.
bool ConfigListingWhole(const std::string& reply);

// Follows a Get reply's lines as it grows (only what is new each time): a line ends at a CR or an
// LF, and the first line with text is the printer's echo of the query when it reads as the echo.
class ReplyLineWatch : public AnswerLineWatch {
public:
    explicit ReplyLineWatch(std::string echo)
        : AnswerLineWatch(std::move(echo), LineEnd::CrOrLf, EchoAt::FirstLine)
    {
    }
    // How a one-line answer stands with this piece: whole once its line has ended, whole if the
    // printer falls quiet once text that is not the echo stands on its line.
    ReplyProgress Progress(const std::string& piece)
    {
        if (Add(piece)) return ReplyProgress::Whole;
        return AnswerAtSilence() ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
    }
};

// How a reply of Get stands once its read has ended (at its line end or at the printer's
// silence, which ends the last line).
enum class ReplyState {
    Whole,          // the answer came: its line ended by a line end or by the silence
    Empty,          // nothing came
    NoValue,        // only blanks and line ends came: an answer without a value
    StoppedShort,   // only the echo of the query (or the start of it) came
};
// An offset, LCD language or keyboard reply: whole once a line with text other than the echo has
// come, whatever comes after it.
ReplyState JudgeValueLineReply(const std::string& reply, const std::string& echo);
// A NETCONFIG reply: whole once a line with text other than the echo has come.
ReplyState JudgeNetConfigReply(const std::string& reply);
// The reply from its answer on: the blanks and line ends before it left out (such as the rest of
// an earlier answer's line end), and the printer's echo of the query with the blanks and line
// ends after it when the first line with text reads as the echo. Lines end at a CR or an LF.
std::string AfterEcho(const std::string& reply, const std::string& echo);
// The answer's line (the first line after the echo), trimmed: the value an offset, LCD language
// or keyboard reply gives.
std::string ValueLine(const std::string& reply, const std::string& echo);

// ---- Set ----
// The command that switches the printer to an emulation; unknown names give the "Auto" switch.
std::string EmulationSwitchText(const std::string& emulation);

struct ConfigSetInput {
    // Ticks.
    bool darkness = false, speed = false, stripper = false, perCut = false, printingMode = false,
         stopPos = false, autoSensorMode = false, codepage = false, lcdLang = false, keyboard = false,
         buzzer = false, smartBack = false, topOfForm = false, xOffset = false, yOffset = false,
         rtc = false, simulation = false;
    bool lcdPwd = false;          // ticked and shown
    // Values: chosen item texts (empty when none is chosen) and indexes (-1 for none).
    std::string darknessText, speedText, stripperText, simulationText;
    int perCutValue = 0, stopPosValue = 0, xOffsetValue = 0, yOffsetValue = 0;
    int printingModeIndex = -1, autoSensorModeIndex = -1, codepageIndex = -1, lcdLangIndex = -1,
        keyboardIndex = -1, buzzerIndex = -1, smartBackIndex = -1, topOfFormIndex = -1, lcdPwdIndex = -1;
    std::string rtcText;          // "MM,dd,yy,HH,mm,ss"
    std::string lcdPwdText;
};

// The settings that are ticked but have no item chosen, as their keys ("Darkness", "Speed",
// "Simulation", ...), in the order of the page.
std::vector<std::string> UnchosenSettings(const ConfigSetInput& input);
// The date and time of the clock item: "MM,dd,yy,HH,mm,ss".
std::string FormatRtc(int year, int month, int day, int hour, int minute, int second);
// The whole text Set hands to the printer: CR LF, "\r\n~S,ESA\r\n", the ticked items, the
// emulation switch, CR LF.
std::string ComposeConfigSet(const ConfigSetInput& input, const std::string& emulation);

}  // namespace tavset
