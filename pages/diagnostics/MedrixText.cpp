/*
 * Builds the command texts the diagnostics page sends and turns the printer's replies into the
 * lines it shows. Replies arrive in pieces: ReplyLineSplitter hands out whole lines, and
 * StatusAnswerWatch follows a status query until its code line has ended or the printer falls
 * quiet, after which JudgeStatusReply picks the code and StatusLine looks up its text. Sensing
 * replies go through MediaValues to MediaReportLines and SensingModeLine, and CommTally keeps the
 * OK count and time sum of one communication pattern between Reset calls. The custom buttons are
 * read from and written to an IniFile, with each command's line ends stored as one marker text.
 */
#include "pages/diagnostics/MedrixText.h"

#include "link/IdentifyAnswer.h"
#include "link/ReplyWatch.h"
#include "services/Cfunc.h"
#include "services/IniFile.h"

#include <cstdio>

namespace medrix {

namespace {

// The one cFunc object, used by MediaValues to split a line at blanks and a piece at commas.
cFunc TextFunc;

}  // namespace

// ---- Text helpers -------------------------------------------------------------------------

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A CR LF pair is copied once, and a lone CR or lone LF each become CR LF: "a\rb\n\r\nc" gives
// "a\r\nb\r\n\r\nc". The reserve leaves room for about one extra character in sixteen.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skipping the LF here keeps a CR LF pair from turning into two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// CR LF and a lone CR each become one LF, and a lone LF stays as it is, so "a\r\nb\rc" gives
// "a\nb\nc".
std::string ToLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// "a\r\n\nb" gives "a", "" and "b": the LF after a CR is skipped, while a second LF ends an empty
// line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last line end becomes the last line; no empty line is added when the text
    // ends with a line end.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Worked case: with "ab\r" pending and the piece "\ncd", the scan starts at the held-back CR,
// finds the LF at index 3, hands out "ab" and keeps "cd". With only "x\r" pending, nothing is
// handed out and the CR waits for what comes next.
bool ReplyLineSplitter::Feed(const std::string& piece, std::string* lines)
{
    // What was pending holds no line end but for a CR at its very end: only from there on can the
    // last line end be.
    const size_t from = pending_.empty() ? 0 : pending_.size() - 1;
    pending_ += piece;
    size_t end = std::string::npos;   // just after the last line end
    // Scans backwards from the end down to from, so the last line end is found first and every
    // line before it goes out in one text.
    for (size_t i = pending_.size(); i-- > from;) {
        const char c = pending_[i];
        // A CR at the very end waits for what follows it: its LF would belong to the same line end.
        if (c == '\n' || (c == '\r' && i + 1 < pending_.size())) {
            end = i + 1;
            break;
        }
    }
    if (end == std::string::npos) return false;
    // The line end found is left out of the lines handed out: two characters for CR LF and one
    // otherwise.
    const size_t start = pending_[end - 1] == '\n' && end >= 2 && pending_[end - 2] == '\r' ? end - 2 : end - 1;
    if (lines) *lines = pending_.substr(0, start);
    pending_.erase(0, end);
    return true;
}

// By the invariant on pending_, the only line-end character this can strip is a held-back CR.
std::string ReplyLineSplitter::LastLine() const
{
    std::string line = pending_;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// ---- Command texts --------------------------------------------------------------------------

const char* const kConfigCommand = "\r\n^XGET,CONFIG\r\n";
const char* const kDotTestCommand = "\r\n^XGET,TPHRESISTANCE\r\n";
const char* const kBuzzerCommand = "\r\n^XSET,BEEP,1\r\n";
const char* const kCutCommand = "\r\n^XSETCUT,DOCUTTING,1\r\n";
const char* const kCutterCheckCommand = "~S,CHECK\r\n";
const char* const kCutterCancelCommand = "~S,CANCEL\r\n";
const char* const kIdentifyCommand = "\r\n~B\r\n";
const char* const kFactoryDefaultCommand = "\r\n~~INTERNALCOMMAND+INIT\r\n";
const char* const kStatusCommand = "\r\n~S,CHECK\r\n";

// This one and the three after it choose their text by whether the emulation is exactly "QZPL";
// any other name, empty included, gets the second text.
std::string MileageCommand(const std::string& emulation)
{
    return emulation == "QZPL" ? "\r\n~S,ESA\r\n~X6\r\n~S,ESZ\r\n" : "\r\n~X6\r\n";
}

std::string DumpOnCommand(const std::string& emulation)
{
    return emulation == "QZPL" ? "\r\n~JD\r\n" : "\r\n~S,DUMP\r\n";
}

std::string DumpOffCommand(const std::string& emulation)
{
    return emulation == "QZPL" ? "\r\n~JE\r\n" : "~S,FEED\r\n";
}

std::string ResetCommand(const std::string& emulation)
{
    return emulation == "QZPL" ? "\r\n~JR\r\n" : "\r\n~Z\r\n";
}

// For "^G1" this gives "\r\n^G1\r\n\r\n~~INTERNALCOMMANDV\r\n\r\n^XGET,CONFIG\r\n".
std::string SensingCommand(const std::string& modeCommand)
{
    return "\r\n" + modeCommand + "\r\n\r\n~~INTERNALCOMMANDV\r\n" + "\r\n^XGET,CONFIG\r\n";
}

// ---- Status codes ---------------------------------------------------------------------------

namespace {

struct CodeText {
    const char* code;
    const char* text;
};

// Codes are matched as whole texts, so each must be two characters in the form the printer sends
// them.
const CodeText kGeneralStatus[] = {
    {"00", "Ready"},           {"01", "Paper Out"},          {"02", "Paper Jam"},
    {"03", "Ribbon Out"},      {"04", "Door Open"},          {"05", "Rewinder Full"},
    {"06", "Memory Full"},     {"07", "Filename Not Found"}, {"08", "Name Duplicate"},
    {"09", "Unknown Syntax"},  {"10", "Cutter Jam"},         {"11", "Ribbon Near End"},
    {"20", "Pause"},           {"21", "In Setting Mode"},    {"22", "In Keyboard Mode"},
    {"23", "Keyboard Inquire"}, {"30", "Module Not Found"},  {"31", "UID Error"},
    {"32", "No Counts"},       {"50", "Printer is Printing"}, {"60", "Data in Process"},
    {"62", "TPH Over Heat"},   {"89", "Dump Mode"},          {"90", "Self Test"},
    {"91", "Configuration"},   {"92", "Directory"},          {"93", "TPH Test"},
    {"94", "Auto Detection"},
};

const CodeText kQeplStatus[] = {
    {"00", "No Error"},
    {"01", "Syntax Error"},
    {"02", "Object Exceeded Label Bolder"},
    {"03", "Bar Code Data Length Error"},
    {"04", "Insufficient Memory to Store Data"},
    {"05", "Memory Configuration Error"},
    {"06", "RS-232 Interface Error"},
    {"07", "Paper or Ribbon Empty"},
    {"08", "Duplicate Name"},
    {"09", "Name Not Found"},
    {"10", "Not in Data Entry Mode"},
    {"11", "Printhead Up (Open)"},
    {"12", "Pause Mode or Paused in Peel Mode"},
    {"50", "Printer Buzy"},
    {"80", "Undefined"},
    {"81", "Cutter Jammed or Not Installed"},
    {"82", "AutoSense or Sensor Failure"},
    {"83", "Illegal Interrupt Occurred"},
    {"84", "Excessive Media Feeding"},
};

// Linear search with exact comparison: "2" does not match "02". A code that is not in the table
// gives "Unknown Status", and the callers still add the suffix to it.
template <size_t N>
std::string LookUp(const CodeText (&table)[N], const std::string& code)
{
    for (const auto& e : table) {
        if (code == e.code) return e.text;
    }
    return "Unknown Status";
}

}  // namespace

std::string StatusText(const std::string& code, const std::string& suffix) { return LookUp(kGeneralStatus, code) + suffix; }

std::string StatusTextQepl(const std::string& code, const std::string& suffix) { return LookUp(kQeplStatus, code) + suffix; }

// The whole reply is trimmed first, so lines of blanks after the code do not become the last line.
// For "~S,CHECK\r\n00", the lines are "~S,CHECK" and "00", and the result is "00".
std::string StatusCodeOfReply(const std::string& reply)
{
    const std::vector<std::string> lines = SplitLines(TrimAnsi(reply));
    return lines.empty() ? std::string() : TrimAnsi(lines.back());
}

std::string StatusLine(const std::string& code, const std::string& emulation)
{
    // Code "02" gives "Object Exceeded Label Bolder (02)" under "QEPL" and "Paper Jam (02)" under
    // any other emulation.
    const std::string suffix = " (" + code + ")";
    return emulation == "QEPL" ? StatusTextQepl(code, suffix) : StatusText(code, suffix);
}

namespace {

const std::string kStatusEcho = "~S,CHECK";

// True for "~", "~S", "~S,CH" and "~S,CHECK" itself, and also for an empty line, because a
// zero-length compare matches.
bool IsEchoOrItsStart(const std::string& trimmedLine)
{
    return trimmedLine.size() <= kStatusEcho.size() && kStatusEcho.compare(0, trimmedLine.size(), trimmedLine) == 0;
}

}  // namespace

// "00" counts as a code, but "~S" does not because it is the start of the echo. "0" and "000" do
// not count either.
bool IsStatusCode(const std::string& trimmedLine) { return trimmedLine.size() == 2 && !IsEchoOrItsStart(trimmedLine); }

// Worked case: the pieces "~S,CHECK\r" and "\n00\r\n" pass over the echo line, and then the "00"
// line ends with fed_ at 14. AnswerLength becomes 14 and the result is Whole.
ReplyProgress StatusAnswerWatch::Add(const std::string& piece)
{
    // A line longer than the echo is neither the echo nor a code: only that much of it is kept.
    const size_t keep = kStatusEcho.size() + 1;
    for (const char c : piece) {
        if (crPending_) {
            // A CR followed by anything ends its line; an LF right after it is part of that end.
            crPending_ = false;
            if (c == '\n') {
                // The LF is counted before the line is ended, so the recorded end of a code line
                // includes its whole CR LF.
                ++fed_;
                LineEnded();
                continue;
            }
            // A CR followed by another character ends its line just after the CR; the new
            // character is then handled as the start of the next line.
            LineEnded();
        }
        ++fed_;
        // Compared as unsigned, so bytes above 127 count as text, while blanks and control
        // characters do not.
        const bool text = static_cast<unsigned char>(c) > ' ';
        if (c == '\r') {
            crPending_ = true;
        } else if (c == '\n') {
            LineEnded();
        } else if (line_.empty() && !text) {
            // Before the line's text.
        } else if (line_.size() < keep) {
            // Only the first keep characters are stored, enough to tell the echo from a longer
            // line. Further blanks are dropped without marking the line as cut.
            line_ += c;
        } else if (text) {
            cut_ = true;
        }
    }
    return Progress();
}

// A line holding only blanks leaves line_ empty and counts for nothing. A cut line, or any line
// other than the echo, marks that text has come, and only the first line that holds a code fixes
// codeLineEnd_.
void StatusAnswerWatch::LineEnded()
{
    if (!line_.empty()) {
        const std::string text = TrimAnsi(line_);
        if (cut_ || text != kStatusEcho) {
            textLine_ = true;
            if (!cut_ && IsStatusCode(text) && codeLineEnd_ == std::string::npos) codeLineEnd_ = fed_;
        }
    }
    line_.clear();
    cut_ = false;
}

bool StatusAnswerWatch::CurrentIsCode() const { return !cut_ && IsStatusCode(TrimAnsi(line_)); }

// Whole once a code line has ended. WholeIfQuiet while the unended current line holds a code,
// which covers a printer that stops without a line end, or a CR still waiting for its LF.
ReplyProgress StatusAnswerWatch::Progress() const
{
    if (codeLineEnd_ != std::string::npos) return ReplyProgress::Whole;
    return CurrentIsCode() ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
}

bool StatusAnswerWatch::AnswerAtSilence() const
{
    if (textLine_) return true;
    const std::string line = TrimAnsi(line_);
    if (line.empty()) return false;
    // A current line such as "0" counts, because it is not the start of the echo, but "~S,CH" does
    // not.
    return cut_ || !IsEchoOrItsStart(line);
}

// Worked cases: a whole reply "~S,CHECK\r\n00\r\n01" with AnswerLength 14 gives code "00", and the
// "01" after it is ignored. A silent end after "~S,CHECK\r\n0" gives code "0". Only "~S,CH" gives
// Stopped, and only blanks give Nothing.
StatusVerdict JudgeStatusReply(const std::string& reply, const StatusAnswerWatch& watch, bool whole)
{
    StatusVerdict v;
    const size_t length = watch.AnswerLength();
    // Whole with no recorded length (the WholeIfQuiet case) falls through and is judged as a reply
    // ended by silence.
    if (whole && length != std::string::npos) {
        // The code line that made it whole; what came with it after its line end is no part of it.
        v.kind = StatusVerdict::Code;
        v.code = StatusCodeOfReply(reply.substr(0, length));
    } else if (TrimAnsi(reply).empty()) {
        v.kind = StatusVerdict::Nothing;
    } else if (watch.AnswerAtSilence()) {
        // The silence ended the last line: it is judged as it came.
        v.kind = StatusVerdict::Code;
        v.code = StatusCodeOfReply(reply);
    } else {
        v.kind = StatusVerdict::Stopped;
    }
    return v;
}

// ---- Identify reply -------------------------------------------------------------------------

std::string FirmwareVersionOfIdentify(const std::string& reply) { return TrimAnsi(FirmwareTextOfIdentify(reply)); }

bool IdentifyAnswered(const std::string& reply, bool endedBySilence)
{
    // The marker set is chosen by whether "F/W" appears anywhere in the reply so far.
    if (Contains(reply, "F/W")) return IdentifyAnswerWhole(reply, kFirmwareLineMarkers, endedBySilence);
    return IdentifyAnswerWhole(reply, kFirmwareOrModelLineMarkers, endedBySilence);
}

// ---- Media sensing reports ------------------------------------------------------------------

const char* const kOpenFailedText = "Unable to open the printer port.";
const char* const kSensingFailLine1 = "Auto-Sensing Fail";
const char* const kSensingFailLine2 = "No Data Return";

// For a line "x ^Q50,3 y", the piece "^Q50,3" loses its first two characters, and "50,3" is split
// into "50" and "3".
std::vector<std::string> MediaValues(const std::string& collected)
{
    for (const auto& line : SplitLines(collected)) {
        if (!Contains(line, "^Q")) continue;
        // Only the first line holding "^Q" counts.
        std::vector<std::string> pieces;
        TextFunc.SplitText(" ", line, pieces);
        for (const auto& piece : pieces) {
            if (!Contains(piece, "^Q")) continue;
            std::vector<std::string> values;
            TextFunc.SplitText(",", piece.substr(2), values);
            return values;
        }
        // Only the first line that holds "^Q" is tried; if none of its pieces holds "^Q", no later
        // line is looked at.
        return {};
    }
    return {};
}

std::vector<std::string> MediaReportLines(const std::vector<std::string>& values)
{
    const std::string frame(25, '=');
    // Two values give the gap report. Three values give the mark report when the third holds a
    // sign, and the continuous-paper report when it does not. Any other count gives no lines.
    if (values.size() == 2) {
        return {frame, " Label With Gaps", " Label Length = " + values[0] + " mm",
                " Gap Length = " + values[1] + " mm", frame};
    }
    if (values.size() != 3) return {};
    const std::string& position = values[2];
    if (Contains(position, "+") || Contains(position, "-")) {
        return {frame,
                " Label With Marks",
                " Label Length = " + values[0] + " mm",
                " Black Mark Width = " + values[1] + " mm",
                " Black line to top of form position = " + position + " mm",
                Contains(position, "+") ? " The position is outside the black mark"
                                        : " The position is within the black mark",
                frame};
    }
    return {frame, " Continuous Paper", " Label Length = " + values[0] + " mm",
            " Feed Paper Length = " + position + " mm", frame};
}

std::string SensingModeLine(const std::string& modeCommand, const std::string& collected)
{
    // Only "^G2" looks at the reply, choosing see-through when "See" appears in it. An unknown
    // command gives an empty line, which SensingReport then leaves out.
    if (modeCommand == "^G2") return Contains(collected, "See") ? "See-Through Sensing Mode" : "Reflective Sensing Mode";
    if (modeCommand == "^G1") return "See-Through Sensing Mode";
    if (modeCommand == "^G0") return "Reflective Sensing Mode";
    return std::string();
}

std::vector<std::string> SensingReport(const std::string& modeCommand, const std::string& collected)
{
    std::vector<std::string> lines = MediaReportLines(MediaValues(collected));
    std::string mode = SensingModeLine(modeCommand, collected);
    if (!mode.empty()) lines.push_back(mode);
    return lines;
}

// ---- Communication test ---------------------------------------------------------------------

const char* const kCommPattern1Line = "[Pattern-1] Open => Pre-Test => Test-1 => Test-2 => ... => Test-5 => Close";
const char* const kCommPattern2Line =
    "[Pattern-2] Open => Test-1 => Close => Open => Test-2 => Close => ... Open => Test-5 => Close";
const char* const kCommSeparatorLine = "=====================";

bool CommAnswerOk(const std::string& answer) { return TrimAnsi(answer).size() == 2; }

// 3.5 gives "3.50".
std::string FormatMs(double ms)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", ms);
    return buffer;
}

// Only OK answers add to the sum and the count. Tests taking 10 ms (OK), 20 ms (NG) and 30 ms (OK)
// give an average of 20.00 ms.
std::string CommTally::Judge(int n, double ms, const std::string& answer)
{
    std::string line = "Test-" + std::to_string(n) + " : " + FormatMs(ms) + " ms";
    if (CommAnswerOk(answer)) {
        ++okCount_;
        sum_ += ms;
        return line + " (OK)";
    }
    return line + " (NG)";
}

std::string CommTally::AverageLine() const
{
    if (okCount_ == 0) return "Fail to test";
    return "Average Time : " + FormatMs(sum_ / okCount_) + " ms";
}

// Needed between patterns; otherwise the average would mix the times of both patterns.
void CommTally::Reset()
{
    okCount_ = 0;
    sum_ = 0.0;
}

// ---- Custom command buttons -----------------------------------------------------------------

const char* const kCommandLineBreak = "m(>o<)m";

// ToCrLf runs first, so a lone CR or LF is encoded too. "a\nb" is stored as "a", the marker and
// "b", and decoding gives "a\r\nb", so line ends come back as CR LF.
std::string EncodeCustomCommand(const std::string& command)
{
    return ReplaceAll(ToCrLf(command), "\r\n", kCommandLineBreak);
}

std::string DecodeCustomCommand(const std::string& stored) { return ReplaceAll(stored, kCommandLineBreak, "\r\n"); }

// Each CR and each LF becomes its own blank, so a CR LF pair leaves two blanks.
std::string StoredCaption(const std::string& caption)
{
    std::string out = caption;
    for (auto& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

namespace {

// Button 3 lives in section "Button_3".
std::string ButtonSection(int n) { return "Button_" + std::to_string(n); }

}  // namespace

CustomButtons ReadCustomButtons(const IniFile& ini)
{
    CustomButtons b;
    b.BtnNo = ini.ReadInteger("Main", "BtnNo", 0);
    // A missing BtnNo reads as 0, and then no section is read. Any other value, negative included,
    // reads all fourteen sections.
    if (b.BtnNo == 0) return b;
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        const std::string section = ButtonSection(n);
        b.Texts[static_cast<size_t>(n - 1)] = ini.ReadString(section, "Text", "");
        b.Commands[static_cast<size_t>(n - 1)] = DecodeCustomCommand(ini.ReadString(section, "Command", ""));
    }
    return b;
}

void WriteCustomButtons(IniFile& ini, const CustomButtons& buttons)
{
    ini.WriteInteger("Main", "BtnNo", buttons.BtnNo);
    // All fourteen captions are written first and then all fourteen commands, whatever BtnNo
    // holds.
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        ini.WriteString(ButtonSection(n), "Text", StoredCaption(buttons.Texts[static_cast<size_t>(n - 1)]));
    }
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        ini.WriteString(ButtonSection(n), "Command", EncodeCustomCommand(buttons.Commands[static_cast<size_t>(n - 1)]));
    }
}

