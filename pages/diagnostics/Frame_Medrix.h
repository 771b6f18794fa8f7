// The diagnostics page: printer tests with their reports, the status-code decoding, media
// sensing, the timed communication test, the command console and the custom command buttons.
#pragma once

#include "link/RalvoPrinter.h"
#include "pages/diagnostics/MedrixText.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class AnchorLayout;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

// Waits and pauses of the page's exchanges, in milliseconds. The defaults are the program's;
// tests shorten the long ones.
struct MedrixTimings {
    int configWaitMs = 9000;          // configuration report: wait for "Code Page:"
    int configTailWaitMs = 1000;      // then for the rest of the line (also the quiet that ends a
                                      // "Code Page:" line that carries its value without a line end)
    int replyLinesMs = 1000;          // silence that ends the console, mileage and custom replies
    int dotTestTimeoutMs = 90000;     // dot test: silence that counts as failure
    int dotTestProgressMs = 180000;   // dot test: time the progress bar takes to creep to its end
    // After the marker of a result's line (the dot test's "Bad Dot", the sensing report's "Page:"):
    // the silence that ends that line when its line end does not come (the link's own).
    int resultLineQuietMs = kDefaultReplyTimeoutMs;
    int identifyWaitMs = 9000;        // cutter test identify query: first wait
    int identifyTailWaitMs = 1000;    // and the second
    int cutterStatusWaitMs = 1000;    // cutter test: wait for the status line
    int statusWaitMs = kDefaultReplyTimeoutMs;   // status query: silence that ends the wait for its answer
    // The quiet that ends a status answer whose line holds its whole code (two characters) without
    // a line end yet: the printer's silence ends it, and the code needs no more time than this.
    int statusCodeQuietMs = 300;
    int commWaitMs = kDefaultReplyTimeoutMs;     // communication test: silence that ends a query's wait
    int commAnswerLimitMs = 10000;    // communication test: an answer still coming after this is no status answer
    int cutterCutStepMs = 100;        // cutter test: 40 steps while the cut runs
    int cutterTailStepMs = 5;         // cutter test: steps 40 to 94
    int cutterEndPauseMs = 100;       // cutter test: pause at 100 %
    int sensingTimeoutMs = 15000;     // sensing tests: the whole report must be in within this
    int sensingPollMs = 10;           // sensing tests: pause between reads
    int finishProgressStepMs = 10;    // pause per step when the progress bar is run to its end
    int networkPauseStepMs = 50;      // network pause: ten steps of this
};

// The texts of the page that the language files can replace (the [Medrix] keys, "Finished" and
// "Customize" of [Common]).
struct MedrixTexts {
    std::string Finished = "Finished!";
    std::string Customize = "Customize";
    std::string Btn_PrinterConfig = "Printer Configuration";
    std::string Btn_TphMileage = "TPH Mileage";
    std::string Btn_DotTest = "TPH Dot Test";
    std::string Btn_Buzzer = "Buzzer Test";
    std::string Btn_Cutter = "Cutter Test";
    std::string Btn_Dump = "Dump Mode";
    std::string Btn_CmdMode = "Command Mode";
    std::string Btn_AutoCal = "Auto-Calibration";
    std::string Btn_Reflect = "Reflective Sensing Test";
    std::string Btn_Transmissive = "See-through Sensing";
    std::string Btn_CommTest = "Communication Test";
    std::string Btn_PrinterStatus = "Printer Status";
    std::string Btn_FacDefault = "Factory Default";
    std::string Btn_ResetPrinter = "Reset Printer";
    std::string Btn_Clear = "Clear";
    std::string Btn_Send = "Send";
    std::string Btn_SendFile = "Send File";
    std::string Btn_CmdClear = "Clear";
    std::string Tab_Default = "Default";
};

// How a reply read line by line into the reply memo ended.
struct ReplyLinesEnd {
    WaitEnd end = WaitEnd::Inactivity;
    size_t received = 0;      // bytes that came
    bool lineShown = false;   // at least one line was shown
    bool textCame = false;    // something other than blanks and control characters came
};

