#include "pages/diagnostics/Frame_Medrix.h"

#include "pages/diagnostics/Anchors.h"
#include "platform/RegularFile.h"
#include "services/AccessKeys.h"
#include "services/Cqrytmdef.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/MainHost.h"
#include "services/OpenFailureText.h"

#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <climits>
#include <thread>

using namespace medrix;

namespace {

QString Latin1(const std::string& bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string Bytes(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The message of a port that did not open, with the line naming a missing permission.
QString OpenFailedMessage(const std::string& permissionLine)
{
    QString text = QString::fromLatin1(kOpenFailedText);
    if (!permissionLine.empty()) text += QStringLiteral("\n") + Latin1(permissionLine);
    return text;
}

// Files sent as they are: larger ones are refused.
constexpr size_t kSendFileMax = size_t(1) << 30;

// The whole file, or false and the reason.
bool LoadWholeFile(const QString& name, std::string* data, QString* error)
{
    // Only a regular file is read; a named pipe or a device is refused, never waited on.
    const std::string path = QFile::encodeName(name).toStdString();
    std::string why;
    switch (platform::ReadRegularFile(path, kSendFileMax, *data, &why)) {
    case platform::FileReadStatus::Ok:
        return true;
    case platform::FileReadStatus::Missing:
        *error = QStringLiteral("The file does not exist.");
        break;
    case platform::FileReadStatus::NotRegular:
        *error = QStringLiteral("It is not a file.");
        break;
    default:
        *error = QString::fromLocal8Bit(why.c_str());
        break;
    }
    return false;
}

constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 41;
constexpr int kButtonLeft[2] = {15, 225};
constexpr int kButtonTop[7] = {12, 60, 108, 156, 204, 252, 300};
// The page control's place: its top, and the room below it for the progress bar.
constexpr int kPgCtrlTop = 16;
constexpr int kPgCtrlBottomGap = 446 - 16 - 386;
// Room inside the page control below its last row of buttons.
constexpr int kTabContentMargin = 4;
// The reply group needs this width for its console buttons (anchored to its right side); the
// page control's column and the margins come before it.
constexpr int kMinimumWidth = 472 + 290 + 14;

}  // namespace

TMedrixFrame::TMedrixFrame(QWidget* parent, const std::string& programFolder)
    : QWidget(parent), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("MedrixPage"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    resize(871, 446);
    BuildControls();
    ToggleCommandBox();
    // The controls stand at fixed places that follow the page's size: below this size the last
    // rows of test buttons or the console's buttons would be cut off, so a smaller window scrolls
    // the page instead of squeezing it.
    const int testButtonsBottom = kButtonTop[6] + kButtonHeight;
    const int tabsHeight = PgCtrl->tabBar()->sizeHint().height() + testButtonsBottom + kTabContentMargin;
    setMinimumSize(kMinimumWidth, kPgCtrlTop + tabsHeight + kPgCtrlBottomGap);
}

TMedrixFrame::~TMedrixFrame()
{
    ProcessTimer->stop();
    tmrTimeOut->stop();
}

void TMedrixFrame::BuildControls()
{
    frameAnchors_ = new AnchorLayout(this);

    PgCtrl = new QTabWidget(this);
    PgCtrl->setObjectName(QStringLiteral("PgCtrl"));
    frameAnchors_->Place(PgCtrl, 16, kPgCtrlTop, 449, 386, AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Bottom);
    Tab_Default = new QWidget();
    Tab_Default->setObjectName(QStringLiteral("Tab_Default"));
    Tab_Customize = new QWidget();
    Tab_Customize->setObjectName(QStringLiteral("Tab_Customize"));
    PgCtrl->addTab(Tab_Default, QStringLiteral("Default"));
    PgCtrl->addTab(Tab_Customize, QStringLiteral("Customize"));
    PgCtrl->setTabVisible(1, false);
    PgCtrl->setCurrentWidget(Tab_Default);

    auto testButton = [this](const char* name, const char* caption, int column, int row) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Tab_Default);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(kButtonLeft[column], kButtonTop[row], kButtonWidth, kButtonHeight);
        return b;
    };
    Btn_PrinterConfig = testButton("Btn_PrinterConfig", "Printer Configuration", 0, 0);
    Btn_TphMileage = testButton("Btn_TphMileage", "TPH Mileage", 0, 1);
    Btn_DotTest = testButton("Btn_DotTest", "TPH Dot Test", 0, 2);
    Btn_Buzzer = testButton("Btn_Buzzer", "Buzzer Test", 0, 3);
    Btn_Cutter = testButton("Btn_Cutter", "Cutter Test", 0, 4);
    Btn_Dump = testButton("Btn_Dump", "Dump Mode", 0, 5);
    Btn_CmdMode = testButton("Btn_CmdMode", "Command Mode", 0, 6);
    Btn_AutoCal = testButton("Btn_AutoCal", "Auto-Calibration", 1, 0);
    Btn_Reflect = testButton("Btn_Reflect", "Reflective Sensing Test", 1, 1);
    Btn_Transmissive = testButton("Btn_Transmissive", "Transmissive Sensing Test", 1, 2);
    Btn_CommTest = testButton("Btn_CommTest", "Communication Test", 1, 3);
    Btn_PrinterStatus = testButton("Btn_PrinterStatus", "Printer Status", 1, 4);
    Btn_FacDefault = testButton("Btn_FacDefault", "Factory Default", 1, 5);
    Btn_ResetPrinter = testButton("Btn_ResetPrinter", "Reset Printer", 1, 6);