// n 0 gives n - 1 as -1, a huge unsigned number, so button 0 is never shown. n 3 with count 5 is
// shown; n 1 with count 0 is not.
bool CustomButtonShown(int n, int count) { return static_cast<unsigned>(n - 1) < static_cast<unsigned>(count); }

// "", "+" and "-" are rejected because no digit follows. "-0" is accepted, and "12a" is rejected.
bool IsWholeNumber(const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Traces: "abc" gives value 0 and text "0". "7" keeps "7". "015" reaches 15 and becomes value 14
// with text "14". "-3" gives "0". "-0" gives value 0 but keeps the text "-0".
ButtonCountCheck CheckButtonCount(const std::string& text)
{
    ButtonCountCheck r;
    if (!IsWholeNumber(text)) {
        r.text = "0";
        return r;
    }
    // The value of the digits, held back at 15: anything above 14 counts as "too many".
    const bool negative = text[0] == '-';
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Clamping while the digits are read keeps a very long digit string from overflowing
        // value.
        if (value > kCustomButtonCount) {
            value = kCustomButtonCount + 1;
        }
    }
    if (negative && value > 0) {
        r.text = "0";
        return r;
    }
    if (value > kCustomButtonCount) {
        r.value = kCustomButtonCount;
        r.text = std::to_string(kCustomButtonCount);
        return r;
    }
    r.value = static_cast<int>(value);
    r.text = text;
    return r;
}

std::string IncompleteListingLine(const std::string& exchange, const std::string& reply)
{
    // Its last item counts once that item's line has ended, or carries its value (the printer's
    // silence then ended it): a listing that stops before it, or right after "Code Page:", is not
    // whole.
    MarkerLineWatch lastItem("Code Page:");
    lastItem.Add(reply);
    if (lastItem.LineEnded() || lastItem.HasValue()) return std::string();
    // Whether anything came at all selects which of the two incomplete lines IncompleteReplyLine
    // gives.
    return IncompleteReplyLine(exchange, !reply.empty());
}

}  // namespace medrix