// The most text the reply memo keeps; beyond it the oldest text goes, so a printer that floods
// the page costs bounded memory.
constexpr int kReplyMemoLimit = 4 * 1024 * 1024;

class TMedrixFrame : public QWidget {
public:
    // programFolder: the folder the Send File dialog starts in; empty means the folder of the
    // program's executable.
    explicit TMedrixFrame(QWidget* parent = nullptr, const std::string& programFolder = std::string());
    ~TMedrixFrame() override;

    // Controls.
    QTabWidget* PgCtrl = nullptr;
    QWidget* Tab_Default = nullptr;
    QWidget* Tab_Customize = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPlainTextEdit* Memo_Reply = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPlainTextEdit* Memo_Cmd = nullptr;
    QPushButton* Btn_CmdClear = nullptr;
    QPushButton* Btn_Send = nullptr;
    QPushButton* Btn_SendFile = nullptr;
    QProgressBar* ggProgress = nullptr;
    QTimer* ProcessTimer = nullptr;
    QTimer* tmrTimeOut = nullptr;

    QPushButton* Btn_PrinterConfig = nullptr;
    QPushButton* Btn_TphMileage = nullptr;
    QPushButton* Btn_DotTest = nullptr;
    QPushButton* Btn_Buzzer = nullptr;
    QPushButton* Btn_Cutter = nullptr;
    QPushButton* Btn_Dump = nullptr;
    QPushButton* Btn_CmdMode = nullptr;
    QPushButton* Btn_AutoCal = nullptr;
    QPushButton* Btn_Reflect = nullptr;
    QPushButton* Btn_Transmissive = nullptr;
    QPushButton* Btn_CommTest = nullptr;
    QPushButton* Btn_PrinterStatus = nullptr;
    QPushButton* Btn_FacDefault = nullptr;
    QPushButton* Btn_ResetPrinter = nullptr;
    // Btn_Customize_1 to Btn_Customize_14; each carries its index 0 to 13 as the property "Tag".
    std::vector<QPushButton*> CustomButtons;

    // Members.
    int DumpModeOn = 0;
    int ProgressStep = 0;
    int ProgressTarget = 0;
    std::string BuzzerCaption = "Buzzer Test";
    std::string DumpCaption = "Dump Mode";
    std::string DumpStateSuffix = " (OFF)";
    std::vector<std::string> CustomCommands;
    std::string FinishedText;
    bool ReplyTimedOut = false;
    // The reply memo's limit in characters (tests make it small).
    int ReplyMemoLimit = kReplyMemoLimit;

    // The page's own printer object; every exchange reopens the remembered connection on it.
    RalvoPrinter Printer;
    MedrixTimings Timings;

    // Busy state: the main menu and the page's controls; while the printer is in dump mode only
    // the console, the dump button, the command-box toggle and the status button come back.
    void EnablePageControls(bool enable);
    // Copies the reply into Memo_Reply line by line until it has been silent for timeoutMs
    // (negative: 2000 ms); lines end at CR LF, a lone CR or a lone LF, and the silence ends the
    // last line, which is then shown without a line end of its own. The wait also ends when the
    // printer closes or at the link's bounds; the last line is shown, then a line naming the
    // exchange says that the reply was cut short.
    ReplyLinesEnd ReadReplyLines(int timeoutMs, const std::string& exchange = std::string());
    // Adds the line that says the exchange's reply was cut short, when it was (not when the
    // program is closing).
    void ReportCutShort(const std::string& exchange, WaitEnd end);
    // Adds the line that says the answer the exchange depends on never came whole: cut short (a
    // close, a bound), or the printer fell silent before it ("the printer did not answer") or
    // inside it. Nothing once the program is closing.
    void ReportNoAnswer(const std::string& exchange, WaitEnd end, bool anythingArrived);
    void ToggleCommandBox();
    void StartProgress(int intervalMs, int target);
    void FinishProgress();
    void ProcessTimerTimer();
    void tmrTimeOutTimer();