    for (int i = 0; i < kCustomButtonCount; ++i) {
        const QString n = QString::number(i + 1);
        auto* b = new QPushButton(QStringLiteral("Customize_") + n, Tab_Customize);
        b->setObjectName(QStringLiteral("Btn_Customize_") + n);
        b->setProperty("Tag", i);
        b->setGeometry(kButtonLeft[i / 7], kButtonTop[i % 7], kButtonWidth, kButtonHeight);
        CustomButtons.push_back(b);
        connect(b, &QPushButton::clicked, this, [this, i] { Guarded([this, i] { Btn_Customize_Click(i); }); });
    }

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    frameAnchors_->Place(GroupBox2, 472, 8, 385, 394, AnchorLayout::All);
    groupAnchors_ = new AnchorLayout(GroupBox2);

    Memo_Reply = new QPlainTextEdit(GroupBox2);
    Memo_Reply->setObjectName(QStringLiteral("Memo_Reply"));
    Memo_Reply->setReadOnly(true);
    // Read-only, yet the keyboard moves through it (Home, End, the arrows) and copies from it.
    Memo_Reply->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo_Reply->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Reply->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Reply->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        QPalette p = Memo_Reply->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        Memo_Reply->setPalette(p);
    }
    groupAnchors_->Place(Memo_Reply, 16, 21, 353, 173, AnchorLayout::All);

    Btn_Clear = new QPushButton(QStringLiteral("Clear"), GroupBox2);
    Btn_Clear->setObjectName(QStringLiteral("Btn_Clear"));
    groupAnchors_->Place(Btn_Clear, 15, 199, 354, 35, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);

    Memo_Cmd = new QPlainTextEdit(GroupBox2);
    Memo_Cmd->setObjectName(QStringLiteral("Memo_Cmd"));
    Memo_Cmd->setTabChangesFocus(true);   // the command goes to the printer: Tab moves on, as in any form
    Memo_Cmd->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Cmd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Cmd->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    groupAnchors_->Place(Memo_Cmd, 16, 242, 353, 105, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);

    auto consoleButton = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromLatin1(caption), GroupBox2);
        b->setObjectName(QString::fromLatin1(name));
        groupAnchors_->Place(b, left, 349, 75, 35, AnchorLayout::Right | AnchorLayout::Bottom);
        return b;
    };
    Btn_CmdClear = consoleButton("Btn_CmdClear", "Clear", 128);
    Btn_Send = consoleButton("Btn_Send", "Send", 210);
    Btn_SendFile = consoleButton("Btn_SendFile", "Send File", 292);

    ggProgress = new QProgressBar(this);
    ggProgress->setObjectName(QStringLiteral("ggProgress"));
    ggProgress->setRange(0, 100);
    ggProgress->setValue(0);
    ggProgress->setTextVisible(false);
    frameAnchors_->Place(ggProgress, 8, 412, 857, 25, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);

    ProcessTimer = new QTimer(this);
    ProcessTimer->setObjectName(QStringLiteral("ProcessTimer"));
    ProcessTimer->setInterval(1000);
    connect(ProcessTimer, &QTimer::timeout, this, [this] { Guarded([this] { ProcessTimerTimer(); }); });

    tmrTimeOut = new QTimer(this);
    tmrTimeOut->setObjectName(QStringLiteral("tmrTimeOut"));
    tmrTimeOut->setInterval(1000);
    connect(tmrTimeOut, &QTimer::timeout, this, [this] { tmrTimeOutTimer(); });
    tmrTimeOut->start();

    Connect(Btn_Clear, &TMedrixFrame::Btn_ClearClick);
    Connect(Btn_CmdClear, &TMedrixFrame::Btn_CmdClearClick);
    Connect(Btn_Send, &TMedrixFrame::Btn_SendClick);
    Connect(Btn_SendFile, &TMedrixFrame::Btn_SendFileClick);
    Connect(Btn_CmdMode, &TMedrixFrame::Btn_CmdModeClick);
    Connect(Btn_PrinterConfig, &TMedrixFrame::Btn_PrinterConfigClick);
    Connect(Btn_TphMileage, &TMedrixFrame::Btn_TphMileageClick);
    Connect(Btn_DotTest, &TMedrixFrame::Btn_DotTestClick);
    Connect(Btn_Buzzer, &TMedrixFrame::Btn_BuzzerClick);
    Connect(Btn_Cutter, &TMedrixFrame::Btn_CutterClick);
    Connect(Btn_Dump, &TMedrixFrame::Btn_DumpClick);
    Connect(Btn_FacDefault, &TMedrixFrame::Btn_FacDefaultClick);
    Connect(Btn_ResetPrinter, &TMedrixFrame::Btn_ResetPrinterClick);
    Connect(Btn_PrinterStatus, &TMedrixFrame::Btn_PrinterStatusClick);
    Connect(Btn_AutoCal, &TMedrixFrame::Btn_AutoCalClick);
    Connect(Btn_Reflect, &TMedrixFrame::Btn_ReflectClick);
    Connect(Btn_Transmissive, &TMedrixFrame::Btn_TransmissiveClick);
    Connect(Btn_CommTest, &TMedrixFrame::Btn_CommTestClick);
}

