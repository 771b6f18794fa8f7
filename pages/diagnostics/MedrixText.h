// Texts of the diagnostics page without any widget: the command texts of the tests, the
// status-code tables, the sensing and communication-test reports, reply-line splitting and the
// custom command buttons kept in "Customize.ini". Texts are bytes (the ANSI code page).
#pragma once

#include "link/ReplyWatch.h"
#include "platform/AnsiText.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class IniFile;

namespace medrix {

// ---- Text helpers -------------------------------------------------------------------------

bool Contains(const std::string& text, const std::string& part);

// Every line end (CR LF, a lone CR, a lone LF) as CR LF: what the printer and the ini file get
// from a multi-line control.
std::string ToCrLf(const std::string& text);
// Every line end as a single LF: what a text control shows.
std::string ToLf(const std::string& text);

// Every line of a text, whichever line ends it has: CR LF, a lone CR or a lone LF each end one
// line. A text that ends with a line end has no empty line after it; an empty text has none.
std::vector<std::string> SplitLines(const std::string& text);

// Collects reply pieces and hands out the complete lines. A line ends at CR LF, at a lone CR or at
// a lone LF, wherever the pieces were cut: a CR at the very end of what came is held back, as the
// next piece may bring its LF, so a CR LF split between two reads is one line end.
class ReplyLineSplitter {
public:
    // Adds a piece. When the text now holds a line end, gives true and the complete lines without
    // their final line end (the line ends between them stay); the rest stays pending.
    bool Feed(const std::string& piece, std::string* lines);
    const std::string& Pending() const { return pending_; }
    // The pending text as the line the printer's silence ended: without the line-end characters
    // after it (a CR held back).
    std::string LastLine() const;

private:
    std::string pending_;   // holds no line end, but for a CR at its very end
};

// ---- Command texts (as given to SendCommand, which adds one more CR LF) --------------------

extern const char* const kConfigCommand;       // "\r\n^XGET,CONFIG\r\n"
extern const char* const kDotTestCommand;      // "\r\n^XGET,TPHRESISTANCE\r\n"
extern const char* const kBuzzerCommand;       // "\r\n^XSET,BEEP,1\r\n"
extern const char* const kCutCommand;          // "\r\n^XSETCUT,DOCUTTING,1\r\n"
extern const char* const kCutterCheckCommand;  // "~S,CHECK\r\n"
extern const char* const kCutterCancelCommand; // "~S,CANCEL\r\n"
extern const char* const kIdentifyCommand;     // "\r\n~B\r\n"
extern const char* const kFactoryDefaultCommand; // "\r\n~~INTERNALCOMMAND+INIT\r\n"
extern const char* const kStatusCommand;       // "\r\n~S,CHECK\r\n"

std::string MileageCommand(const std::string& emulation);
std::string DumpOnCommand(const std::string& emulation);
std::string DumpOffCommand(const std::string& emulation);
std::string ResetCommand(const std::string& emulation);
// The mode command ("^G0", "^G1", "^G2"), the internal command V and the configuration query
// in one text.
std::string SensingCommand(const std::string& modeCommand);

// ---- Status codes ---------------------------------------------------------------------------

// The general table's text for the code followed by the suffix.
std::string StatusText(const std::string& code, const std::string& suffix);
// The QEPL table's text for the code followed by the suffix.
std::string StatusTextQepl(const std::string& code, const std::string& suffix);
// The status code of a "~S,CHECK" reply: the trimmed reply's last line, trimmed (a line ends at
// CR LF, a lone CR or a lone LF).
std::string StatusCodeOfReply(const std::string& reply);
// "<text> (<code>)" from the table the emulation chooses (QEPL's for exactly "QEPL").
std::string StatusLine(const std::string& code, const std::string& emulation);

// A status code as it stands in its line: two characters, the start of the query's echo ("~S")
// aside.
bool IsStatusCode(const std::string& trimmedLine);

// Follows a "~S,CHECK" reply piece by piece (only what is new each time). The answer is whole once
// a line holding a status code has ended; while the current line holds a complete code but has not
// ended (a printer that ends its answer by falling silent, or a CR its LF may still follow), it is
// whole once the printer falls quiet. A line of blanks and control characters counts for nothing,
// a line reading as the query's echo is passed over, and any other line (the late rest of an
// earlier answer, say) does not end the wait: the answer may still follow it. Lines end at an LF,
// or a CR with anything after it. Only the start of the current line is kept, so a reply without
// line ends costs no more than its length.
class StatusAnswerWatch {
public:
    ReplyProgress Add(const std::string& piece);
    ReplyProgress Progress() const;
    // True when the reply so far, its last line ended by the printer's silence, holds an answer:
    // a line with text other than the echo (or, for the current line, the start of it).
    bool AnswerAtSilence() const;
    // The length of the reply up to the end of the code line that made the answer whole, its line
    // end included; npos while it is not whole.
    size_t AnswerLength() const { return codeLineEnd_; }

private:
    void LineEnded();
    bool CurrentIsCode() const;