    // Handlers.
    void Btn_ClearClick();
    void Btn_CmdClearClick();
    void Btn_SendClick();
    void Btn_SendFileClick();
    void Btn_CmdModeClick();
    void Btn_PrinterConfigClick();
    void Btn_TphMileageClick();
    void Btn_DotTestClick();
    void Btn_BuzzerClick();
    void Btn_CutterClick();
    void Btn_DumpClick();
    void Btn_FacDefaultClick();
    void Btn_ResetPrinterClick();
    void Btn_PrinterStatusClick();
    void Btn_AutoCalClick();
    void Btn_ReflectClick();
    void Btn_TransmissiveClick();
    void Btn_CommTestClick();
    void Btn_Customize_Click(int tag);

    // The sensing tests' routine, with "^G0", "^G1" or "^G2".
    void RunSensingTest(const std::string& modeCommand);
    // Identify query on the open port. A whole answer updates the current emulation and gives
    // true; otherwise the reply memo says, naming the exchange, that none came.
    bool ReadFirmwareVersion(const std::string& exchange);

    // Shows the buttons of a "Customize.ini" content: with a count of 0 the tab is hidden and the
    // commands are emptied; otherwise the tab is shown and every button gets its caption and
    // command, shown when the count says so.
    void ApplyCustomButtons(const medrix::CustomButtons& buttons);
    // Applies the language texts to the page's controls.
    void ApplyTexts(const MedrixTexts& texts);

    // Adds a text to the reply memo as one or more lines (its line ends become line breaks); the
    // memo then shows its newest lines from their start.
    void AppendReply(const std::string& text);
    // Reopens the remembered connection. When it does not open, a message box says "Unable to
    // open the printer port." (with the device and the group that grants it when permission was
    // lacking), once per exchange.
    int ReopenPrinter();
    // Starts an exchange: the page busy, the remembered connection reopened and what the printer
    // still had to say of an earlier exchange dropped. When the port does not open, the message
    // says so and the page is back as it was before, with nothing written, no progress and every
    // state kept: false, and the exchange stops there.
    bool BeginExchange();
    // The reply memo's lines, as bytes.
    std::vector<std::string> ReplyLines() const;
    // The progress bar, held within its range (a maximum below 1 becomes 1).
    void SetProgressMax(long long maximum);
    void SetProgress(long long value);

    std::string ProgramFolder() const;

private:
    void BuildControls();
    void Connect(QPushButton* button, void (TMedrixFrame::*handler)());
    // Runs a handler; whatever escapes it is shown, and the page is brought back from its busy
    // state with the port closed.
    void Guarded(const std::function<void()>& handler);
    void StartTimeOut(int intervalMs);
    void NetworkPause();
    void Pump();
    void SleepMs(int ms);
    void ShowNewestLines();
    // The reopen of an exchange whose page is already busy: false (and the page usable again)
    // when the port did not open. What the port already holds is dropped: the late rest of an
    // earlier answer is never this exchange's answer.
    bool OpenOrStop();

    // One status query of the communication test on the open port.
    struct CommQuery {
        std::string answer;   // what came; empty when the answer did not end in time
        double ms = 0;        // from the send to the read that completed the answer (when it never
                              // became whole: that brought its last part; when nothing came: the
                              // wait's end)
        WaitEnd end = WaitEnd::Complete;
    };
    // Sends the status query and waits until its code line has ended (an echo of the query goes
    // on to the line after it), its complete code has been followed by statusCodeQuietMs of quiet,
    // the printer has been silent for commWaitMs, or the answer has run commAnswerLimitMs; what
    // follows a whole answer without a pause belongs to it.
    CommQuery TimedStatusQuery();

    std::string programFolder_;
    AnchorLayout* frameAnchors_ = nullptr;
    AnchorLayout* groupAnchors_ = nullptr;
    bool replyHasLines_ = false;
    bool openFailureReported_ = false;   // in the exchange under way
};