void TMedrixFrame::Connect(QPushButton* button, void (TMedrixFrame::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TMedrixFrame::Guarded(const std::function<void()>& handler)
{
    dialogs::RunGuarded([&] {
        try {
            handler();
        } catch (...) {
            // Whatever went wrong, the page does not stay busy and holds no open port.
            ProcessTimer->stop();
            tmrTimeOut->stop();
            Printer.SetReplyMode(0);
            Printer.ClosePort();
            ProgressStep = 0;
            SetProgress(0);
            EnablePageControls(true);
            throw;
        }
    });
}

std::string TMedrixFrame::ProgramFolder() const
{
    if (!programFolder_.empty()) return programFolder_;
    const QByteArray dir = QCoreApplication::applicationDirPath().toLocal8Bit();
    return std::string(dir.constData(), static_cast<size_t>(dir.size()));
}

// ---- Helpers --------------------------------------------------------------------------------

void TMedrixFrame::Pump()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TMedrixFrame::SleepMs(int ms)
{
    // Pauses are skipped once the program is closing.
    if (ms > 0 && !LinkShuttingDown()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TMedrixFrame::ReportCutShort(const std::string& exchange, WaitEnd end)
{
    if (!IsCutShort(end) || end == WaitEnd::Cancelled) return;
    AppendReply(CutShortLine(exchange, end));
}

void TMedrixFrame::ReportNoAnswer(const std::string& exchange, WaitEnd end, bool anythingArrived)
{
    if (end == WaitEnd::Cancelled || LinkShuttingDown()) return;
    AppendReply(IsCutShort(end) ? CutShortLine(exchange, end) : IncompleteReplyLine(exchange, anythingArrived));
}

void TMedrixFrame::StartTimeOut(int intervalMs)
{
    tmrTimeOut->stop();
    tmrTimeOut->setInterval(intervalMs);
    ReplyTimedOut = false;
    tmrTimeOut->start();
}

void TMedrixFrame::NetworkPause()
{
    if (Printer.GetPortKind() != "Network") return;
    for (int i = 0; i < 10; ++i) {
        Pump();
        SleepMs(Timings.networkPauseStepMs);
    }
}

void TMedrixFrame::AppendReply(const std::string& text)
{
    const QString line = Latin1(ToLf(text));
    QTextCursor cursor(Memo_Reply->document());
    cursor.movePosition(QTextCursor::End);
    if (Memo_Reply->document()->isEmpty()) {
        cursor.insertText(line);
    } else {
        cursor.insertText(QStringLiteral("\n") + line);
    }
    // Beyond the limit the oldest text goes (down to three quarters of it, so trimming is rare).
    QTextDocument* doc = Memo_Reply->document();
    if (ReplyMemoLimit > 0 && doc->characterCount() > ReplyMemoLimit) {
        const int cut = doc->characterCount() - ReplyMemoLimit / 4 * 3;
        QTextCursor head(doc);
        head.movePosition(QTextCursor::Start);
        head.setPosition(cut, QTextCursor::KeepAnchor);
        // Whole lines go, unless the newest line alone is beyond the limit.
        if (head.block().next().isValid()) {
            head.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            head.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        head.removeSelectedText();
    }
    ShowNewestLines();
}

void TMedrixFrame::ShowNewestLines()
{
    // The newest lines from their start: the cursor at the start of the last line, the view at
    // the bottom and at the left edge, however wide the lines before were.
    QTextCursor last(Memo_Reply->document());
    last.movePosition(QTextCursor::End);
    last.movePosition(QTextCursor::StartOfBlock);
    Memo_Reply->setTextCursor(last);
    Memo_Reply->ensureCursorVisible();
    Memo_Reply->horizontalScrollBar()->setValue(Memo_Reply->horizontalScrollBar()->minimum());
}

std::vector<std::string> TMedrixFrame::ReplyLines() const
{
    std::vector<std::string> lines;
    if (Memo_Reply->document()->isEmpty()) return lines;
    for (QTextBlock b = Memo_Reply->document()->begin(); b.isValid(); b = b.next()) lines.push_back(Bytes(b.text()));
    return lines;
}

void TMedrixFrame::SetProgressMax(long long maximum)
{
    if (maximum < 1) maximum = 1;
    if (maximum > INT_MAX) maximum = INT_MAX;
    ggProgress->setMaximum(static_cast<int>(maximum));
}

void TMedrixFrame::SetProgress(long long value)
{
    if (value < ggProgress->minimum()) value = ggProgress->minimum();
    if (value > ggProgress->maximum()) value = ggProgress->maximum();
    ggProgress->setValue(static_cast<int>(value));
}

// ---- Page routines --------------------------------------------------------------------------

int TMedrixFrame::ReopenPrinter()
{
    const int result = Printer.Reopen();
    if (result != 1 && !openFailureReported_) {
        // Said once per exchange; a device the user may not open is named with the group that
        // grants it.
        openFailureReported_ = true;
        if (!LinkShuttingDown()) dialogs::ShowMessage(OpenFailedMessage(PermissionDeniedLine(Printer.LastOpenFailure())));
    }
    return result;
}

bool TMedrixFrame::BeginExchange()
{
    EnablePageControls(false);
    return OpenOrStop();
}

bool TMedrixFrame::OpenOrStop()
{
    // Nothing was sent and nothing came: a test that never reached its printer shows no result,
    // and the page's state (dump mode included) stays as it was.
    if (ReopenPrinter() == 1) {
        // What the printer still had to say of an earlier exchange is not this one's answer.
        Printer.DiscardPending();
        return true;
    }
    EnablePageControls(true);
    return false;
}

void TMedrixFrame::EnablePageControls(bool enable)
{
    if (!enable) openFailureReported_ = false;
    if (MainForm) MainForm->EnableMainMenu(enable);
    for (QWidget* w : {static_cast<QWidget*>(Btn_Send), static_cast<QWidget*>(Btn_SendFile),
                       static_cast<QWidget*>(Btn_Clear), static_cast<QWidget*>(Btn_CmdClear),
                       static_cast<QWidget*>(Btn_Dump), static_cast<QWidget*>(Btn_CmdMode),
                       static_cast<QWidget*>(Memo_Cmd), static_cast<QWidget*>(Btn_PrinterStatus)}) {
        w->setEnabled(enable);
    }
    if (DumpModeOn == 1) enable = false;
    for (QPushButton* b : {Btn_PrinterConfig, Btn_TphMileage, Btn_DotTest, Btn_Buzzer, Btn_Cutter, Btn_AutoCal,
                           Btn_Reflect, Btn_Transmissive, Btn_CommTest, Btn_FacDefault, Btn_ResetPrinter}) {
        b->setEnabled(enable);
    }
    for (QPushButton* b : CustomButtons) b->setEnabled(enable);
}

ReplyLinesEnd TMedrixFrame::ReadReplyLines(int timeoutMs, const std::string& exchange)
{
    if (timeoutMs < 0) timeoutMs = 2000;
    StartTimeOut(timeoutMs);
    ReplyLineSplitter splitter;
    ReplyWatch watch(GetLinkSettings());
    ReplyLinesEnd r;
    Printer.SetReplyMode(1);
    for (unsigned pass = 1;; ++pass) {
        if (pass % 16 == 0) {
            Pump();
            SleepMs(5);
        }
        Pump();
        const std::string piece = Printer.ReadOnce();
        if (!piece.empty()) {
            r.received += piece.size();
            if (!r.textCame) r.textCame = !TrimAnsi(piece).empty();
            std::string lines;
            if (splitter.Feed(piece, &lines)) {
                AppendReply(lines);
                r.lineShown = true;
            }
            StartTimeOut(timeoutMs);
        }
        if (ReplyTimedOut) break;
        if (watch.Over(r.received, Printer.PeerClosed())) {
            r.end = watch.End();
            break;
        }
    }
    Printer.SetReplyMode(0);
    tmrTimeOut->stop();
    // The read has ended (the printer fell silent, closed, or the reply met a bound): so has the
    // last line, with its line end or without.
    const std::string last = splitter.LastLine();
    if (!last.empty() && r.end != WaitEnd::Cancelled) {
        AppendReply(last);
        r.lineShown = true;
    }
    ReportCutShort(exchange, r.end);
    return r;
}

void TMedrixFrame::ToggleCommandBox()
{
    const QRect memo = Memo_Reply->geometry();
    int height;
    if (!Memo_Cmd->isHidden()) {
        for (QWidget* w : {static_cast<QWidget*>(Memo_Cmd), static_cast<QWidget*>(Btn_Send),
                           static_cast<QWidget*>(Btn_SendFile), static_cast<QWidget*>(Btn_CmdClear)}) {
            w->hide();
        }
        height = GroupBox2->height() - Btn_Clear->height() - 48;
    } else {
        for (QWidget* w : {static_cast<QWidget*>(Memo_Cmd), static_cast<QWidget*>(Btn_Send),
                           static_cast<QWidget*>(Btn_SendFile), static_cast<QWidget*>(Btn_CmdClear)}) {
            w->show();
        }
        height = GroupBox2->height() - Memo_Cmd->height() - Btn_Clear->height() - Btn_Send->height() - 48;
    }
    if (height < 0) height = 0;
    Memo_Reply->setGeometry(memo.x(), memo.y(), memo.width(), height);
    groupAnchors_->Refresh(Memo_Reply);
    const QRect clear = Btn_Clear->geometry();
    Btn_Clear->setGeometry(clear.x(), memo.y() + height + 8, clear.width(), clear.height());
    groupAnchors_->Refresh(Btn_Clear);
    // The console's buttons show their keys only while it is open.
    accesskeys::RefreshWindowAccessKeys(window());
}

void TMedrixFrame::StartProgress(int intervalMs, int target)
{
    ProgressTarget = target;
    ProcessTimer->setInterval(intervalMs < 1 ? 1 : intervalMs);
    ProcessTimer->start();
}

void TMedrixFrame::ProcessTimerTimer()
{
    if (ProgressStep < ProgressTarget) {
        SetProgress(ProgressStep);
        ++ProgressStep;
    }
}

void TMedrixFrame::FinishProgress()
{
    ProcessTimer->stop();
    for (int step = ProgressStep; step < ProgressTarget && !LinkShuttingDown(); ++step) {
        SetProgress(step);
        Pump();
        SleepMs(Timings.finishProgressStepMs);
    }
    ProgressStep = ProgressTarget;
    SetProgress(ProgressTarget);
}

void TMedrixFrame::tmrTimeOutTimer()
{
    tmrTimeOut->stop();
    ReplyTimedOut = true;
}

// ---- Console --------------------------------------------------------------------------------

void TMedrixFrame::Btn_ClearClick() { Memo_Reply->clear(); }

void TMedrixFrame::Btn_CmdClearClick() { Memo_Cmd->clear(); }

void TMedrixFrame::Btn_CmdModeClick() { ToggleCommandBox(); }

void TMedrixFrame::Btn_SendClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(ToCrLf(Bytes(Memo_Cmd->toPlainText())));
    NetworkPause();
    ReadReplyLines(Timings.replyLinesMs, Bytes(accesskeys::PlainCaption(Btn_Send->text())));
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::Btn_SendFileClick()
{
    const QString name = dialogs::GetOpenFileName(this, QString(), QStringLiteral("*.* (*)"),
                                                  QString::fromLocal8Bit(ProgramFolder().c_str()));
    if (name.isEmpty()) return;
    EnablePageControls(false);
    std::string data;
    QString error;
    if (!LoadWholeFile(name, &data, &error)) {
        dialogs::MessageBox(this, QStringLiteral("Cannot open file \"%1\". %2").arg(name, error),
                            QCoreApplication::applicationName(), dialogs::Ok, dialogs::Icon::Error);
        Printer.ClosePort();
        SetProgress(0);
        ProgressStep = 0;
        EnablePageControls(true);
        return;
    }
    if (!OpenOrStop()) return;
    const long long size = static_cast<long long>(data.size());
    SetProgressMax(size);
    const long long whole = size - size % 1024;
    long long sent = 0;
    bool failed = false;
    // The file goes out as a stream: the bar follows what reached the printer, and the delivery
    // of the whole is confirmed once, after the last byte.
    while (sent < size) {
        const long piece = sent < whole ? 1024 : 1;
        // A send that fails (or is cut short) ends the transfer.
        if (Printer.SendStream(data.data() + sent, piece) == 0) {
            failed = true;
            break;
        }
        sent += piece;
        SetProgress(std::min(sent, static_cast<long long>(Printer.DeliveredBytes())) + 1);
        Pump();
    }
    if (!failed && !Printer.ConfirmDelivery()) failed = true;
    // What went out is what the printer confirmed.
    if (failed) sent = static_cast<long long>(Printer.DeliveredBytes());
    SetProgress(0);
    ProgressStep = 0;
    // A spooler job the server refused or aborted did not reach the printer at all.
    if (!Printer.ClosePort() && !failed) {
        failed = true;
        sent = 0;
    }
    if (failed && !LinkShuttingDown()) {
        const QString text = QStringLiteral("Sending file \"%1\" failed: %2 of %3 bytes went out.").arg(name).arg(sent).arg(size);
        dialogs::MessageBox(this, text, QCoreApplication::applicationName(), dialogs::Ok, dialogs::Icon::Error);
    }
    EnablePageControls(true);
}

// ---- Printer tests --------------------------------------------------------------------------

void TMedrixFrame::Btn_PrinterConfigClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(kConfigCommand);
    // The listing ends with its "Code Page:" line: the wait ends once that line has ended, or once
    // the printer has fallen quiet after its value (its silence then ends the line).
    MarkerLineWatch lastItem("Code Page:");
    std::string reply = Printer.WaitJudgedReply(
        Timings.configWaitMs,
        [&lastItem](const std::string& piece) {
            lastItem.Add(piece);
            if (lastItem.LineEnded()) return ReplyProgress::Whole;
            return lastItem.HasValue() ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
        },
        Timings.configTailWaitMs);
    WaitEnd end = Printer.LastWaitEnd;
    // After a silence nothing more is coming; after the last line's end, its rest may.
    if (end == WaitEnd::Complete) {
        reply += Printer.WaitReply(Timings.configTailWaitMs, "\r\n");
        // The listing is all there once its last line came; a close after it ends nothing.
        if (Printer.LastWaitEnd != WaitEnd::Closed) end = Printer.LastWaitEnd;
    }
    AppendReply(reply);
    ReportCutShort(Bytes(accesskeys::PlainCaption(Btn_PrinterConfig->text())), end);
    // A listing the printer stopped sending before its last item is not shown as a whole one.
    if (!IsCutShort(end)) {
        const std::string incomplete = IncompleteListingLine(Bytes(accesskeys::PlainCaption(Btn_PrinterConfig->text())), reply);
        if (!incomplete.empty()) AppendReply(incomplete);
    }
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::Btn_TphMileageClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(MileageCommand(CurrentEmulation.Emulation));
    const std::string exchange = Bytes(accesskeys::PlainCaption(Btn_TphMileage->text()));
    const ReplyLinesEnd r = ReadReplyLines(Timings.replyLinesMs, exchange);
    // The mileage is the reply's lines, the last one ended by the printer's silence when it came
    // without a line end: only a printer that said nothing (or only blanks) did not answer.
    if (!IsCutShort(r.end) && !r.textCame) ReportNoAnswer(exchange, r.end, false);
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::Btn_DotTestClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(kDotTestCommand);
    SetProgressMax(100);
    SetProgress(5);
    ProgressStep = 5;
    StartProgress(Timings.dotTestProgressMs / ggProgress->maximum(), 100);
    StartTimeOut(Timings.dotTestTimeoutMs);
    size_t received = 0;
    ReplyLineSplitter splitter;
    // The test's result is the line holding "Bad Dot", the count of bad dots: the test ends once
    // that line has ended, or the printer has fallen quiet after "Bad Dot", never at its first
    // bytes.
    MarkerLineWatch result("Bad Dot");
    ReplyWatch watch(GetLinkSettings());
    bool ended = false;
    Printer.SetReplyMode(1);
    for (;;) {
        Pump();
        const std::string piece = Printer.ReadOnce();
        if (!piece.empty()) {
            received += piece.size();
            std::string lines;
            if (splitter.Feed(piece, &lines)) AppendReply(lines);
            result.Add(piece);
            if (result.LineEnded()) {
                ended = true;
                break;
            }
            StartTimeOut(result.Seen() ? Timings.resultLineQuietMs : Timings.dotTestTimeoutMs);
        }
        if (ReplyTimedOut) {
            // After "Bad Dot" a quiet printer has ended its line; before it, 90 s of silence is
            // the test's failure.
            if (result.Seen()) {
                ended = true;
            } else {
                // No count of bad dots came: the printer is said to have not answered (or to have
                // stopped short), so the failure is not taken for the print head's.
                ReportNoAnswer(Bytes(accesskeys::PlainCaption(Btn_DotTest->text())), WaitEnd::Inactivity, received > 0);
                AppendReply("TPH DOT TEST Failure!!");
            }
            break;
        }
        if (watch.Over(received, Printer.PeerClosed())) {
            tmrTimeOut->stop();
            ReportCutShort(Bytes(accesskeys::PlainCaption(Btn_DotTest->text())), watch.End());
            break;
        }
    }
    if (ended) {
        tmrTimeOut->stop();
        // What has not been shown yet: the result line, when the printer fell quiet inside it,
        // or what came right behind it. A serial line also brings what follows it, read until the
        // printer pauses.
        const bool serial = Printer.GetPortKind() == "COM";
        const bool showRest = !result.LineEnded() || serial;
        std::string rest = splitter.Pending();
        if (serial) {
            const std::string more = Printer.ReadPending();
            result.Add(more);
            rest += more;
        }
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
        if (!rest.empty() && showRest) AppendReply(rest);
        if (result.HasValue()) {
            AppendReply("TPH DOT TEST End!!");
        } else {
            // "Bad Dot" without its count: the result never came whole.
            ReportNoAnswer(Bytes(accesskeys::PlainCaption(Btn_DotTest->text())), WaitEnd::Inactivity, true);
            AppendReply("TPH DOT TEST Failure!!");
        }
    }
    Printer.ClosePort();
    FinishProgress();
    SetProgress(0);
    ProgressStep = 0;
    EnablePageControls(true);
    Printer.SetReplyMode(0);
}

void TMedrixFrame::Btn_BuzzerClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(kBuzzerCommand);
    NetworkPause();
    Printer.ClosePort();
    EnablePageControls(true);
}

bool TMedrixFrame::ReadFirmwareVersion(const std::string& exchange)
{
    Printer.SendCommand(kIdentifyCommand);
    // Each wait also ends once the answer is whole; one cut short is not waited on again.
    std::string reply = Printer.WaitIdentifyReply(Timings.identifyWaitMs, "\r\n", kFirmwareLineMarkers);
    WaitEnd end = Printer.LastWaitEnd;
    if (!IsCutShort(end)) {
        reply += Printer.WaitIdentifyReply(Timings.identifyTailWaitMs, "\r\n", kFirmwareLineMarkers, reply);
        end = Printer.LastWaitEnd;
    }
    // Only a whole answer tells the emulation: a version cut short could name another. The
    // printer's silence ends its last line, which needs no line end.
    if (!IdentifyAnswered(reply, end == WaitEnd::Inactivity)) {
        ReportNoAnswer(exchange, IsCutShort(end) ? end : WaitEnd::Inactivity, !TrimAnsi(reply).empty());
        return false;
    }
    EmulationFromFirmware(CurrentEmulation.Emulation, FirmwareVersionOfIdentify(reply));
    return true;
}

void TMedrixFrame::Btn_CutterClick()
{
    if (!BeginExchange()) return;
    const std::string exchange = Bytes(accesskeys::PlainCaption(Btn_Cutter->text()));
    SetProgressMax(100);
    auto finish = [this] {
        Printer.ClosePort();
        SetProgress(0);
        ProgressStep = 0;
        EnablePageControls(true);
    };
    // A printer that did not say what it is is asked to cut nothing.
    if (!ReadFirmwareVersion(exchange)) {
        finish();
        return;
    }
    AppendReply("Test Command : ^XSETCUT,DOCUTTING,1");
    Printer.SendCommand(kCutCommand);
    for (int step = 0; step <= 39; ++step) {
        SetProgress(step);
        Pump();
        SleepMs(Timings.cutterCutStepMs);
    }
    Printer.SendCommand(kCutterCheckCommand);
    // The verdict rests on the status code: it is judged once its line is in, or once the
    // printer's silence has ended it.
    StatusAnswerWatch answer;
    const std::string reply = Printer.WaitJudgedReply(
        Timings.cutterStatusWaitMs, [&answer](const std::string& piece) { return answer.Add(piece); },
        Timings.statusCodeQuietMs);
    const WaitEnd end = Printer.LastWaitEnd;
    StatusVerdict verdict;
    if (!IsCutShort(end)) verdict = JudgeStatusReply(reply, answer, end == WaitEnd::Complete);
    const bool answered = !IsCutShort(end) && verdict.kind == StatusVerdict::Code;
    AppendReply("Check Status : ~S,CHECK");
    const std::string& code = verdict.code;
    if (answered) {
        AppendReply(StatusLine(code, CurrentEmulation.Emulation));
    } else {
        ReportNoAnswer(exchange, end, !TrimAnsi(reply).empty());
    }
    // The cut asked for is cancelled whether or not the status came: a printer still cutting, or
    // jammed, is not left with it. One that closed the connection gets nothing more.
    if (!Printer.PeerClosed() && !LinkShuttingDown()) Printer.SendCommand(kCutterCancelCommand);
    if (!answered) {
        finish();
        return;
    }
    const bool cut = code == "00";
    for (int step = 40; step <= 94; ++step) {
        SetProgress(step);
        Pump();
        SleepMs(Timings.cutterTailStepMs);
    }
    AppendReply(cut ? "Result ==> Cutter Test OK" : "Result ==> No Cutter");
    SetProgress(100);
    Pump();
    SleepMs(Timings.cutterEndPauseMs);
    finish();
}

void TMedrixFrame::Btn_DumpClick()
{
    if (!BeginExchange()) return;
    const std::string& emulation = CurrentEmulation.Emulation;
    Printer.SendCommand(DumpModeOn == 0 ? DumpOnCommand(emulation) : DumpOffCommand(emulation));
    NetworkPause();
    DumpModeOn = DumpModeOn == 0 ? 1 : 0;
    Printer.ClosePort();
    DumpStateSuffix = DumpModeOn == 1 ? " (ON)" : " (OFF)";
    Btn_Dump->setText(LanguageText(DumpCaption + DumpStateSuffix));
    accesskeys::AssignWindowAccessKeys(window());
    EnablePageControls(true);
    Btn_PrinterStatus->setEnabled(true);
}

void TMedrixFrame::Btn_FacDefaultClick()
{
    // Return answers No: only a deliberate Yes resets the printer.
    const dialogs::Result answer = dialogs::MessageBox(
        nullptr,
        QStringLiteral("This action will change the parameters of the printer. Do you want to continue to perform "
                       "this function?"),
        QStringLiteral("Medrix"), dialogs::Yes | dialogs::No, dialogs::Icon::Warning, dialogs::No);
    if (answer != dialogs::Result::Yes) return;
    if (!BeginExchange()) return;
    Printer.SendCommand(kFactoryDefaultCommand);
    NetworkPause();
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::Btn_ResetPrinterClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(ResetCommand(CurrentEmulation.Emulation));
    NetworkPause();
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::Btn_PrinterStatusClick()
{
    if (!BeginExchange()) return;
    Printer.SendCommand(kStatusCommand);
    NetworkPause();
    // The code is judged once its line is in, or once the printer's silence has ended it (a
    // short quiet after a complete code): a slow printer's answer is waited for, never taken from
    // whatever one read found, and a line that is no code (the late rest of an earlier answer)
    // leaves the wait to the code that follows it.
    StatusAnswerWatch answer;
    const std::string reply = Printer.WaitJudgedReply(
        Timings.statusWaitMs, [&answer](const std::string& piece) { return answer.Add(piece); },
        Timings.statusCodeQuietMs);
    const WaitEnd end = Printer.LastWaitEnd;
    const std::string exchange = Bytes(accesskeys::PlainCaption(Btn_PrinterStatus->text()));
    if (IsCutShort(end)) {
        if (TrimAnsi(reply).empty()) {
            // A printer that said nothing gets the status line of the empty code, which says so.
            ReportCutShort(exchange, end);
            if (end != WaitEnd::Cancelled) AppendReply(StatusLine(std::string(), CurrentEmulation.Emulation));
        } else {
            // A code line cut short is no code: it is said to be cut short, not judged.
            ReportNoAnswer(exchange, end, true);
        }
    } else {
        const StatusVerdict verdict = JudgeStatusReply(reply, answer, end == WaitEnd::Complete);
        if (verdict.kind == StatusVerdict::Stopped) {
            // Only the query's echo came: the answer after it never did.
            ReportNoAnswer(exchange, end, true);
        } else {
            // The code as it came; a printer that said nothing gets the status line of the empty
            // code, which says so.
            AppendReply(StatusLine(verdict.code, CurrentEmulation.Emulation));
        }
    }
    Printer.ClosePort();
    EnablePageControls(true);
}

// ---- Media sensing --------------------------------------------------------------------------

void TMedrixFrame::Btn_AutoCalClick() { RunSensingTest("^G2"); }

void TMedrixFrame::Btn_ReflectClick() { RunSensingTest("^G0"); }

void TMedrixFrame::Btn_TransmissiveClick() { RunSensingTest("^G1"); }

void TMedrixFrame::RunSensingTest(const std::string& modeCommand)
{
    if (!BeginExchange()) return;
    Printer.SendCommand(SensingCommand(modeCommand));
    // The whole report must be in within the time-out of the send; data does not extend it.
    StartTimeOut(Timings.sensingTimeoutMs);
    SetProgressMax(100);
    SetProgress(5);
    ProgressStep = 5;
    StartProgress(tmrTimeOut->interval() / ggProgress->maximum(), 100);
    std::string collected;
    // The report ends with its "Code Page:" item, whose line is read to its end (or until the
    // printer falls quiet after it): no part of the report stays behind for the next exchange.
    MarkerLineWatch page("Page:");
    ReplyWatch watch(GetLinkSettings());
    auto lastData = std::chrono::steady_clock::now();
    for (;;) {
        Pump();
        SleepMs(Timings.sensingPollMs);
        const std::string piece = Printer.ReadOnce();
        if (!piece.empty()) {
            collected += piece;
            page.Add(piece);
            lastData = std::chrono::steady_clock::now();
        }
        const bool cutShort = watch.Over(collected.size(), Printer.PeerClosed());
        if (page.Seen()) {
            // The report is in; only the rest of its last line may still come.
            const bool quiet =
                std::chrono::steady_clock::now() - lastData >= std::chrono::milliseconds(Timings.resultLineQuietMs);
            if (page.LineEnded() || quiet || ReplyTimedOut || cutShort) break;
            continue;
        }
        if (ReplyTimedOut || cutShort) {
            tmrTimeOut->stop();
            const QPushButton* button =
                modeCommand == "^G2" ? Btn_AutoCal : modeCommand == "^G0" ? Btn_Reflect : Btn_Transmissive;
            if (cutShort) ReportCutShort(Bytes(accesskeys::PlainCaption(button->text())), watch.End());
            AppendReply(kSensingFailLine1);
            AppendReply(kSensingFailLine2);
            Printer.ClosePort();
            FinishProgress();
            SetProgress(0);
            ProgressStep = 0;
            EnablePageControls(true);
            return;
        }
    }
    tmrTimeOut->stop();
    for (const auto& line : SensingReport(modeCommand, collected)) AppendReply(line);
    Printer.ClosePort();
    FinishProgress();
    SetProgress(0);
    ProgressStep = 0;
    EnablePageControls(true);
}

// ---- Communication test ---------------------------------------------------------------------

TMedrixFrame::CommQuery TMedrixFrame::TimedStatusQuery()
{
    CommQuery q;
    cQryTmDef watch;
    Printer.SendCommand(kStatusCommand);
    // The time is taken at the read that brought the answer's end, so serving the window while
    // the wait goes on, and what the wait does once it is over, cost the answer nothing.
    StatusAnswerWatch answer;
    double lastPieceMs = -1;
    bool overlong = false;
    q.answer = Printer.WaitJudgedReply(
        Timings.commWaitMs,
        [&](const std::string& piece) {
            lastPieceMs = static_cast<double>(watch.ElapsedMs());
            const ReplyProgress progress = answer.Add(piece);
            if (progress == ReplyProgress::Whole) return progress;
            overlong = lastPieceMs >= Timings.commAnswerLimitMs;
            return overlong ? ReplyProgress::Whole : progress;
        },
        Timings.statusCodeQuietMs);
    q.ms = lastPieceMs >= 0 ? lastPieceMs : static_cast<double>(watch.ElapsedMs());
    q.end = Printer.LastWaitEnd;
    if (overlong) {
        q.answer.clear();
        q.end = WaitEnd::TimeBound;
    } else if (q.end == WaitEnd::Complete) {
        // More lines right behind the code make an answer that is more than the code; read now,
        // they are not left for the next query to take as its own.
        q.answer += Printer.ReadPending();
    } else if (IsCutShort(q.end)) {
        // An answer cut short is no status answer.
        q.answer.clear();
    }
    // Otherwise the printer's silence ended the answer's last line: it is judged as it came.
    return q;
}

void TMedrixFrame::Btn_CommTestClick()
{
    if (!BeginExchange()) return;
    const std::string exchange = Bytes(accesskeys::PlainCaption(Btn_CommTest->text()));
    // A reply cut short is said once, after the line of the query it cut short.
    bool cutShortSaid = false;
    auto said = [&](const CommQuery& q) {
        if (!cutShortSaid && IsCutShort(q.end) && q.end != WaitEnd::Cancelled) {
            ReportCutShort(exchange, q.end);
            cutShortSaid = true;
        }
        // Once the program is closing the test ends where it is.
        return !LinkShuttingDown();
    };
    auto stop = [this] {
        Printer.ClosePort();
        EnablePageControls(true);
    };

    AppendReply(kCommPattern1Line);
    // Before each query: what the printer still had to say is not the next query's answer.
    Printer.DiscardPending();
    const CommQuery warmUp = TimedStatusQuery();
    AppendReply("Pre-Test : " + FormatMs(warmUp.ms) + " ms");
    if (!said(warmUp)) {
        stop();
        return;
    }
    CommTally tally;
    for (int n = 1; n <= 5; ++n) {
        Printer.DiscardPending();
        const CommQuery q = TimedStatusQuery();
        AppendReply(tally.Judge(n, q.ms, q.answer));
        if (!said(q)) {
            stop();
            return;
        }
    }
    AppendReply(tally.AverageLine());
    AppendReply(kCommSeparatorLine);
    Printer.ClosePort();

    tally.Reset();
    AppendReply(kCommPattern2Line);
    for (int n = 1; n <= 5; ++n) {
        // Opening and closing the connection count towards the query's time.
        cQryTmDef opening;
        const bool open = ReopenPrinter() == 1;
        double ms = static_cast<double>(opening.ElapsedMs());
        CommQuery q;   // a port that did not open gets no answer
        if (open) {
            Printer.DiscardPending();
            q = TimedStatusQuery();
            ms += q.ms;
        }
        cQryTmDef closing;
        Printer.ClosePort();
        ms += static_cast<double>(closing.ElapsedMs());
        AppendReply(tally.Judge(n, ms, q.answer));
        if (!said(q)) {
            stop();
            return;
        }
    }
    AppendReply(tally.AverageLine());
    AppendReply(kCommSeparatorLine);
    AppendReply("");
    EnablePageControls(true);
}

// ---- Custom buttons and texts ---------------------------------------------------------------

void TMedrixFrame::Btn_Customize_Click(int tag)
{
    if (tag < 0 || static_cast<size_t>(tag) >= CustomCommands.size()) return;
    const std::string command = CustomCommands[static_cast<size_t>(tag)] + "\r\n";
    if (!BeginExchange()) return;
    Printer.SendCommand(command);
    ReadReplyLines(Timings.replyLinesMs, Bytes(accesskeys::PlainCaption(CustomButtons[static_cast<size_t>(tag)]->text())));
    Printer.ClosePort();
    EnablePageControls(true);
}

void TMedrixFrame::ApplyCustomButtons(const medrix::CustomButtons& buttons)
{
    CustomCommands.clear();
    const int customTab = PgCtrl->indexOf(Tab_Customize);
    if (buttons.BtnNo == 0) {
        PgCtrl->setTabVisible(customTab, false);
        CustomCommands.assign(kCustomButtonCount, std::string());
        accesskeys::AssignWindowAccessKeys(window());
        return;
    }
    PgCtrl->setTabVisible(customTab, true);
    for (int n = 1; n <= kCustomButtonCount; ++n) {
        QPushButton* b = CustomButtons[static_cast<size_t>(n - 1)];
        b->setHidden(!CustomButtonShown(n, buttons.BtnNo));
        b->setText(Latin1(buttons.Texts[static_cast<size_t>(n - 1)]));
        CustomCommands.push_back(buttons.Commands[static_cast<size_t>(n - 1)]);
    }
    // The new captions take keys free in the window.
    accesskeys::AssignWindowAccessKeys(window());
}

void TMedrixFrame::ApplyTexts(const MedrixTexts& t)
{
    FinishedText = t.Finished;
    Btn_PrinterConfig->setText(LanguageText(t.Btn_PrinterConfig));
    Btn_TphMileage->setText(LanguageText(t.Btn_TphMileage));
    Btn_DotTest->setText(LanguageText(t.Btn_DotTest));
    BuzzerCaption = t.Btn_Buzzer;
    Btn_Buzzer->setText(LanguageText(BuzzerCaption));
    Btn_Cutter->setText(LanguageText(t.Btn_Cutter));
    DumpCaption = t.Btn_Dump;
    Btn_Dump->setText(LanguageText(DumpCaption + DumpStateSuffix));
    Btn_CmdMode->setText(LanguageText(t.Btn_CmdMode));
    Btn_AutoCal->setText(LanguageText(t.Btn_AutoCal));
    Btn_Reflect->setText(LanguageText(t.Btn_Reflect));
    Btn_Transmissive->setText(LanguageText(t.Btn_Transmissive));
    Btn_CommTest->setText(LanguageText(t.Btn_CommTest));
    Btn_PrinterStatus->setText(LanguageText(t.Btn_PrinterStatus));
    Btn_FacDefault->setText(LanguageText(t.Btn_FacDefault));
    Btn_ResetPrinter->setText(LanguageText(t.Btn_ResetPrinter));
    Btn_Clear->setText(LanguageText(t.Btn_Clear));
    Btn_Send->setText(LanguageText(t.Btn_Send));
    Btn_SendFile->setText(LanguageText(t.Btn_SendFile));
    Btn_CmdClear->setText(LanguageText(t.Btn_CmdClear));
    PgCtrl->setTabText(PgCtrl->indexOf(Tab_Default), LanguageText(t.Tab_Default));
    PgCtrl->setTabText(PgCtrl->indexOf(Tab_Customize), LanguageText(t.Customize));
}