    std::string line_;         // the current line from its first character above a blank, cut short
    bool cut_ = false;         // text came beyond what line_ keeps
    bool crPending_ = false;   // the last character was a CR: its line ends with the next one
    bool textLine_ = false;    // a line with text other than the echo has ended
    size_t fed_ = 0;           // characters taken so far
    size_t codeLineEnd_ = std::string::npos;
};

// What a status reply says once its wait has ended without a close or a bound: whole (ended at its
// code line: the code is that line's) or ended by the printer's silence (which ends its last line:
// the code is the reply's last line, judged as it came, "0" as well as "02").
struct StatusVerdict {
    enum Kind {
        Code,      // code: the status code to show (its line ended, or the silence ended it)
        Nothing,   // nothing but blanks came
        Stopped,   // only the query's echo (or its start) came: the answer after it never did
    };
    Kind kind = Nothing;
    std::string code;
};
StatusVerdict JudgeStatusReply(const std::string& reply, const StatusAnswerWatch& watch, bool whole);

// ---- Identify reply of the cutter test ------------------------------------------------------

// What follows "F/W :" to the end of the reply, trimmed; empty without it.
std::string FirmwareVersionOfIdentify(const std::string& reply);
// Whether the identify reply is a whole answer: a reply naming its firmware ("F/W") once that line
// has ended; one without it once its "Model :" line, or its model-and-version line, has. When the
// printer's silence ended the read (endedBySilence), it also ended the reply's last line.
bool IdentifyAnswered(const std::string& reply, bool endedBySilence);

// ---- Media sensing reports ------------------------------------------------------------------

// The values of the first "^Q" piece of the first line holding "^Q" (the piece without its first
// two characters, split at ","); lines end at CR LF, a lone CR or a lone LF. Empty when there is no such line or piece.
std::vector<std::string> MediaValues(const std::string& collected);
// The framed media report for the values; no lines for a count other than 2 or 3.
std::vector<std::string> MediaReportLines(const std::vector<std::string>& values);
// "See-Through Sensing Mode" or "Reflective Sensing Mode" for the mode command.
std::string SensingModeLine(const std::string& modeCommand, const std::string& collected);
// Everything a finished sensing test writes: the media report, then the mode line.
std::vector<std::string> SensingReport(const std::string& modeCommand, const std::string& collected);

// Said in a message box when the remembered connection does not open, as the configuration
// page says it.
extern const char* const kOpenFailedText;   // "Unable to open the printer port."
extern const char* const kSensingFailLine1;   // "Auto-Sensing Fail"
extern const char* const kSensingFailLine2;   // "No Data Return"

// ---- Communication test ---------------------------------------------------------------------

// OK when the trimmed answer is exactly two characters long.
bool CommAnswerOk(const std::string& answer);
// Milliseconds as "#0.00".
std::string FormatMs(double ms);

// The OK queries of one pattern and the lines it writes.
class CommTally {
public:
    // "Test-<n> : <ms> ms (OK)" or "... (NG)"; an OK answer counts towards the average.
    std::string Judge(int n, double ms, const std::string& answer);
    // "Average Time : <ms> ms", or "Fail to test" without any OK query.
    std::string AverageLine() const;
    void Reset();
    int OkCount() const { return okCount_; }

private:
    int okCount_ = 0;
    double sum_ = 0.0;
};

extern const char* const kCommPattern1Line;
extern const char* const kCommPattern2Line;
extern const char* const kCommSeparatorLine;   // 21 equals signs

// ---- Custom command buttons ("Customize.ini") ----------------------------------------------

constexpr int kCustomButtonCount = 14;
// The stand-in for a line break in a stored command.
extern const char* const kCommandLineBreak;    // "m(>o<)m"

// Stored form of a command: every line end becomes "m(>o<)m", so the value stays on one line.
std::string EncodeCustomCommand(const std::string& command);
// Every "m(>o<)m" becomes CR LF.
std::string DecodeCustomCommand(const std::string& stored);
// A caption as it is stored: line ends become blanks, so the value stays on one line.
std::string StoredCaption(const std::string& caption);

struct CustomButtons {
    int BtnNo = 0;                                   // [Main] BtnNo; 0 hides the tab
    std::array<std::string, kCustomButtonCount> Texts;     // captions
    std::array<std::string, kCustomButtonCount> Commands;  // with CR LF line breaks
};

// Reads the file's contents: with BtnNo 0 the button sections are not read and every text is
// empty; otherwise all fourteen sections are read whatever the count.
CustomButtons ReadCustomButtons(const IniFile& ini);
// Writes BtnNo and all fourteen sections.
void WriteCustomButtons(IniFile& ini, const CustomButtons& buttons);
// Button n (1 to 14) is shown when n - 1 is below the count, compared as unsigned numbers (so a
// negative count shows all fourteen).
bool CustomButtonShown(int n, int count);

// An optional sign followed by one or more decimal digits.
bool IsWholeNumber(const std::string& text);
// The editor's count check: the value (0 to 14) and the text the edit must show (the text as it
// is when it needs no correction).
struct ButtonCountCheck {
    int value = 0;
    std::string text;
};
ButtonCountCheck CheckButtonCount(const std::string& text);

// The configuration listing after its waits ended without a close or a bound (at the line end of
// its last item, or at the printer's silence, which ends the last line): "" when its last item's
// line ("Code Page:") came and either ended or carries its value; else the line that says the
// listing is not whole, naming the exchange ("<exchange> : the printer did not answer" or
// "<exchange> : the reply stopped before it was complete").
std::string IncompleteListingLine(const std::string& exchange, const std::string& reply);

}  // namespace medrix
