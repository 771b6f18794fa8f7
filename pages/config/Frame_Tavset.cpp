#include "pages/config/Frame_Tavset.h"

#include "link/RalvoPrinter.h"
#include "pages/config/TavsetActions.h"
#include "pages/config/TavsetIoText.h"
#include "services/AccessKeys.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/MainHost.h"
#include "services/OpenFailureText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

using namespace tavset;

namespace {

const char kOpenFailed[] = "Unable to open the printer port.";
const char kSendFailed[] = "Unable to send the settings to the printer.";

bool IsEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

QString L1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
std::string B(const QString& s) { return s.toLatin1().toStdString(); }

// Nothing is shown once the program is closing: the exchanges then end without asking.
void Message(const QString& text)
{
    if (!LinkShuttingDown()) dialogs::ShowMessage(text);
}
void Message(const std::string& text) { Message(L1(text)); }

// The message of a port that did not open; a device the user may not open is named with the
// group that grants it.
QString OpenFailedText(const RalvoPrinter& p)
{
    QString text = L1(kOpenFailed);
    const std::string why = PermissionDeniedLine(p.LastOpenFailure());
    if (!why.empty()) text += QStringLiteral("\n") + L1(why);
    return text;
}

// A spooler queue gives nothing back: no answer can come through it.
bool IsSpoolerQueue(const RalvoPrinter& p) { return p.GetPortKind() == "Driver"; }

// Says so when the last wait's reply was cut short; true then (the reply must not be used).
bool CutShort(const RalvoPrinter& p, const QAbstractButton* button)
{
    if (!IsCutShort(p.LastWaitEnd)) return false;
    if (p.LastWaitEnd != WaitEnd::Cancelled) Message(CutShortLine(B(accesskeys::PlainCaption(button->text())), p.LastWaitEnd));
    return true;
}

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption)
{
    auto* l = Named(new QLabel(QString::fromLatin1(caption), parent), name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QComboBox* MakeList(QWidget* parent, const char* name, const std::vector<std::string>& items)
{
    auto* c = Named(new QComboBox(parent), name);
    FillList(c, items);
    return c;
}

TLimitEdit* MakeEdit(QWidget* parent, const char* name, int limit, bool secret = false)
{
    auto* e = Named(new TLimitEdit(parent), name);
    e->SetTypingLimit(limit);
    if (secret) e->setEchoMode(QLineEdit::Password);
    return e;
}

TSpinEdit* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* s = Named(new TSpinEdit(parent), name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// A reply that no line end closes is over once the printer has been silent this long: a pause of
// up to 1.5 s inside a reply (after its leading line end, inside or between its lines) never
// leaves part of it to be taken as the next query's answer. A reply whose line end comes is read
// to that line end, without waiting for any silence.
constexpr int kReplyOverSilenceMs = 2000;
// The silence that ends the configuration listing before its last item ("Code Page:") has come:
// for the printer settings' Get, and for the port states of the interface Get.
constexpr int kListingQuietMs = 9000;
constexpr int kPortStateListingQuietMs = 5000;

using ReplyJudge = std::function<ReplyProgress(const std::string& piece)>;

// Sends a query once what the printer still had to say (the rest of an earlier answer) is
// dropped, so that no rest of it is taken as this query's answer.
void Ask(RalvoPrinter& p, const std::string& command)
{
    p.DiscardPending();
    p.SendCommand(command);
}

// Reads a reply judged piece by piece as it arrives: it ends once the judge finds it whole, or once
// the printer has been silent timeoutMs (kReplyOverSilenceMs, when shorter, once the judge finds
// it whole but for its last line end: the silence ends that line). What the printer sends right
// behind a reply that ended at its line end is read too, so nothing of it is left for the next
// query (a wait on a serial line reads one byte at a time, so the line end may come before what
// is already there). The wait serves the window and ends at the link's bounds; LastWaitEnd tells
// how it ended.
std::string ReadReply(RalvoPrinter& p, int timeoutMs, const ReplyJudge& judge)
{
    std::string reply = p.WaitJudgedReply(timeoutMs, judge, kReplyOverSilenceMs);
    if (p.LastWaitEnd == WaitEnd::Complete) reply += p.ReadPending();
    return reply;
}

// A one-line reply of the interface Get: whole once its line has ended, or once the printer has
// fallen silent after something came (its silence ends the line). What the printer sends right
// after the line end, such as a second line, is part of it too.
struct LineReply {
    std::string text;
    bool whole = false;   // false: nothing came, or the printer closed (or a bound passed) first
};

// afterCr: the reply before ended at a CR, whose LF may be the first thing this one brings; it
// becomes whether this one did.
LineReply ReadLineReply(RalvoPrinter& p, bool& afterCr)
{
    OneLineWatch line(afterCr);
    LineReply r;
    r.text = ReadReply(p, kReplyOverSilenceMs, [&line](const std::string& piece) { return line.Add(piece); });
    if (line.SkippedLf() && !r.text.empty() && r.text[0] == '\n') r.text.erase(0, 1);
    r.whole = !IsCutShort(p.LastWaitEnd) && (line.LineEnded() || line.TextCame());
    afterCr = !r.text.empty() && r.text.back() == '\r';
    return r;
}

// The configuration listing, read for its serial line: whole once the serial line and the
// listing's last line ("Code Page:") have both ended, so nothing of it stays on the port; once the
// serial line has come, the printer's silence ends the listing.
std::string ReadListingForSerialLine(RalvoPrinter& p)
{
    MarkerLineWatch serialLine("Serial port:");
    MarkerLineWatch lastLine("Code Page:");
    return ReadReply(p, kReplyOverSilenceMs, [&](const std::string& piece) {
        const ReplyProgress serial = serialLine.Add(piece);
        const ReplyProgress last = lastLine.Add(piece);
        if (serial == ReplyProgress::Whole && last == ReplyProgress::Whole) return ReplyProgress::Whole;
        return serialLine.Seen() ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
    });
}

// Closes the port and leaves the busy state however an exchange ends; when the page went away
// during a wait, only the port and the main menu are looked after.
class ExchangeScope {
public:
    ExchangeScope(TTavsetFrame* page, std::shared_ptr<RalvoPrinter> printer)
        : page_(page), printer_(std::move(printer))
    {
        page->SetBusy(false);
    }
    ~ExchangeScope()
    {
        printer_->ClosePort();
        if (page_) {
            page_->SetBusy(true);
        } else if (MainForm) {
            MainForm->EnableMainMenu(true);
        }
    }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
    bool PageGone() const { return page_.isNull(); }

private:
    QPointer<TTavsetFrame> page_;
    std::shared_ptr<RalvoPrinter> printer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSpinEdit, TLimitEdit

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const
{
    // With an Enter handler any text may stand while it is typed; Enter decides what it becomes.
    const QValidator::State s = QSpinBox::validate(input, pos);
    return s == QValidator::Invalid && OnEnterPress ? QValidator::Intermediate : s;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterKey(event) && OnEnterPress) {
        OnEnterPress();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TSpinEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (IsEnterKey(event) && OnEnterPress) {
        if (!event->isAutoRepeat() && OnEnterRelease) OnEnterRelease();
        event->accept();
        return;
    }
    QSpinBox::keyReleaseEvent(event);
}

TLimitEdit::TLimitEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (limit_ > 0 && text.size() > limit_ && text.size() > last_.size()) {
            // Typing past the limit: the edit keeps what it had.
            const int cursor = cursorPosition() - static_cast<int>(text.size() - last_.size());
            const QString keep = last_;
            setText(keep);
            setCursorPosition(cursor < 0 ? 0 : cursor);
        }
    });
    connect(this, &QLineEdit::textChanged, this, [this] { last_ = QLineEdit::text(); });
}

// ---------------------------------------------------------------------------------------------
// Module-level printer object

std::shared_ptr<RalvoPrinter> ConfigPagePrinter()
{
    static const std::shared_ptr<RalvoPrinter> printer = std::make_shared<RalvoPrinter>();
    return printer;
}

void SetItemIndex(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void FillList(QComboBox* box, const std::vector<std::string>& items)
{
    box->clear();
    for (const auto& item : items) box->addItem(L1(item));
    box->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// Construction

TTavsetFrame::TTavsetFrame(QWidget* parent, bool configurationProgram)
    : QWidget(parent), printer_(ConfigPagePrinter())
{
    setObjectName(QStringLiteral("TavsetFrame"));
    resize(762, 503);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(13);
    setFont(f);
    Clock = [] { return QDateTime::currentDateTime(); };

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    PageCtrl_Main = Named(new QTabWidget(this), "PageCtrl_Main");
    top->addWidget(PageCtrl_Main);
    BuildConfigTab(configurationProgram);
    BuildIoTab();

    // Construction state.
    FinishedText.clear();
    StopPosText.clear();
    XOffsetText.clear();
    YOffsetText.clear();
    SetTabSheetVisible(Tab_WiFi, false);
    SetTabSheetVisible(Tab_BT, false);
    PageCtrl_Main->setCurrentWidget(Tab_Config);
    PageCtrl_IO->setCurrentWidget(Tab_Com);
    SetMainGroup(true);
    SetExtraGroup(false);
    StopPosText = "0";
}

TTavsetFrame::~TTavsetFrame() = default;

void TTavsetFrame::BuildConfigTab(bool configurationProgram)
{
    Tab_Config = Named(new QWidget, "Tab_Config");
    PageCtrl_Main->addTab(Tab_Config, QStringLiteral("Printer Configuration"));
    auto* tabLayout = new QVBoxLayout(Tab_Config);
    // Tight spacing keeps the page within the configuration program's 760 x 520 client area.
    tabLayout->setContentsMargins(6, 4, 6, 4);
    tabLayout->setSpacing(4);
    GroupBox1 = Named(new QGroupBox(Tab_Config), "GroupBox1");
    tabLayout->addWidget(GroupBox1);
    auto* grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    QWidget* g = GroupBox1;

    auto check = [g](const char* name) { return Named(new QCheckBox(g), name); };
    // One row: tick, label, value control; column 0 is the left column, 1 the right.
    // A setting's label names its check box as buddy: Alt and the label's key tick or clear the
    // box (and give it the focus), as the key of a captioned check box would.
    auto row = [grid](int column, int r, QCheckBox* tick, QLabel* label, QWidget* value) {
        const int c = column * 3;
        if (tick) {
            grid->addWidget(tick, r, c);
            label->setBuddy(tick);
        }
        grid->addWidget(label, r, c + 1);
        grid->addWidget(value, r, c + 2);
    };

    Lbl_PrinterModel = MakeLabel(g, "Lbl_PrinterModel", "Printer Model");
    Ed_PrinterModel = Named(new QLineEdit(g), "Ed_PrinterModel");
    Lbl_Resolution = MakeLabel(g, "Lbl_Resolution", "Resolution");
    Ed_Resolution = Named(new QLineEdit(g), "Ed_Resolution");
    for (QLineEdit* e : {Ed_PrinterModel, Ed_Resolution}) {
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        e->setPalette(p);
    }
    row(0, 0, nullptr, Lbl_PrinterModel, Ed_PrinterModel);
    row(0, 1, nullptr, Lbl_Resolution, Ed_Resolution);

    Chk_Darkness = check("Chk_Darkness");
    Lbl_Darkness = MakeLabel(g, "Lbl_Darkness", "Darkness");
    Cbo_Darkness = MakeList(g, "Cbo_Darkness", DarknessItems());
    row(0, 2, Chk_Darkness, Lbl_Darkness, Cbo_Darkness);
    Chk_Speed = check("Chk_Speed");
    Lbl_Speed = MakeLabel(g, "Lbl_Speed", "Speed");
    Cbo_Speed = MakeList(g, "Cbo_Speed", SpeedItems());
    row(0, 3, Chk_Speed, Lbl_Speed, Cbo_Speed);
    Chk_Stripper = check("Chk_Stripper");
    Lbl_Stripper = MakeLabel(g, "Lbl_Stripper", "Stripper");
    Cbo_Stripper = MakeList(g, "Cbo_Stripper", StripperItems());
    row(0, 4, Chk_Stripper, Lbl_Stripper, Cbo_Stripper);
    Chk_PerCut = check("Chk_PerCut");
    Lbl_PerCut = MakeLabel(g, "Lbl_PerCut", "Label per Cut");
    SpinEd_PerCut = MakeSpin(g, "SpinEd_PerCut", 0, 32767, 0);
    row(0, 5, Chk_PerCut, Lbl_PerCut, SpinEd_PerCut);
    Chk_PrintingMode = check("Chk_PrintingMode");
    Lbl_PrintingMode = MakeLabel(g, "Lbl_PrintingMode", "Printing Mode");
    Cbo_PrintingMode = MakeList(g, "Cbo_PrintingMode", PrintingModeItems());
    row(0, 6, Chk_PrintingMode, Lbl_PrintingMode, Cbo_PrintingMode);
    Chk_StopPos = check("Chk_StopPos");
    Lbl_StopPos = MakeLabel(g, "Lbl_StopPos", "Tear-off Position (mm)");
    SpinEd_StopPos = MakeSpin(g, "SpinEd_StopPos", 0, 40, 0);
    row(0, 7, Chk_StopPos, Lbl_StopPos, SpinEd_StopPos);
    Chk_AutoSensorMode = check("Chk_AutoSensorMode");
    Lbl_AutoSensorMode = MakeLabel(g, "Lbl_AutoSensorMode", "Auto Sensor Mode");
    Cbo_AutoSensorMode = MakeList(g, "Cbo_AutoSensorMode", AutoSensorModeItems());
    row(0, 8, Chk_AutoSensorMode, Lbl_AutoSensorMode, Cbo_AutoSensorMode);
    Chk_Codepage = check("Chk_Codepage");
    Lbl_Codepage = MakeLabel(g, "Lbl_Codepage", "Codepage Setup");
    Cbo_Codepage = MakeList(g, "Cbo_Codepage", CodepageItems());
    row(0, 9, Chk_Codepage, Lbl_Codepage, Cbo_Codepage);
    Chk_XOffset = check("Chk_XOffset");
    Lbl_XOffset = MakeLabel(g, "Lbl_XOffset", "Horizontal Offset");
    SpinEd_XOffset = MakeSpin(g, "SpinEd_XOffset", -400, 400, 0);
    row(0, 10, Chk_XOffset, Lbl_XOffset, SpinEd_XOffset);
    Chk_YOffset = check("Chk_YOffset");
    Lbl_YOffset = MakeLabel(g, "Lbl_YOffset", "Vertical Offset");
    SpinEd_YOffset = MakeSpin(g, "SpinEd_YOffset", -400, 400, 0);
    row(0, 11, Chk_YOffset, Lbl_YOffset, SpinEd_YOffset);

    Chk_LcdLang = check("Chk_LcdLang");
    Lbl_LcdLang = MakeLabel(g, "Lbl_LcdLang", "LCD Language");
    Cbo_LcdLang = MakeList(g, "Cbo_LcdLang", LcdLangItems(configurationProgram));
    row(1, 0, Chk_LcdLang, Lbl_LcdLang, Cbo_LcdLang);
    Chk_Keyboard = check("Chk_Keyboard");
    Lbl_Keyboard = MakeLabel(g, "Lbl_Keyboard", "Keyboard Setup");
    Cbo_Keyboard = MakeList(g, "Cbo_Keyboard", KeyboardItems());
    row(1, 1, Chk_Keyboard, Lbl_Keyboard, Cbo_Keyboard);
    Chk_Buzzer = check("Chk_Buzzer");
    Lbl_Buzzer = MakeLabel(g, "Lbl_Buzzer", "Buzzer");
    Cbo_Buzzer = MakeList(g, "Cbo_Buzzer", OffOnItems());
    row(1, 2, Chk_Buzzer, Lbl_Buzzer, Cbo_Buzzer);
    Chk_SmartBack = check("Chk_SmartBack");
    Lbl_SmartBack = MakeLabel(g, "Lbl_SmartBack", "Smart Backfeed");
    Cbo_SmartBack = MakeList(g, "Cbo_SmartBack", OffOnItems());
    row(1, 3, Chk_SmartBack, Lbl_SmartBack, Cbo_SmartBack);
    Chk_TopOfForm = check("Chk_TopOfForm");
    Lbl_TopOfForm = MakeLabel(g, "Lbl_TopOfForm", "Top of Form");
    Cbo_TopOfForm = MakeList(g, "Cbo_TopOfForm", TopOfFormItems());
    row(1, 4, Chk_TopOfForm, Lbl_TopOfForm, Cbo_TopOfForm);
    Chk_Simulation = check("Chk_Simulation");
    Lbl_Simulation = MakeLabel(g, "Lbl_Simulation", "PL Simulation");
    Cbo_Simulation = MakeList(g, "Cbo_Simulation", SimulationItems());
    row(1, 5, Chk_Simulation, Lbl_Simulation, Cbo_Simulation);

    Chk_RTC = check("Chk_RTC");
    Lbl_RTC = MakeLabel(g, "Lbl_RTC", "RTC Date / Time (Set Only)");
    grid->addWidget(Chk_RTC, 6, 3);
    grid->addWidget(Lbl_RTC, 6, 4, 1, 2);
    Lbl_RTC->setBuddy(Chk_RTC);
    auto* radios = new QWidget(g);
    auto* radioLayout = new QHBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    RBtn_RtcByPC = Named(new QRadioButton(QStringLiteral("Set By PC Time"), radios), "RBtn_RtcByPC");
    RBtn_RtcByUser = Named(new QRadioButton(QStringLiteral("Set By User"), radios), "RBtn_RtcByUser");
    radioLayout->addWidget(RBtn_RtcByPC);
    radioLayout->addWidget(RBtn_RtcByUser);
    RBtn_RtcByPC->setChecked(true);
    grid->addWidget(radios, 7, 4, 1, 2);
    auto* pickers = new QWidget(g);
    auto* pickerLayout = new QHBoxLayout(pickers);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    DateTimePicker_Date = Named(new QDateEdit(pickers), "DateTimePicker_Date");
    DateTimePicker_Date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DateTimePicker_Time = Named(new QTimeEdit(pickers), "DateTimePicker_Time");
    DateTimePicker_Time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker_Date->setDate(now.date());
    DateTimePicker_Time->setTime(now.time());
    pickerLayout->addWidget(DateTimePicker_Date);
    pickerLayout->addWidget(DateTimePicker_Time);
    grid->addWidget(pickers, 8, 4, 1, 2);

    Chk_LcdPwd = check("Chk_LcdPwd");
    Lbl_LcdPwd = MakeLabel(g, "Lbl_LcdPwd", "LCD Password (Set Only)");
    Cbo_LcdPwd = MakeList(g, "Cbo_LcdPwd", OffOnItems());
    Ed_LcdPwd = MakeEdit(g, "Ed_LcdPwd", 0, true);
    Chk_ShowLcdPwd = Named(new QCheckBox(QStringLiteral("Show"), g), "Chk_ShowLcdPwd");
    connect(Chk_ShowLcdPwd, &QCheckBox::toggled, this,
            [this](bool on) { Ed_LcdPwd->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    grid->addWidget(Chk_LcdPwd, 9, 3);
    grid->addWidget(Lbl_LcdPwd, 9, 4);
    Lbl_LcdPwd->setBuddy(Chk_LcdPwd);
    grid->addWidget(Cbo_LcdPwd, 9, 5);
    grid->addWidget(Ed_LcdPwd, 10, 5);
    grid->addWidget(Chk_ShowLcdPwd, 10, 4);
    // The password row is kept hidden: the printer's LCD password is not offered.
    for (QWidget* w : {static_cast<QWidget*>(Chk_LcdPwd), static_cast<QWidget*>(Lbl_LcdPwd),
                       static_cast<QWidget*>(Cbo_LcdPwd), static_cast<QWidget*>(Ed_LcdPwd),
                       static_cast<QWidget*>(Chk_ShowLcdPwd)})
        w->setHidden(true);

    auto* buttons = new QHBoxLayout;
    Btn_SelectAll = Named(new QPushButton(QStringLiteral("Select All"), g), "Btn_SelectAll");
    Btn_UnselectAll = Named(new QPushButton(QStringLiteral("Unselect All"), g), "Btn_UnselectAll");
    Btn_Default = Named(new QPushButton(QStringLiteral("Default"), g), "Btn_Default");
    Btn_Default->setHidden(true);
    buttons->addWidget(Btn_SelectAll);
    buttons->addWidget(Btn_UnselectAll);
    buttons->addWidget(Btn_Default);
    buttons->addStretch();
    grid->addLayout(buttons, 12, 0, 1, 6);

    auto* exchange = new QHBoxLayout;
    exchange->addStretch();
    Btn_Get_Config = Named(new QPushButton(QStringLiteral("Get"), Tab_Config), "Btn_Get_Config");
    Btn_Set_Config = Named(new QPushButton(QStringLiteral("Set"), Tab_Config), "Btn_Set_Config");
    exchange->addWidget(Btn_Get_Config);
    exchange->addWidget(Btn_Set_Config);
    tabLayout->addLayout(exchange);

    connect(Btn_Get_Config, &QPushButton::clicked, this, [this] { Btn_Get_ConfigClick(); });
    connect(Btn_Set_Config, &QPushButton::clicked, this, [this] { Btn_Set_ConfigClick(); });
    auto guarded = [this](void (TTavsetFrame::*handler)()) {
        return [this, handler] { dialogs::RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Btn_Default, &QPushButton::clicked, this, guarded(&TTavsetFrame::Btn_DefaultClick));
    connect(Btn_SelectAll, &QPushButton::clicked, this, guarded(&TTavsetFrame::Btn_SelectAllClick));
    connect(Btn_UnselectAll, &QPushButton::clicked, this, guarded(&TTavsetFrame::Btn_UnselectAllClick));
    connect(SpinEd_PerCut, &QSpinBox::valueChanged, this, guarded(&TTavsetFrame::SpinEd_PerCutChange));
    connect(Cbo_Stripper, &QComboBox::activated, this, guarded(&TTavsetFrame::Cbo_StripperChange));
    SpinEd_StopPos->OnEnterPress = guarded(&TTavsetFrame::SpinEd_StopPosKeyPress);
    SpinEd_StopPos->OnEnterRelease = guarded(&TTavsetFrame::SpinEd_StopPosKeyUp);
    SpinEd_XOffset->OnEnterPress = guarded(&TTavsetFrame::SpinEd_XOffsetKeyPress);
    SpinEd_XOffset->OnEnterRelease = guarded(&TTavsetFrame::SpinEd_XOffsetKeyUp);
    SpinEd_YOffset->OnEnterPress = guarded(&TTavsetFrame::SpinEd_YOffsetKeyPress);
    SpinEd_YOffset->OnEnterRelease = guarded(&TTavsetFrame::SpinEd_YOffsetKeyUp);
}

void TTavsetFrame::BuildIoTab()
{
    Tab_IO = Named(new QWidget, "Tab_IO");
    PageCtrl_Main->addTab(Tab_IO, QStringLiteral("Printer I/O Setup"));
    auto* ioLayout = new QVBoxLayout(Tab_IO);
    PageCtrl_IO = Named(new QTabWidget(Tab_IO), "PageCtrl_IO");
    PageCtrl_IO->setUsesScrollButtons(false);
    ioLayout->addWidget(PageCtrl_IO);

    // COM
    Tab_Com = Named(new QWidget, "Tab_Com");
    PageCtrl_IO->addTab(Tab_Com, QStringLiteral("COM"));
    {
        auto* grid = new QGridLayout(Tab_Com);
        QWidget* t = Tab_Com;
        Lbl_Baudrate = MakeLabel(t, "Lbl_Baudrate", "Baud Rate");
        Cbo_Baudrate = MakeList(t, "Cbo_Baudrate", BaudrateItems());
        Lbl_Parity = MakeLabel(t, "Lbl_Parity", "Parity");
        Cbo_Parity = MakeList(t, "Cbo_Parity", ParityItems());
        Lbl_DataBits = MakeLabel(t, "Lbl_DataBits", "Data Bits");
        Cbo_DataBits = MakeList(t, "Cbo_DataBits", DataBitsItems());
        Lbl_StopBits = MakeLabel(t, "Lbl_StopBits", "Stop Bits");
        Cbo_StopBits = MakeList(t, "Cbo_StopBits", StopBitsItems());
        int r = 0;
        for (auto pair : {std::make_pair(Lbl_Baudrate, Cbo_Baudrate), std::make_pair(Lbl_Parity, Cbo_Parity),
                          std::make_pair(Lbl_DataBits, Cbo_DataBits), std::make_pair(Lbl_StopBits, Cbo_StopBits)}) {
            grid->addWidget(pair.first, r, 0);
            grid->addWidget(pair.second, r, 1);
            ++r;
        }
        grid->setRowStretch(r, 1);
    }

    // Ethernet
    Tab_Net = Named(new QWidget, "Tab_Net");
    PageCtrl_IO->addTab(Tab_Net, QStringLiteral("Ethernet"));
    {
        auto* grid = new QGridLayout(Tab_Net);
        QWidget* t = Tab_Net;
        Lbl_Alias = MakeLabel(t, "Lbl_Alias", "Alias Name (1 ~ 16)");
        Ed_Alias = MakeEdit(t, "Ed_Alias", 16);
        Lbl_NetPort = MakeLabel(t, "Lbl_NetPort", "Port (500~65535)");
        SpinEd_NetPort = Named(new QSpinBox(t), "SpinEd_NetPort");
        SpinEd_NetPort->setRange(500, 65535);
        SpinEd_NetPort->setValue(9100);
        RBtn_DHCP = Named(new QRadioButton(QStringLiteral("Get IP from DHCP server"), t), "RBtn_DHCP");
        RBtn_StaticIP = Named(new QRadioButton(QStringLiteral("Static IP (User Define)"), t), "RBtn_StaticIP");
        RBtn_DHCP->setChecked(true);
        Lbl_IP = MakeLabel(t, "Lbl_IP", "IP Address");
        Ed_IP = MakeEdit(t, "Ed_IP", 15);
        Lbl_SubMask = MakeLabel(t, "Lbl_SubMask", "Subnet Mask");
        Ed_SubMask = MakeEdit(t, "Ed_SubMask", 15);
        Lbl_Gateway = MakeLabel(t, "Lbl_Gateway", "Default Gateway");
        Ed_Gateway = MakeEdit(t, "Ed_Gateway", 15);
        grid->addWidget(Lbl_Alias, 0, 0);
        grid->addWidget(Ed_Alias, 0, 1);
        grid->addWidget(Lbl_NetPort, 1, 0);
        grid->addWidget(SpinEd_NetPort, 1, 1);
        grid->addWidget(RBtn_DHCP, 2, 0, 1, 2);
        grid->addWidget(RBtn_StaticIP, 3, 0, 1, 2);
        grid->addWidget(Lbl_IP, 4, 0);
        grid->addWidget(Ed_IP, 4, 1);
        grid->addWidget(Lbl_SubMask, 5, 0);
        grid->addWidget(Ed_SubMask, 5, 1);
        grid->addWidget(Lbl_Gateway, 6, 0);
        grid->addWidget(Ed_Gateway, 6, 1);
        grid->setRowStretch(7, 1);
    }

    // Wi-Fi
    Tab_WiFi = Named(new QWidget, "Tab_WiFi");
    PageCtrl_IO->addTab(Tab_WiFi, QStringLiteral("WiFi"));
    {
        auto* grid = new QGridLayout(Tab_WiFi);
        QWidget* t = Tab_WiFi;
        Lbl_ModuleActive = MakeLabel(t, "Lbl_ModuleActive", "Module Active");
        Cbo_ModuleActive = MakeList(t, "Cbo_ModuleActive", ModuleActiveItems());
        Lbl_CountryCode = MakeLabel(t, "Lbl_CountryCode", "Country Code");
        Cbo_CountryCode = MakeList(t, "Cbo_CountryCode", CountryCodeItems());
        Lbl_SSID = MakeLabel(t, "Lbl_SSID", "Service Set Identifier (SSID)");
        Ed_SSID = MakeEdit(t, "Ed_SSID", 32);
        Lbl_Security = MakeLabel(t, "Lbl_Security", "Security");
        Cbo_Security = MakeList(t, "Cbo_Security", SecurityItems(""));
        Lbl_Authentication = MakeLabel(t, "Lbl_Authentication", "Network Authentication");
        Cbo_Authentication = MakeList(t, "Cbo_Authentication", AuthenticationItems());
        Lbl_DefaultKey = MakeLabel(t, "Lbl_DefaultKey", "Default Key");
        Cbo_DefaultKey = MakeList(t, "Cbo_DefaultKey", DefaultKeyItems());
        grid->addWidget(Lbl_ModuleActive, 0, 0);
        grid->addWidget(Cbo_ModuleActive, 0, 1);
        grid->addWidget(Lbl_CountryCode, 0, 2);
        grid->addWidget(Cbo_CountryCode, 0, 3);
        grid->addWidget(Lbl_SSID, 1, 0);
        grid->addWidget(Ed_SSID, 1, 1, 1, 3);
        grid->addWidget(Lbl_Security, 2, 0);
        grid->addWidget(Cbo_Security, 2, 1);
        grid->addWidget(Lbl_Authentication, 2, 2);
        grid->addWidget(Cbo_Authentication, 2, 3);
        grid->addWidget(Lbl_DefaultKey, 3, 0);
        grid->addWidget(Cbo_DefaultKey, 3, 1);
        static const char* const kLabel[] = {"Lbl_WepKey_1", "Lbl_WepKey_2", "Lbl_WepKey_3", "Lbl_WepKey_4"};
        static const char* const kCaption[] = {"WEP Key #1", "WEP Key #2", "WEP Key #3", "WEP Key #4"};
        static const char* const kSize[] = {"Cbo_KeySize_1", "Cbo_KeySize_2", "Cbo_KeySize_3", "Cbo_KeySize_4"};
        static const char* const kEdit[] = {"Ed_WepKey_1", "Ed_WepKey_2", "Ed_WepKey_3", "Ed_WepKey_4"};
        static const char* const kType[] = {"Cbo_KeyType_1", "Cbo_KeyType_2", "Cbo_KeyType_3", "Cbo_KeyType_4"};
        for (size_t k = 0; k < 4; ++k) {
            Lbl_WepKey[k] = MakeLabel(t, kLabel[k], kCaption[k]);
            Cbo_KeySize[k] = MakeList(t, kSize[k], KeySizeItems());
            Ed_WepKey[k] = MakeEdit(t, kEdit[k], 0, true);
            Cbo_KeyType[k] = MakeList(t, kType[k], KeyTypeItems());
            const int r = 4 + static_cast<int>(k);
            grid->addWidget(Lbl_WepKey[k], r, 0);
            grid->addWidget(Cbo_KeySize[k], r, 1);
            grid->addWidget(Ed_WepKey[k], r, 2);
            grid->addWidget(Cbo_KeyType[k], r, 3);
        }
        Lbl_PskEncryption = MakeLabel(t, "Lbl_PskEncryption", "Pre-Share Key Encryption");
        Cbo_PskEncryption = MakeList(t, "Cbo_PskEncryption", PskEncryptionItems());
        Lbl_PSK = MakeLabel(t, "Lbl_PSK", "Pre-Share Key");
        Ed_PSK = MakeEdit(t, "Ed_PSK", 63, true);
        Chk_ShowWiFiKeys = Named(new QCheckBox(QStringLiteral("Show"), t), "Chk_ShowWiFiKeys");
        connect(Chk_ShowWiFiKeys, &QCheckBox::toggled, this, [this](bool on) {
            const auto mode = on ? QLineEdit::Normal : QLineEdit::Password;
            for (TLimitEdit* e : Ed_WepKey) e->setEchoMode(mode);
            Ed_PSK->setEchoMode(mode);
        });
        grid->addWidget(Lbl_PskEncryption, 8, 0);
        grid->addWidget(Cbo_PskEncryption, 8, 1);
        grid->addWidget(Lbl_PSK, 9, 0);
        grid->addWidget(Ed_PSK, 9, 1, 1, 2);
        grid->addWidget(Chk_ShowWiFiKeys, 9, 3);
        grid->setRowStretch(10, 1);
    }

    // Bluetooth
    Tab_BT = Named(new QWidget, "Tab_BT");
    PageCtrl_IO->addTab(Tab_BT, QStringLiteral("Bluetooth"));
    {
        auto* grid = new QGridLayout(Tab_BT);
        QWidget* t = Tab_BT;
        Lbl_DevicePower = MakeLabel(t, "Lbl_DevicePower", "Device Power");
        Cbo_DevicePower = MakeList(t, "Cbo_DevicePower", OffOnItems());
        Lbl_DeviceVisible = MakeLabel(t, "Lbl_DeviceVisible", "Device Visible");
        Cbo_DeviceVisible = MakeList(t, "Cbo_DeviceVisible", OffOnItems());
        Lbl_OperationMode = MakeLabel(t, "Lbl_OperationMode", "Operation Mode");
        Cbo_OperationMode = MakeList(t, "Cbo_OperationMode", OperationModeItems());
        Lbl_PinCode = MakeLabel(t, "Lbl_PinCode", "Pin Code");
        Ed_PinCode = MakeEdit(t, "Ed_PinCode", 0, true);
        Chk_ShowPinCode = Named(new QCheckBox(QStringLiteral("Show"), t), "Chk_ShowPinCode");
        connect(Chk_ShowPinCode, &QCheckBox::toggled, this,
                [this](bool on) { Ed_PinCode->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
        grid->addWidget(Lbl_DevicePower, 0, 0);
        grid->addWidget(Cbo_DevicePower, 0, 1);
        grid->addWidget(Lbl_DeviceVisible, 1, 0);
        grid->addWidget(Cbo_DeviceVisible, 1, 1);
        grid->addWidget(Lbl_OperationMode, 2, 0);
        grid->addWidget(Cbo_OperationMode, 2, 1);
        grid->addWidget(Lbl_PinCode, 3, 0);
        grid->addWidget(Ed_PinCode, 3, 1);
        grid->addWidget(Chk_ShowPinCode, 3, 2);
        grid->setRowStretch(4, 1);
    }

    // Port Active
    Tab_PortActive = Named(new QWidget, "Tab_PortActive");
    PageCtrl_IO->addTab(Tab_PortActive, QStringLiteral("Port Active"));
    {
        auto* grid = new QGridLayout(Tab_PortActive);
        QWidget* t = Tab_PortActive;
        Lbl_LPT = MakeLabel(t, "Lbl_LPT", "LPT");
        Cbo_LPT = MakeList(t, "Cbo_LPT", OffOnItems());
        Lbl_COM = MakeLabel(t, "Lbl_COM", "COM");
        Cbo_COM = MakeList(t, "Cbo_COM", OffOnItems());
        Lbl_Ethernet = MakeLabel(t, "Lbl_Ethernet", "Ethernet");
        Cbo_Ethernet = MakeList(t, "Cbo_Ethernet", OffOnItems());
        Lbl_USB = MakeLabel(t, "Lbl_USB", "USB");
        Cbo_USB = MakeList(t, "Cbo_USB", OffOnItems());
        Lbl_Bluetooth = MakeLabel(t, "Lbl_Bluetooth", "Bluetooth");
        Cbo_Bluetooth = MakeList(t, "Cbo_Bluetooth", OffOnItems());
        int r = 0;
        for (auto pair : {std::make_pair(Lbl_LPT, Cbo_LPT), std::make_pair(Lbl_COM, Cbo_COM),
                          std::make_pair(Lbl_Ethernet, Cbo_Ethernet), std::make_pair(Lbl_USB, Cbo_USB),
                          std::make_pair(Lbl_Bluetooth, Cbo_Bluetooth)}) {
            grid->addWidget(pair.first, r, 0);
            grid->addWidget(pair.second, r, 1);
            ++r;
        }
        grid->setRowStretch(r, 1);
    }

    auto* exchange = new QHBoxLayout;
    exchange->addStretch();
    Btn_Get_IO = Named(new QPushButton(QStringLiteral("Get"), Tab_IO), "Btn_Get_IO");
    Btn_Set_IO = Named(new QPushButton(QStringLiteral("Set"), Tab_IO), "Btn_Set_IO");
    exchange->addWidget(Btn_Get_IO);
    exchange->addWidget(Btn_Set_IO);
    ioLayout->addLayout(exchange);
    connect(Btn_Get_IO, &QPushButton::clicked, this, [this] { Btn_Get_IOClick(); });
    connect(Btn_Set_IO, &QPushButton::clicked, this, [this] { Btn_Set_IOClick(); });
}

// ---------------------------------------------------------------------------------------------
// Groups, busy state, tabs, captions

void TTavsetFrame::SetMainGroup(bool checked)
{
    for (QCheckBox* c : {Chk_Darkness, Chk_Speed, Chk_Stripper, Chk_PerCut, Chk_PrintingMode, Chk_StopPos,
                         Chk_AutoSensorMode, Chk_Codepage, Chk_XOffset, Chk_YOffset})
        c->setChecked(checked);
}

void TTavsetFrame::SetExtraGroup(bool checked)
{
    for (QCheckBox* c : {Chk_LcdLang, Chk_Keyboard, Chk_Buzzer, Chk_SmartBack, Chk_TopOfForm, Chk_Simulation,
                         Chk_RTC, Chk_LcdPwd})
        c->setChecked(checked);
}

void TTavsetFrame::SetBusy(bool enabled)
{
    if (!enabled && !busy_) {
        QWidget* focused = window()->focusWidget();
        focusWasOnPage_ = focused && isAncestorOf(focused);
        focusBeforeBusy_ = focusWasOnPage_ ? focused : nullptr;
    }
    busy_ = !enabled;
    if (MainForm) MainForm->EnableMainMenu(enabled);
    for (QPushButton* b :
         {Btn_Get_Config, Btn_Set_Config, Btn_SelectAll, Btn_UnselectAll, Btn_Default, Btn_Get_IO, Btn_Set_IO})
        b->setEnabled(enabled);
    // The fields, check boxes and tabs follow their page control; a control that code disables
    // for the connected printer (an LCD or boot-form setting) keeps its own state through this.
    PageCtrl_Main->setEnabled(enabled);
    if (enabled) RestoreFocusAfterBusy();
}

void TTavsetFrame::RestoreFocusAfterBusy()
{
    auto usable = [this](QWidget* w) {
        return w && isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(window()) && (w->focusPolicy() & Qt::TabFocus);
    };
    // Nothing of the page had the focus (a window that has not taken it yet): the first Tab
    // still goes to the page's first control.
    const bool hadFocus = focusWasOnPage_;
    focusWasOnPage_ = false;
    QWidget* target = focusBeforeBusy_;
    focusBeforeBusy_ = nullptr;
    if (!hadFocus) return;
    QWidget* focused = window()->focusWidget();
    // A control beside the page (neither on it nor holding it) keeps the focus it was given.
    if (focused && focused != this && !isAncestorOf(focused) && !focused->isAncestorOf(this)) return;
    if (usable(focused)) return;
    if (!usable(target)) {
        // The control went away or cannot take the focus now: the page's first control in the
        // tab order, as when the window first takes the focus.
        target = nullptr;
        int guard = 0;
        for (QWidget* w = nextInFocusChain(); w && w != this && guard < 10000; w = w->nextInFocusChain(), ++guard) {
            if (usable(w)) {
                target = w;
                break;
            }
        }
    }
    if (target) target->setFocus(Qt::OtherFocusReason);
}

void TTavsetFrame::Btn_DefaultClick()
{
    if (busy_) return;
    SetMainGroup(true);
    SetExtraGroup(false);
}

void TTavsetFrame::Btn_SelectAllClick()
{
    if (busy_) return;
    SetMainGroup(true);
    SetExtraGroup(true);
}

void TTavsetFrame::Btn_UnselectAllClick()
{
    if (busy_) return;
    SetMainGroup(false);
    SetExtraGroup(false);
}

void TTavsetFrame::SetTabSheetVisible(QWidget* sheet, bool visible)
{
    for (QTabWidget* tabs : {PageCtrl_Main, PageCtrl_IO}) {
        const int i = tabs->indexOf(sheet);
        if (i >= 0 && tabs->isTabVisible(i) != visible) {
            tabs->setTabVisible(i, visible);
            // A tab out of the row shows no key: its key would open a page not offered.
            accesskeys::RefreshWindowAccessKeys(window());
        }
    }
}

bool TTavsetFrame::IsTabSheetVisible(QWidget* sheet) const
{
    for (QTabWidget* tabs : {PageCtrl_Main, PageCtrl_IO}) {
        const int i = tabs->indexOf(sheet);
        if (i >= 0) return tabs->isTabVisible(i);
    }
    return false;
}

bool TTavsetFrame::SetCaption(const QString& name, const QString& text)
{
    if (name == QLatin1String("Btn_Get")) {
        Btn_Get_Config->setText(text);
        Btn_Get_IO->setText(text);
        return true;
    }
    if (name == QLatin1String("Btn_Set")) {
        Btn_Set_Config->setText(text);
        Btn_Set_IO->setText(text);
        return true;
    }
    QWidget* w = findChild<QWidget*>(name);
    if (!w) return false;
    for (QTabWidget* tabs : {PageCtrl_Main, PageCtrl_IO}) {
        const int i = tabs->indexOf(w);
        if (i >= 0) {
            tabs->setTabText(i, text);
            return true;
        }
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
        return true;
    }
    return false;
}

QString TTavsetFrame::CaptionOf(const std::string& key) const
{
    const QLabel* label = findChild<QLabel*>(QStringLiteral("Lbl_") + QString::fromLatin1(key.c_str()));
    // As shown: without the mark of the label's access key.
    return label ? accesskeys::PlainCaption(label->text()) : QString::fromLatin1(key.c_str());
}

void TTavsetFrame::SetPrinter(std::shared_ptr<RalvoPrinter> printer)
{
    if (printer) printer_ = std::move(printer);
}

// ---------------------------------------------------------------------------------------------
// Cut interval, stripper and typed values

void TTavsetFrame::SpinEd_PerCutChange()
{
    if (SpinEd_PerCut->value() != 0 && Cbo_Stripper->currentIndex() != 0) Cbo_Stripper->setCurrentIndex(0);
}

void TTavsetFrame::Cbo_StripperChange()
{
    if (SpinEd_PerCut->value() != 0 && Cbo_Stripper->currentIndex() != 0) SpinEd_PerCut->setValue(0);
}

void TTavsetFrame::EnterPressed(TSpinEdit* spin, std::string& store) { store = B(spin->text()); }

void TTavsetFrame::EnterReleased(TSpinEdit* spin, std::string& store)
{
    int value = 0;
    if (ParseDecimalInt(TrimAnsi(store), &value)) {
        spin->setValue(value);   // the spin edit keeps its range
    } else {
        store = "0";
        spin->setValue(0);
    }
}

void TTavsetFrame::SpinEd_StopPosKeyPress() { EnterPressed(SpinEd_StopPos, StopPosText); }
void TTavsetFrame::SpinEd_StopPosKeyUp() { EnterReleased(SpinEd_StopPos, StopPosText); }
void TTavsetFrame::SpinEd_XOffsetKeyPress() { EnterPressed(SpinEd_XOffset, XOffsetText); }
void TTavsetFrame::SpinEd_XOffsetKeyUp() { EnterReleased(SpinEd_XOffset, XOffsetText); }
void TTavsetFrame::SpinEd_YOffsetKeyPress() { EnterPressed(SpinEd_YOffset, YOffsetText); }
void TTavsetFrame::SpinEd_YOffsetKeyUp() { EnterReleased(SpinEd_YOffset, YOffsetText); }

// ---------------------------------------------------------------------------------------------
// Reading printer settings

void TTavsetFrame::ParseConfigReply(const std::string& reply)
{
    const ConfigReplyValues values = tavset::ParseConfigReply(reply, CurrentEmulation.Emulation);
    if (values.simulationIndex) SetItemIndex(Cbo_Simulation, *values.simulationIndex);
    for (const ConfigAssign& a : values.assigns) {
        switch (a.target) {
        case ConfigTarget::StopPos: SpinEd_StopPos->setValue(a.value); break;
        case ConfigTarget::Darkness: SetItemIndex(Cbo_Darkness, a.value); break;
        case ConfigTarget::Speed: SetItemIndex(Cbo_Speed, a.value); break;
        case ConfigTarget::Stripper: SetItemIndex(Cbo_Stripper, a.value); break;
        case ConfigTarget::PerCut: SpinEd_PerCut->setValue(a.value); break;
        case ConfigTarget::PrintingMode: SetItemIndex(Cbo_PrintingMode, a.value); break;
        default: break;
        }
    }
}

void TTavsetFrame::ParseNetConfigReply(const std::string& reply)
{
    for (const ConfigAssign& a : tavset::ParseNetConfigReply(reply)) {
        switch (a.target) {
        case ConfigTarget::AutoSensorMode: SetItemIndex(Cbo_AutoSensorMode, a.value); break;
        case ConfigTarget::Codepage: SetItemIndex(Cbo_Codepage, a.value); break;
        case ConfigTarget::SmartBack: SetItemIndex(Cbo_SmartBack, a.value); break;
        case ConfigTarget::TopOfForm: SetItemIndex(Cbo_TopOfForm, a.value); break;
        case ConfigTarget::Buzzer: SetItemIndex(Cbo_Buzzer, a.value); break;
        default: break;
        }
    }
}

void TTavsetFrame::ParseLanguageReply(const std::string& reply)
{
    if (auto index = ParseFirstLineIndex(reply)) SetItemIndex(Cbo_LcdLang, *index);
}

void TTavsetFrame::ParseKeyboardReply(const std::string& reply)
{
    if (auto index = ParseFirstLineIndex(reply)) SetItemIndex(Cbo_Keyboard, *index);
}

std::string TTavsetFrame::ReadIdentifyAnswer()
{
    RalvoPrinter& p = *printer_;
    Ask(p, "\r\n~B\r\n");
    if (IsSpoolerQueue(p)) return std::string();   // nothing to wait for
    // Each wait also ends once the answer is whole, or a short while after it is whole but for its
    // last line end (the printer's silence then ends that line).
    std::string reply = p.WaitIdentifyReply(9000, "\r\n", kFirmwareLineMarkers);
    // A reply cut short is not waited on again; its end stays the wait's end.
    if (!IsCutShort(p.LastWaitEnd)) reply += p.WaitIdentifyReply(1000, "\r\n", kFirmwareLineMarkers, reply);
    return reply;
}

std::string TTavsetFrame::ReadFirmwareVersion()
{
    return EmulationFromFirmware(CurrentEmulation.Emulation, FirmwareVersionFromIdentify(ReadIdentifyAnswer()));
}

void TTavsetFrame::Btn_Get_ConfigClick()
{
    dialogs::RunGuarded([this] { GetConfig(); });
}

void TTavsetFrame::GetConfig()
{
    if (busy_) return;
    const std::shared_ptr<RalvoPrinter> printer = printer_;
    RalvoPrinter& p = *printer;
    ExchangeScope scope(this, printer);
    if (p.Reopen() != 1) {
        p.ClosePort();
        Message(OpenFailedText(p));
        return;
    }

    // Each query goes out once what the printer still had to say is dropped. A reply ends at the
    // line its values stand on, or at the printer's silence, which ends its last line: a value
    // without a line end counts as it came. A reply that ended by the silence is over only once
    // the printer has been silent a while (kReplyOverSilenceMs), so a late rest of it is never
    // taken as the next query's answer.
    Ask(p, "\r\n^XGET,CONFIG\r\n");
    MarkerLineWatch listingEnd("Code Page:");
    std::string reply =
        ReadReply(p, kListingQuietMs, [&listingEnd](const std::string& piece) { return listingEnd.Add(piece); });
    if (scope.PageGone() || CutShort(p, Btn_Get_Config)) return;
    // A listing that stopped before its last item is not applied; the other queries still go,
    // and Get says so once they are done.
    const std::string caption = B(accesskeys::PlainCaption(Btn_Get_Config->text()));
    std::string incomplete;
    if (!ConfigListingWhole(reply)) {
        incomplete = IncompleteReplyLine(caption, !reply.empty());
    } else {
        ParseConfigReply(reply);
    }
    // A reply that brought only the echo of its query ends the Get there: nothing of it is
    // applied, and nothing more is asked.
    auto stoppedShort = [&p, &caption] {
        p.ClosePort();
        Message(IncompleteReplyLine(caption, true));
    };

    Ask(p, "\r\n^XSET,NETCONFIG\r\n");
    // Whole once the "^Y" item's line has ended; once other items have come, the printer's
    // silence ends their line.
    MarkerLineWatch lastItem("^Y");
    ReplyLineWatch netLines(kNetConfigEcho);
    reply = ReadReply(p, kReplyOverSilenceMs, [&lastItem, &netLines](const std::string& piece) {
        const ReplyProgress item = lastItem.Add(piece);
        const ReplyProgress lines = netLines.Progress(piece);
        if (item == ReplyProgress::Whole) return ReplyProgress::Whole;
        return lines == ReplyProgress::Incomplete ? ReplyProgress::Incomplete : ReplyProgress::WholeIfQuiet;
    });
    if (scope.PageGone() || CutShort(p, Btn_Get_Config)) return;
    switch (JudgeNetConfigReply(reply)) {
    case ReplyState::StoppedShort: stoppedShort(); return;
    case ReplyState::Whole: ParseNetConfigReply(AfterEcho(reply, kNetConfigEcho)); break;
    default: break;
    }

    // The queries answered on one line: false when the Get ends there; otherwise the value (the
    // answer's line after any echo of the query), empty when the printer gave none.
    auto askValueLine = [&](const char* command, const char* echo, std::string& value) {
        Ask(p, command);
        ReplyLineWatch lines(echo);
        const std::string line =
            ReadReply(p, kReplyOverSilenceMs, [&lines](const std::string& piece) { return lines.Progress(piece); });
        if (scope.PageGone() || CutShort(p, Btn_Get_Config)) return false;
        switch (JudgeValueLineReply(line, echo)) {
        case ReplyState::StoppedShort: stoppedShort(); return false;
        case ReplyState::Whole: value = ValueLine(line, echo); break;
        default: value.clear(); break;
        }
        return true;
    };
    if (!askValueLine("\r\n~S,OFFSETX\r\n", kOffsetXEcho, reply)) return;
    if (auto v = ParseOffsetReply(reply)) SpinEd_XOffset->setValue(*v);
    if (!askValueLine("\r\n~S,OFFSETY\r\n", kOffsetYEcho, reply)) return;
    if (auto v = ParseOffsetReply(reply)) SpinEd_YOffset->setValue(*v);

    // The labels' own enabled flags: the page itself may be hidden or disabled.
    if (!Lbl_LcdLang->testAttribute(Qt::WA_ForceDisabled)) {
        if (!askValueLine("^XGET,LANGUAGE\r\n", kLanguageEcho, reply)) return;
        ParseLanguageReply(reply);
    }
    if (!Lbl_Keyboard->testAttribute(Qt::WA_ForceDisabled)) {
        if (!askValueLine("^XGET,KEYBOARD\r\n", kKeyboardEcho, reply)) return;
        ParseKeyboardReply(reply);
    }
    if (!incomplete.empty()) {
        p.ClosePort();
        Message(incomplete);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing printer settings

ConfigSetInput TTavsetFrame::ReadConfigSetInput() const
{
    ConfigSetInput in;
    in.darkness = Chk_Darkness->isChecked();
    in.speed = Chk_Speed->isChecked();
    in.stripper = Chk_Stripper->isChecked();
    in.perCut = Chk_PerCut->isChecked();
    in.printingMode = Chk_PrintingMode->isChecked();
    in.stopPos = Chk_StopPos->isChecked();
    in.autoSensorMode = Chk_AutoSensorMode->isChecked();
    in.codepage = Chk_Codepage->isChecked();
    in.lcdLang = Chk_LcdLang->isChecked();
    in.keyboard = Chk_Keyboard->isChecked();
    in.buzzer = Chk_Buzzer->isChecked();
    in.smartBack = Chk_SmartBack->isChecked();
    in.topOfForm = Chk_TopOfForm->isChecked();
    in.xOffset = Chk_XOffset->isChecked();
    in.yOffset = Chk_YOffset->isChecked();
    in.rtc = Chk_RTC->isChecked();
    in.simulation = Chk_Simulation->isChecked();
    in.lcdPwd = !Chk_LcdPwd->isHidden() && Chk_LcdPwd->isChecked();

    auto chosenText = [](const QComboBox* box) { return box->currentIndex() >= 0 ? B(box->currentText()) : ""; };
    in.darknessText = chosenText(Cbo_Darkness);
    in.speedText = chosenText(Cbo_Speed);
    in.stripperText = chosenText(Cbo_Stripper);
    in.simulationText = chosenText(Cbo_Simulation);
    in.perCutValue = SpinEd_PerCut->value();
    in.stopPosValue = SpinEd_StopPos->value();
    in.xOffsetValue = SpinEd_XOffset->value();
    in.yOffsetValue = SpinEd_YOffset->value();
    in.printingModeIndex = Cbo_PrintingMode->currentIndex();
    in.autoSensorModeIndex = Cbo_AutoSensorMode->currentIndex();
    in.codepageIndex = Cbo_Codepage->currentIndex();
    in.lcdLangIndex = Cbo_LcdLang->currentIndex();
    in.keyboardIndex = Cbo_Keyboard->currentIndex();
    in.buzzerIndex = Cbo_Buzzer->currentIndex();
    in.smartBackIndex = Cbo_SmartBack->currentIndex();
    in.topOfFormIndex = Cbo_TopOfForm->currentIndex();
    in.lcdPwdIndex = Cbo_LcdPwd->currentIndex();
    in.lcdPwdText = B(Ed_LcdPwd->text());

    if (RBtn_RtcByPC->isChecked()) {
        const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
        in.rtcText = FormatRtc(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                               now.time().minute(), now.time().second());
    } else {
        const QDate d = DateTimePicker_Date->date();
        const QTime t = DateTimePicker_Time->time();
        in.rtcText = FormatRtc(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    }
    return in;
}

void TTavsetFrame::Btn_Set_ConfigClick()
{
    dialogs::RunGuarded([this] { SetConfig(); });
}

void TTavsetFrame::SetConfig()
{
    if (busy_) return;
    // What goes out is read before the exchange: edits during the identify wait do not count.
    const ConfigSetInput input = ReadConfigSetInput();
    const std::vector<std::string> unchosen = UnchosenSettings(input);
    if (!unchosen.empty()) {
        QString names;
        for (const std::string& key : unchosen) {
            if (!names.isEmpty()) names += QStringLiteral(", ");
            names += QStringLiteral("[") + CaptionOf(key) + QStringLiteral("]");
        }
        dialogs::ShowMessage(names + QStringLiteral(" is invalid."));
        return;
    }
    if (input.lcdPwd && HasControlChar(input.lcdPwdText)) {
        dialogs::ShowMessage(QStringLiteral("[") + CaptionOf("LcdPwd") + QStringLiteral("] is invalid."));
        return;
    }

    const std::shared_ptr<RalvoPrinter> printer = printer_;
    RalvoPrinter& p = *printer;
    ExchangeScope scope(this, printer);
    if (p.Reopen() != 1) {
        p.ClosePort();
        Message(OpenFailedText(p));
        return;
    }
    const std::string answer = ReadIdentifyAnswer();
    if (scope.PageGone() || LinkShuttingDown()) return;
    // Only a printer whose identify answer came whole is written to (its last line may end by the
    // printer's silence, as an answer that ends at its version): one that stayed silent, stopped
    // before its version or closed before its end gets nothing more, and Set says so in
    // place of its finished message (the current emulation stays as it was). An answer in the
    // model-and-version form is whole; it names no firmware version, so the current emulation
    // chooses the closing switch. Through a spooler queue no answer can come: the settings go
    // unasked, with the current (or the chosen) emulation.
    if (!IsSpoolerQueue(p) &&
        !IdentifyAnswerWhole(answer, kFirmwareLineMarkers, p.LastWaitEnd == WaitEnd::Inactivity)) {
        p.ClosePort();
        if (!CutShort(p, Btn_Set_Config))
            Message(IncompleteReplyLine(B(accesskeys::PlainCaption(Btn_Set_Config->text())), !answer.empty()));
        return;
    }
    std::string emulation = EmulationFromFirmware(CurrentEmulation.Emulation, FirmwareVersionFromIdentify(answer));
    if (input.simulation) {
        emulation = input.simulationText;
        CurrentEmulation.Emulation = emulation;
    }
    const long sent = p.SendCommand(ComposeConfigSet(input, emulation));
    // A spooler job the server refused or aborted is a failed send too.
    const bool delivered = p.ClosePort();
    Message(sent && delivered ? LanguageText(FinishedText) : L1(kSendFailed));
}

// ---------------------------------------------------------------------------------------------
// Interface settings

bool TTavsetFrame::IsNumeric(const std::string& text) { return ParseDecimalInt(TrimAnsi(text)).has_value(); }

bool TTavsetFrame::IsValidIpv4(const std::string& text) { return tavset::IsValidIpv4(text); }

void TTavsetFrame::SetWepKeyFormat(QComboBox* keySize, QComboBox* keyType, const std::string& key)
{
    const WepKeyFormat f = WepKeyFormatFor(key.size());
    SetItemIndex(keySize, f.sizeIndex);
    SetItemIndex(keyType, f.typeIndex);
}

void TTavsetFrame::Btn_Get_IOClick()
{
    dialogs::RunGuarded([this] { GetIo(); });
}

void TTavsetFrame::GetIo()
{
    if (busy_) return;
    QWidget* tab = PageCtrl_IO->currentWidget();
    if (tab == Tab_BT) return;   // nothing is exchanged for Bluetooth

    const std::shared_ptr<RalvoPrinter> printer = printer_;
    RalvoPrinter& p = *printer;
    ExchangeScope scope(this, printer);
    // A port that does not open has nothing to read: Get says so and changes nothing.
    if (p.Reopen() != 1) {
        p.ClosePort();
        Message(OpenFailedText(p));
        return;
    }

    const std::string caption = B(accesskeys::PlainCaption(Btn_Get_IO->text()));
    // A reply that is not whole says why (unless the program is closing) and ends the Get.
    auto notWhole = [this, &p, &caption](bool anythingArrived) {
        if (!CutShort(p, Btn_Get_IO)) Message(IncompleteReplyLine(caption, anythingArrived));
    };

    // Each query goes out once what the printer still had to say is dropped; a reply whose line
    // end never comes is over once the printer has been silent a while (kReplyOverSilenceMs).
    if (tab == Tab_Com) {
        Ask(p, "\r\n^XGET,CONFIG\r\n");
        const std::string reply = ReadListingForSerialLine(p);
        if (scope.PageGone()) return;
        p.ClosePort();
        // The serial line counts once it has ended, by a line end or by the printer's silence: a
        // reply that stopped before it, or that the printer cut short, is not applied.
        if (IsCutShort(p.LastWaitEnd) || !HasWholeSerialLine(reply)) {
            notWhole(!reply.empty());
            return;
        }
        if (auto f = ParseSerialPortReply(reply)) {
            if (f->baudrate) SetItemIndex(Cbo_Baudrate, *f->baudrate);
            if (f->parity) SetItemIndex(Cbo_Parity, *f->parity);
            if (f->dataBits) SetItemIndex(Cbo_DataBits, *f->dataBits);
            if (f->stopBits) SetItemIndex(Cbo_StopBits, *f->stopBits);
        }
    } else if (tab == Tab_Net) {
        bool afterCr = false;
        Ask(p, "\r\n^XSET,ALIAS\r\n");
        const LineReply alias = ReadLineReply(p, afterCr);
        if (scope.PageGone()) return;
        Ask(p, "\r\n^NS\r\n");
        const LineReply ns = ReadLineReply(p, afterCr);
        if (scope.PageGone()) return;
        // The alias is applied once its line has ended (by a line end or the printer's silence),
        // and emptied when the printer said nothing to it but answered the address query. An
        // address reply that is not whole is reported and changes nothing.
        if (alias.whole) {
            Ed_Alias->setText(L1(TrimAnsi(alias.text)));
        } else if (alias.text.empty() && ns.whole) {
            Ed_Alias->clear();
        }
        if (!ns.whole) {
            notWhole(!alias.text.empty() || !ns.text.empty());
            return;
        }
        const NetFields f = ParseNsReply(ns.text);
        if (f.dhcp) (*f.dhcp ? RBtn_DHCP : RBtn_StaticIP)->setChecked(true);
        if (f.ip) Ed_IP->setText(L1(*f.ip));
        if (f.subMask) Ed_SubMask->setText(L1(*f.subMask));
        if (f.gateway) Ed_Gateway->setText(L1(*f.gateway));
        if (f.port) SpinEd_NetPort->setValue(*f.port);
        // An alias the printer cut short was left as it was: said too.
        if (!alias.whole && !alias.text.empty()) {
            notWhole(true);
            return;
        }
    } else if (tab == Tab_WiFi) {
        bool afterCr = false;
        Ask(p, "\r\n^NW,WVERSION\r\n");
        const LineReply version = ReadLineReply(p, afterCr);
        if (scope.PageGone()) return;
        // A printer that gave no whole version reply does not answer the queries after it either:
        // nothing more is asked and no field is emptied.
        if (!version.whole) {
            notWhole(!version.text.empty());
            return;
        }
        FillList(Cbo_Security, SecurityItems(TrimAnsi(version.text)));

        struct Item {
            const char* command;
            std::function<void(const std::string& reply)> apply;
        };
        auto choice = [](QComboBox* box, int (*index)(int)) {
            return [box, index](const std::string& reply) {
                if (auto v = ParseWifiIndex(reply)) SetItemIndex(box, index ? index(*v) : *v);
            };
        };
        auto text = [](QLineEdit* edit) {
            return [edit](const std::string& reply) { edit->setText(L1(StripLineBreaks(reply))); };
        };
        auto key = [this](size_t k) {
            return [this, k](const std::string& reply) {
                const std::string value = StripLineBreaks(reply);
                SetWepKeyFormat(Cbo_KeySize[k], Cbo_KeyType[k], value);
                Ed_WepKey[k]->setText(L1(value));
            };
        };
        const Item items[] = {
            {"\r\n^NW,WGETMAE\r\n", choice(Cbo_ModuleActive, nullptr)},
            {"\r\n^NW,WGETCYC\r\n", choice(Cbo_CountryCode, nullptr)},
            {"\r\n^NW,WGETSSID\r\n", text(Ed_SSID)},
            {"\r\n^NW,WGETSY\r\n", choice(Cbo_Security, &SecurityIndexFromCode)},
            {"\r\n^NW,WGETWEPAUTH\r\n", choice(Cbo_Authentication, nullptr)},
            {"\r\n^NW,WGETWEPDK\r\n", choice(Cbo_DefaultKey, nullptr)},
            {"\r\n^NW,WGETWEPK,1\r\n", key(0)},
            {"\r\n^NW,WGETWEPK,2\r\n", key(1)},
            {"\r\n^NW,WGETWEPK,3\r\n", key(2)},
            {"\r\n^NW,WGETWEPK,4\r\n", key(3)},
            {"\r\n^NW,WGETPSKEM\r\n", choice(Cbo_PskEncryption, nullptr)},
            {"\r\n^NW,WGETPSKY\r\n", text(Ed_PSK)},
        };
        // One query at a time, each reply applied as it comes. A reply that is not whole (nothing
        // came, or the printer closed before its line ended) ends the Get there: the items after
        // it are not asked and keep what they showed.
        for (const Item& item : items) {
            Ask(p, item.command);
            const LineReply reply = ReadLineReply(p, afterCr);
            if (scope.PageGone()) return;
            if (!reply.whole) {
                notWhole(true);
                return;
            }
            item.apply(reply.text);
        }
    } else if (tab == Tab_PortActive) {
        Ask(p, "\r\n^XGET,CONFIG\r\n");
        MarkerLineWatch lastLine("Code Page:");
        const std::string reply = ReadReply(p, kPortStateListingQuietMs,
                                            [&lastLine](const std::string& piece) { return lastLine.Add(piece); });
        if (scope.PageGone() || CutShort(p, Btn_Get_IO)) return;
        // A listing that stopped before its last item is not applied; its last line may end by the
        // printer's silence.
        if (reply.find("Code Page:") == std::string::npos) {
            p.ClosePort();
            Message(IncompleteReplyLine(B(accesskeys::PlainCaption(Btn_Get_IO->text())), !reply.empty()));
            return;
        }
        p.WaitReply(1000, "\r\n");
        if (scope.PageGone() || LinkShuttingDown()) return;
        p.ClosePort();
        if (MainForm) {
            MainForm->ApplyPortState(reply);
        } else {
            ApplyPortState(*this, reply);
        }
    }
    // Replies read one by one: the printer closing after the last of them is said too.
    if ((tab == Tab_Net || tab == Tab_WiFi) && p.PeerClosed()) Message(CutShortLine(caption, WaitEnd::Closed));
}

void TTavsetFrame::Btn_Set_IOClick()
{
    dialogs::RunGuarded([this] { SetIo(); });
}

void TTavsetFrame::SetIo()
{
    if (busy_) return;
    QWidget* tab = PageCtrl_IO->currentWidget();
    QPointer<TTavsetFrame> self(this);
    // Labels are named as shown, without the mark of their access key.
    auto plain = [](const QLabel* label) { return accesskeys::PlainCaption(label->text()); };
    auto invalid = [&plain](const QLabel* label) {
        dialogs::ShowMessage(QStringLiteral("[") + plain(label) + QStringLiteral("] is invalid."));
    };

    std::string text;
    if (tab == Tab_Com) {
        text = ComposeComSet(Cbo_Baudrate->currentIndex(), Cbo_Parity->currentIndex(), Cbo_DataBits->currentIndex(),
                             Cbo_StopBits->currentIndex());
    } else if (tab == Tab_Net) {
        const std::string alias = B(Ed_Alias->text());
        const std::string ip = B(Ed_IP->text());
        const std::string mask = B(Ed_SubMask->text());
        const std::string gateway = B(Ed_Gateway->text());
        switch (CheckNetSet(alias, ip, mask, gateway)) {
        case NetField::Alias: invalid(Lbl_Alias); return;
        case NetField::Ip: invalid(Lbl_IP); return;
        case NetField::SubMask: invalid(Lbl_SubMask); return;
        case NetField::Gateway: invalid(Lbl_Gateway); return;
        case NetField::None: break;
        }
        text = ComposeNetSet(alias, RBtn_DHCP->isChecked(), ip, mask, gateway, SpinEd_NetPort->value());
    } else if (tab == Tab_WiFi) {
        WifiSetInput in;
        in.moduleActive = Cbo_ModuleActive->currentIndex();
        in.countryCode = Cbo_CountryCode->currentIndex();
        in.ssid = B(Ed_SSID->text());
        in.security = Cbo_Security->currentIndex();
        in.authentication = Cbo_Authentication->currentIndex();
        in.defaultKey = Cbo_DefaultKey->currentIndex();
        for (size_t k = 0; k < 4; ++k) {
            in.wepKeys[k] = B(Ed_WepKey[k]->text());
            in.wepKeyCaptions[k] = B(plain(Lbl_WepKey[k]));
        }
        in.pskEncryption = Cbo_PskEncryption->currentIndex();
        in.psk = B(Ed_PSK->text());
        in.pskCaption = B(plain(Lbl_PSK));
        switch (CheckWifiTexts(in)) {
        case 0: break;
        case 1: invalid(Lbl_SSID); return;
        case 6: invalid(Lbl_PSK); return;
        default: invalid(Lbl_WepKey[static_cast<size_t>(CheckWifiTexts(in) - 2)]); return;
        }
        const WifiSetText composed = ComposeWifiSet(in);
        for (const std::string& m : composed.messages) {
            Message(m);
            if (!self) return;
        }
        text = composed.text;
    } else if (tab == Tab_PortActive) {
        const std::array<int, 5> indexes = {Cbo_LPT->currentIndex(), Cbo_COM->currentIndex(),
                                            Cbo_Ethernet->currentIndex(), Cbo_USB->currentIndex(),
                                            Cbo_Bluetooth->currentIndex()};
        const int unchosen = FirstUnchosenPort(indexes);
        if (unchosen >= 0) {
            const QLabel* labels[] = {Lbl_LPT, Lbl_COM, Lbl_Ethernet, Lbl_USB, Lbl_Bluetooth};
            invalid(labels[unchosen]);
            return;
        }
        text = ComposePortActiveSet(indexes);
    }
    // The Bluetooth tab has no command; its text stays empty.

    const bool wifi = tab == Tab_WiFi;
    const std::shared_ptr<RalvoPrinter> printer = printer_;
    RalvoPrinter& p = *printer;
    ExchangeScope scope(this, printer);
    if (p.Reopen() != 1) {
        p.ClosePort();
        Message(OpenFailedText(p));
        return;
    }
    bool sent = true;
    if (wifi) sent = p.SendCommand(kWifiBeforeSet) != 0;
    if (sent) sent = p.SendCommand(text) != 0;
    if (sent && wifi) sent = p.SendCommand(kWifiAfterSet) != 0;
    // A spooler job the server refused or aborted is a failed send too.
    if (!p.ClosePort()) sent = false;
    Message(sent ? LanguageText(FinishedText) : L1(kSendFailed));
}
