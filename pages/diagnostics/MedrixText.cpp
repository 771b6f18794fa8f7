#include "pages/diagnostics/MedrixText.h"

#include "link/IdentifyAnswer.h"
#include "link/ReplyWatch.h"
#include "services/Cfunc.h"
#include "services/IniFile.h"

#include <cstdio>

namespace medrix {

namespace {

cFunc TextFunc;

}  // namespace

// ---- Text helpers -------------------------------------------------------------------------

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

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

bool ReplyLineSplitter::Feed(const std::string& piece, std::string* lines)
{
    std::string head, tail;
    int found = TextFunc.SplitAtLastDelimiter("\r\n", pending_ + piece, head, tail);
    pending_ = tail;
    if (!found) return false;
    head.resize(head.size() - 2);   // the final CR LF
    if (lines) *lines = head;
    return true;
}

void MarkerLineWatch::Feed(const std::string& piece)
{
    if (ended_ || piece.empty() || marker_.empty()) return;
    const std::string text = carry_ + piece;
    looked_ += text.size();
    size_t from = 0;
    if (!seen_) {
        const size_t at = text.find(marker_);
        if (at == std::string::npos) {
            // Only the last characters, fewer than the marker's length, may begin one yet.
            const size_t keep = marker_.size() - 1;
            carry_ = text.size() > keep ? text.substr(text.size() - keep) : text;
            return;
        }
        seen_ = true;
        from = at + marker_.size();
    }
    if (text.find("\r\n", from) != std::string::npos) {
        ended_ = true;
        carry_.clear();
        return;
    }
    // A CR at the end may begin the line end that the next piece completes.
    carry_ = text.size() > from && text.back() == '\r' ? "\r" : "";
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

std::string StatusCodeOfReply(const std::string& reply)
{
    std::string trimmed = TrimAnsi(reply);
    if (!Contains(trimmed, "\r\n")) return trimmed;
    std::vector<std::string> lines;
    TextFunc.SplitText("\r\n", trimmed, lines);
    return TrimAnsi(lines.back());
}

std::string StatusLine(const std::string& code, const std::string& emulation)
{
    const std::string suffix = " (" + code + ")";
    return emulation == "QEPL" ? StatusTextQepl(code, suffix) : StatusText(code, suffix);
}

// ---- Identify reply -------------------------------------------------------------------------

std::string FirmwareVersionOfIdentify(const std::string& reply)
{
    const std::string marker = "F/W :";
    size_t at = reply.find(marker);
    if (at == std::string::npos) return std::string();
    size_t start = at + marker.size();
    size_t end = reply.size() - 1;   // the reply's last character is left out
    if (end <= start) return std::string();
    return TrimAnsi(reply.substr(start, end - start));
}

bool IdentifyAnswered(const std::string& reply)
{
    if (Contains(reply, "F/W")) return IdentifyAnswerComplete(reply, kFirmwareLineMarkers);
    return IdentifyAnswerComplete(reply, kFirmwareOrModelLineMarkers);
}

// ---- Media sensing reports ------------------------------------------------------------------

const char* const kOpenFailedText = "Unable to open the printer port.";
const char* const kSensingFailLine1 = "Auto-Sensing Fail";
const char* const kSensingFailLine2 = "No Data Return";

std::vector<std::string> MediaValues(const std::string& collected)
{
    std::vector<std::string> lines;
    TextFunc.SplitText("\r\n", collected, lines);
    for (const auto& line : lines) {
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
        return {};
    }
    return {};
}

std::vector<std::string> MediaReportLines(const std::vector<std::string>& values)
{
    const std::string frame(25, '=');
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

std::string FormatMs(double ms)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", ms);
    return buffer;
}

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

void CommTally::Reset()
{
    okCount_ = 0;
    sum_ = 0.0;
}

// ---- Custom command buttons -----------------------------------------------------------------

const char* const kCommandLineBreak = "m(>o<)m";

std::string EncodeCustomCommand(const std::string& command)
{
    return ReplaceAll(ToCrLf(command), "\r\n", kCommandLineBreak);
}

std::string DecodeCustomCommand(const std::string& stored) { return ReplaceAll(stored, kCommandLineBreak, "\r\n"); }

std::string StoredCaption(const std::string& caption)
{
    std::string out = caption;
    for (auto& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

namespace {

std::string ButtonSection(int n) { return "Button_" + std::to_string(n); }

}  // namespace

CustomButtons ReadCustomButtons(const IniFile& ini)
{
    CustomButtons b;
    b.BtnNo = ini.ReadInteger("Main", "BtnNo", 0);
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
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        ini.WriteString(ButtonSection(n), "Text", StoredCaption(buttons.Texts[static_cast<size_t>(n - 1)]));
    }
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        ini.WriteString(ButtonSection(n), "Command", EncodeCustomCommand(buttons.Commands[static_cast<size_t>(n - 1)]));
    }
}

bool CustomButtonShown(int n, int count) { return static_cast<unsigned>(n - 1) < static_cast<unsigned>(count); }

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
    // Its last item counts once that item's line has ended: a listing that stops inside it is cut.
    const std::string marker = "Code Page:";
    const size_t at = reply.find(marker);
    if (at != std::string::npos && reply.find_first_of("\r\n", at + marker.size()) != std::string::npos)
        return std::string();
    return IncompleteReplyLine(exchange, !reply.empty());
}

}  // namespace medrix
