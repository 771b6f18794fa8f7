/*
 * Builds and runs the port-setting dialog. A search fills a printer grid with USB, serial and
 * network printers that answer an identify query, and fills a list of spooler printers. On OK the
 * dialog opens the port the radio buttons and lists name, asks the printer what it is, and records
 * the answer on the PortSettingPrinter object, which every opening of the dialog shares. The grid
 * numbers its rows from 1, with row 0 the header, over the table's 0-based rows. RunPortDialog is
 * the entry point: it builds the dialog (the constructor runs FormCreate), reads the address and
 * port from the ini file, and has FormShow search and mark the connection in use before the dialog
 * shows. After OK it writes the ini file and reports through its callback. Searches and OK serve
 * the event loop while the dialog is greyed.
 */
#include "shell/FrmPortSetting.h"

#include "link/IdentifyAnswer.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "services/Adapters.h"
#include "services/BusyCursor.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/GlobalData.h"
#include "services/IniFile.h"
#include "services/ModelResolution.h"
#include "services/OpenFailureText.h"
#include "services/StatusLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// Seven columns, the first holding each printer's 1-based number; GridCell, SetGridCell and
// ResetGrid all size or reject by this count.
constexpr int kGridColumns = 7;
// How long each Breathe sleeps after serving the event loop; a search that lists three printers
// pays it after setting the row count and again after each row it writes.
constexpr int kPauseMs = 50;
// Used as the spin box's start value and its "tag" fallback, as the ini default, and when a grid
// row's port text does not parse.
constexpr int kDefaultNetPort = 9100;
// The address field's text as built; RunPortDialog replaces it when the ini file exists.
constexpr const char* kDesignedIp = "192.168.102.101";
// What RunPortDialog puts in the address field when the ini file exists but lacks the address key.
constexpr const char* kIniDefaultIp = "192.168.102.122";
// Spooler printers offered are those whose name holds the maker's name, in any case.
constexpr const char* kDriverFilter = "RaLVO";

// A header caption and its starting width in pixels; the caption is also what GridCell returns for
// row 0.
struct GridColumn {
    const char* header;
    int width;
};
// Column 4 holds a USB printer's name or a COM printer's baud rate, column 5 a network address,
// and column 6 a COM port or network port; ApplySelectedRow and FindGridRow read the cells by
// these positions.
const GridColumn kColumns[kGridColumns] = {{"", 40},        {"Interface", 70},           {"Model", 70},
                                           {"DPI", 70},     {"USB / COM Baudrate", 210}, {"IP Address", 120},
                                           {"Port", 70}};

// Latin-1 both ways: bytes map one to one into characters, and on the way back any character
// Latin-1 cannot hold becomes '?'.
QString Ansi(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }
std::string Ansi(const QString& text) { return text.toLatin1().toStdString(); }

// Runs the given action when the scope ends, however it ends.
class ScopeExit {
public:
    // Copying is deleted, so the action runs exactly once, when the scope ends, including when an
    // exception leaves it.
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~ScopeExit()
    {
        if (action_) action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> action_;
};

// Every list starts 220 pixels wide; a caller that wants another width sets it afterwards.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setMinimumWidth(220);
    return box;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QRadioButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return presses the focused button, as in every dialog.
    button->setAutoDefault(true);
    // Each button starts without the default role; the constructor later gives that role to OK
    // alone.
    button->setDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Joins with exactly one slash: "a/b" or "a/b/" with "c.ini" both give "a/b/c.ini", and an empty
// folder gives the file name alone.
std::string FolderFile(const std::string& folder, const char* file)
{
    if (folder.empty()) return file;
    return (folder.back() == '/' ? folder : folder + "/") + file;
}

// The given folder wins; without one, the executable's folder is used, or "." when no application
// object exists yet.
std::string ProgramFolder(const std::string& given)
{
    if (!given.empty()) return given;
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
    return ".";
}

}  // namespace

// One printer object serves every opening of the dialog, so the ComPortList a search fills and the
// connection it remembers outlive the dialog; FormShow reads both back the next time.
RalvoPrinter& PortSettingPrinter()
{
    static RalvoPrinter printer;
    return printer;
}

// Looks the resolution up in the folder the caller gives, where the member ModelResolution uses
// options_.modelFolder.
std::string TPortSettingForm::GetModelResolution(const std::string& model, const std::string& folder)
{
    return ::GetModelResolution(model, folder);
}

TPortSettingForm::TPortSettingForm(QWidget* owner, const PortDialogOptions& options)
    : QDialog(owner), options_(options)
{
    setObjectName(QStringLiteral("PortSettingForm"));
    setWindowTitle(QStringLiteral("Port Setting"));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    setFont(font);
    // The designed size; FitToScreen shrinks it afterwards when the screen's free area is smaller.
    resize(764, 522);

    // Everything but OK, Cancel and the status line scrolls when the screen is smaller than the
    // dialog, so every control stays reachable.
    auto* outer = new QVBoxLayout(this);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("PortSettingScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The scrolling frame is no stop of the keyboard's own: the controls in it are.
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroller);
    content->setObjectName(QStringLiteral("PortSettingContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    scroller->setWidget(content);
    outer->addWidget(scroller, 1);

    Grp_PrinterList = new QGroupBox(QStringLiteral(" Printer List "), content);
    Grp_PrinterList->setObjectName(QStringLiteral("Grp_PrinterList"));
    auto* listLayout = new QVBoxLayout(Grp_PrinterList);
    Grid_Printer = new QTableWidget(Grp_PrinterList);
    Grid_Printer->setObjectName(QStringLiteral("Grid_Printer"));
    // Whole rows are selected, one at a time, and never edited, so GridSelectedRow and
    // ApplySelectedRow always deal with a single printer row.
    Grid_Printer->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_Printer->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_Printer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Printer->verticalHeader()->hide();
    Grid_Printer->setWordWrap(false);
    // Cells are neither wrapped nor shortened with an ellipsis: a column narrower than its text
    // cuts the text, and the user can drag the header sections wider.
    Grid_Printer->setTextElideMode(Qt::ElideNone);
    Grid_Printer->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Tab leaves the grid like any control; the arrow keys move within it.
    Grid_Printer->setTabKeyNavigation(false);
    Grid_Printer->setMinimumHeight(90);
    listLayout->addWidget(Grid_Printer);
    layout->addWidget(Grp_PrinterList, 1);

    Grp_Communication = new QGroupBox(QStringLiteral(" Communication "), content);
    Grp_Communication->setObjectName(QStringLiteral("Grp_Communication"));
    auto* com = new QGridLayout(Grp_Communication);
    RBtn_USB = MakeRadio(Grp_Communication, "RBtn_USB", "USB");
    RBtn_COM = MakeRadio(Grp_Communication, "RBtn_COM", "COM");
    RBtn_LPT = MakeRadio(Grp_Communication, "RBtn_LPT", "LPT");
    RBtn_Driver = MakeRadio(Grp_Communication, "RBtn_Driver", "Driver");
    RBtn_NET = MakeRadio(Grp_Communication, "RBtn_NET", "Network");
    // USB stays the checked interface until ShowConnectionInUse or a grid row picks another one.
    RBtn_USB->setChecked(true);
    Cbo_USB = MakeList(Grp_Communication, "Cbo_USB", {});
    Cbo_COM = MakeList(Grp_Communication, "Cbo_COM", {"COM1", "COM2", "COM3", "COM4"});
    Lbl_Baud = MakeLabel(Grp_Communication, "Lbl_Baud", "Baud Rate");
    // FormCreate makes index 1, "9600", current; 9600 is also the fallback wherever this list's
    // text does not parse.
    Cbo_BaudRate = MakeList(Grp_Communication, "Cbo_BaudRate", {"4800", "9600", "19200", "38400", "57600", "115200"});
    Chk_AutoBaudRate = new QCheckBox(QStringLiteral("Automatic switching baudrate when searching for printers"),
                                     Grp_Communication);
    Chk_AutoBaudRate->setObjectName(QStringLiteral("Chk_AutoBaudRate"));
    Cbo_LPT = MakeList(Grp_Communication, "Cbo_LPT", {"LPT1", "LPT2"});
    Cbo_Driver = MakeList(Grp_Communication, "Cbo_Driver", {});
    Ed_IP = new QLineEdit(QString::fromLatin1(kDesignedIp), Grp_Communication);
    Ed_IP->setObjectName(QStringLiteral("Ed_IP"));
    Lbl_NetPort = MakeLabel(Grp_Communication, "Lbl_NetPort", "Port");
    SpinEd_NetPort = new QSpinBox(Grp_Communication);
    SpinEd_NetPort->setObjectName(QStringLiteral("SpinEd_NetPort"));
    SpinEd_NetPort->setRange(0, 65535);
    SpinEd_NetPort->setValue(kDefaultNetPort);
    // The "tag" property keeps the default port for SpinEd_NetPortChange, which hands it to
    // NetPortFromText together with the spin box's limits.
    SpinEd_NetPort->setProperty("tag", kDefaultNetPort);
    com->addWidget(RBtn_USB, 0, 0);
    com->addWidget(Cbo_USB, 0, 1, 1, 3);
    com->addWidget(RBtn_COM, 1, 0);
    com->addWidget(Cbo_COM, 1, 1);
    com->addWidget(Lbl_Baud, 1, 2);
    com->addWidget(Cbo_BaudRate, 1, 3);
    com->addWidget(Chk_AutoBaudRate, 2, 1, 1, 3);
    com->addWidget(RBtn_LPT, 3, 0);
    com->addWidget(Cbo_LPT, 3, 1);
    com->addWidget(RBtn_Driver, 4, 0);
    com->addWidget(Cbo_Driver, 4, 1, 1, 3);
    com->addWidget(RBtn_NET, 5, 0);
    com->addWidget(Ed_IP, 5, 1);
    com->addWidget(Lbl_NetPort, 5, 2);
    com->addWidget(SpinEd_NetPort, 5, 3);
    layout->addWidget(Grp_Communication);

    auto* searchRow = new QHBoxLayout();
    Cbo_SearchInterface = MakeList(content, "Cbo_SearchInterface", {"USB", "COM", "Network", "All"});
    Cbo_SearchInterface->setMinimumWidth(100);
    CbbNetAdapter = MakeList(content, "CbbNetAdapter", {});
    // Editable, so an adapter missing from the list can be typed; NoInsert keeps typed text out of
    // the list, and CbbNetAdapterChange stores it as the selected adapter.
    CbbNetAdapter->setEditable(true);
    CbbNetAdapter->setInsertPolicy(QComboBox::NoInsert);
    CbbNetAdapter->setEditText(QString::fromLatin1(kDefaultAdapter));
    Btn_Search = MakeButton(content, "Btn_Search", "Search");
    searchRow->addWidget(Cbo_SearchInterface);
    searchRow->addWidget(CbbNetAdapter);
    searchRow->addWidget(Btn_Search);
    searchRow->addStretch(1);
    layout->addLayout(searchRow);

    auto* bottom = new QHBoxLayout();
    Btn_OK = MakeButton(this, "Btn_OK", "OK");
    Btn_Cancel = MakeButton(this, "Btn_Cancel", "Cancel");
    // Return chooses OK wherever it is not taken (a focused button presses itself).
    Btn_OK->setDefault(true);
    bottom->addStretch(1);
    bottom->addWidget(Btn_OK);
    bottom->addWidget(Btn_Cancel);
    outer->addLayout(bottom);

    MyStatusBar = new QStatusBar(this);
    MyStatusBar->setObjectName(QStringLiteral("MyStatusBar"));
    MyStatusBar->setSizeGripEnabled(false);
    // A text longer than its panel is cut there, whole in its tool tip: it never widens the dialog.
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new StatusLabel(MyStatusBar);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        MyStatusBar->addWidget(panels_[i], i == 0 ? 0 : 1);
    }
    panels_[0]->setFixedWidth(200);
    panels_[1]->setMinimumWidth(50);
    outer->addWidget(MyStatusBar);

    // The keyboard visits the controls as they are laid out.
    QWidget* order[] = {Grid_Printer, RBtn_USB,    Cbo_USB,        RBtn_COM,
                        Cbo_COM,      Cbo_BaudRate, Chk_AutoBaudRate, RBtn_LPT,
                        Cbo_LPT,      RBtn_Driver,  Cbo_Driver,     RBtn_NET,
                        Ed_IP,        SpinEd_NetPort, Cbo_SearchInterface, CbbNetAdapter,
                        Btn_Search,   Btn_OK,       Btn_Cancel};
    // Nineteen controls, each linked to the next one: eighteen setTabOrder calls run from the grid
    // down to Cancel.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) setTabOrder(order[i - 1], order[i]);
    // Runs after the layouts exist, so it is the designed 764 by 522 that gets clipped to the
    // screen.
    FitToScreen();

    for (QRadioButton* b : {RBtn_USB, RBtn_COM, RBtn_LPT, RBtn_Driver, RBtn_NET})
        connect(b, &QRadioButton::clicked, this, [this] { dialogs::RunGuarded([this] { RBtn_InterfaceClick(); }); });
    connect(Grid_Printer, &QTableWidget::cellClicked, this,
            [this](int, int) { dialogs::RunGuarded([this] { Grid_PrinterClick(); }); });
    // Return on a row takes it, as a click does, before OK (the default button) runs.
    connect(Grid_Printer, &QTableWidget::cellActivated, this,
            [this](int, int) { dialogs::RunGuarded([this] { Grid_PrinterClick(); }); });
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Search, &QPushButton::clicked, this, [this] { Btn_SearchClick(); });
    connect(SpinEd_NetPort, &QSpinBox::textChanged, this,
            [this](const QString&) { dialogs::RunGuarded([this] { SpinEd_NetPortChange(); }); });

    // What the dialog's printer object last remembered.
    RalvoPrinter& printer = PortSettingPrinter();
    // Taken before FormCreate, and before any search can open other ports through the shared
    // printer object.
    InitialPortKind = printer.GetPortKind();
    InitialPortLabel = printer.GetPortLabel();

    // FormCreate fills the adapter list while CbbNetAdapter is still unconnected, so its clear and
    // adds trigger no CbbNetAdapterChange.
    FormCreate();

    // Connected only after FormCreate has filled the list and chosen the adapter itself.
    connect(CbbNetAdapter, &QComboBox::currentTextChanged, this,
            [this](const QString&) { dialogs::RunGuarded([this] { CbbNetAdapterChange(); }); });
}

// The dialog can be destroyed while an exchange still has it greyed; the wait cursor that exchange
// set is removed here.
TPortSettingForm::~TPortSettingForm() { busy::SetBusy(this, false); }

void TPortSettingForm::FitToScreen()
{
    const QWidget* owner = parentWidget();
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Room for the window frame the window system adds around the dialog.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 40;
    const QRect room = screen->availableGeometry();
    // For example, a free area of 1366 by 728 leaves 1350 by 688, so the 764 by 522 dialog keeps
    // its size. A free area of 800 by 480 leaves 784 by 440, so the dialog becomes 764 by 440 and
    // its content scrolls. std::max keeps both limits at least 1.
    const int most[2] = {std::max(room.width() - kFrameWidth, 1), std::max(room.height() - kFrameHeight, 1)};
    resize(std::min(width(), most[0]), std::min(height(), most[1]));
}

// Only the captions the language texts provide change; the radio buttons, labels and grid headers
// keep their built-in English.
void TPortSettingForm::ApplyLanguage(const LanguageInfo& language)
{
    setWindowTitle(LanguageText(language.Common.PortSetting));
    Btn_OK->setText(LanguageText(language.Common.OK));
    Btn_Cancel->setText(LanguageText(language.Common.Cancel));
    Btn_Search->setText(LanguageText(language.Common.SearchPrinter));
    Grp_PrinterList->setTitle(LanguageText(language.Common.PrinterList));
    Grp_Communication->setTitle(LanguageText(language.Common.Communication));
    Chk_AutoBaudRate->setText(LanguageText(language.Common.AutoBaudRate));
}

void TPortSettingForm::done(int result)
{
    // Set before the base class ends the dialog; OK, Cancel, Escape and the close button all pass
    // through done.
    closed_ = true;
    QDialog::done(result);
}

// ---- Grid ----------------------------------------------------------------------------------

int TPortSettingForm::GridRowCount() const { return Grid_Printer->rowCount() + 1; }

void TPortSettingForm::SetGridRowCount(int rows)
{
    // The header counts as row 0: a count of 1 or less leaves the table empty, and a count of 4
    // gives three printer rows.
    Grid_Printer->setRowCount(rows > 1 ? rows - 1 : 0);
}

std::string TPortSettingForm::GridCell(int row, int column) const
{
    if (column < 0 || column >= kGridColumns) return std::string();
    // Row 0 returns the header text from kColumns; GridCell(0, 1), for example, gives "Interface".
    if (row == 0) return kColumns[column].header;
    const QTableWidgetItem* item = Grid_Printer->item(row - 1, column);
    return item ? Ansi(item->text()) : std::string();
}

void TPortSettingForm::SetGridCell(int row, int column, const std::string& text)
{
    // Writes out of range, the header row included, are dropped.
    if (row < 1 || row >= GridRowCount() || column < 0 || column >= kGridColumns) return;
    QTableWidgetItem* item = Grid_Printer->item(row - 1, column);
    // An item is made on the first write only, and later writes to the same cell keep its
    // centring.
    if (!item) {
        item = new QTableWidgetItem();
        // Each cell is drawn on one line, centred both ways.
        item->setTextAlignment(Qt::AlignCenter);
        Grid_Printer->setItem(row - 1, column, item);
    }
    item->setText(Ansi(text));
}

int TPortSettingForm::GridSelectedRow() const
{
    const auto ranges = Grid_Printer->selectedRanges();
    // 0 means no printer row is selected.
    if (ranges.isEmpty()) return 0;
    int top = ranges.front().topRow();
    // With several ranges the topmost row counts; the table's 0-based row 2 comes back as grid row
    // 3.
    for (const auto& r : ranges) top = std::min(top, r.topRow());
    return top + 1;
}

void TPortSettingForm::SelectGridRow(int row)
{
    // Row 0 and rows past the end select nothing and leave the selection as it was.
    if (row < 1 || row >= GridRowCount()) return;
    Grid_Printer->selectRow(row - 1);
}

void TPortSettingForm::ResetGrid()
{
    // clear() drops the items and header labels but keeps the row and column counts, so both are
    // set again below.
    Grid_Printer->clear();
    Grid_Printer->setColumnCount(kGridColumns);
    QStringList headers;
    for (int c = 0; c < kGridColumns; ++c) {
        headers << QString::fromLatin1(kColumns[c].header);
        Grid_Printer->setColumnWidth(c, kColumns[c].width);
    }
    Grid_Printer->setHorizontalHeaderLabels(headers);
    // One empty printer row, selected, until a search writes rows.
    SetGridRowCount(2);
    SelectGridRow(1);
}

void TPortSettingForm::ShowRows(const std::vector<PortGridRow>& rows)
{
    // One extra for the header: three printers found give four grid rows, three of them in the
    // table.
    SetGridRowCount(static_cast<int>(rows.size()) + 1);
    Breathe();
    for (size_t k = 1; k <= rows.size(); ++k) {
        const int row = static_cast<int>(k);
        SetGridCell(row, 0, std::to_string(k));
        // Columns 1 to 6 come from the row's Field, in kColumns order.
        for (int column = 1; column < kGridColumns; ++column) SetGridCell(row, column, rows[k - 1].Field(column));
        Breathe();
    }
    // The grid's first printer row stays the selected one while rows are added.
    SelectGridRow(1);
}

void TPortSettingForm::ApplySelectedRow()
{
    const int row = GridSelectedRow();
    // With no printer row selected, the communication controls stay as they are.
    if (row < 1) return;
    const std::string kind = GridCell(row, 1);
    // Selects only an exact, case-sensitive match; a text the list lacks leaves the list's current
    // item alone.
    auto select = [](QComboBox* box, const std::string& text) {
        const int index = box->findText(Ansi(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) box->setCurrentIndex(index);
    };
    // The interface column picks the radio button; a row of any other interface changes nothing.
    if (kind == "USB") {
        RBtn_USB->setChecked(true);
        // Called directly because setChecked emits no clicked signal, and the checked interface's
        // controls must be enabled.
        RBtn_InterfaceClick();
        select(Cbo_USB, GridCell(row, 4));
    } else if (kind == "COM") {
        RBtn_COM->setChecked(true);
        RBtn_InterfaceClick();
        select(Cbo_COM, GridCell(row, 6));
        select(Cbo_BaudRate, GridCell(row, 4));
    } else if (kind == "Network") {
        RBtn_NET->setChecked(true);
        RBtn_InterfaceClick();
        Ed_IP->setText(Ansi(GridCell(row, 5)));
        int port = kDefaultNetPort;
        // An empty or non-numeric port cell falls back to 9100.
        if (!ParseDecimalInt(GridCell(row, 6), &port)) port = kDefaultNetPort;
        SpinEd_NetPort->setValue(port);
    }
}

// ---- Form ----------------------------------------------------------------------------------

void TPortSettingForm::FormCreate()
{
    Cbo_BaudRate->setCurrentIndex(1);
    Cbo_LPT->setCurrentIndex(0);
    ResetGrid();
    // Uses the caller's list when the options give one, so the adapters found stay with the
    // caller; otherwise the dialog's own list.
    std::vector<std::string>& adapters = options_.localAdapters ? *options_.localAdapters : ownAdapters_;
    LoadLocalAdapters(adapters);
    CbbNetAdapter->clear();
    for (const auto& a : adapters) CbbNetAdapter->addItem(Ansi(a));
    CbbNetAdapter->setCurrentIndex(0);
    // Opening the dialog sets the search back to the first adapter, "Default Adapter".
    SelectAdapter(options_.selectedAdapter ? options_.selectedAdapter : &ownSelectedAdapter_,
                  adapters.empty() ? std::string(kDefaultAdapter) : adapters.front());
}

void TPortSettingForm::FormShow()
{
    // Each opening starts with a USB search, so the grid and Cbo_USB list only the USB printers
    // that answer now.
    SearchPrinters(kSearchUsb);
    // Index 0 is "USB", matching the search that just ran.
    Cbo_SearchInterface->setCurrentIndex(0);
    const RalvoPrinter& printer = PortSettingPrinter();
    // Holds the COM ports a search in an earlier opening found; when it is empty the list keeps
    // COM1 to COM4.
    if (!printer.ComPortList.empty()) {
        Cbo_COM->clear();
        for (const auto& port : printer.ComPortList) Cbo_COM->addItem(Ansi(port));
    }
    // Runs after the search, so the connection in use can be found among the grid's rows.
    ShowConnectionInUse();
    // Enables the controls of whichever radio button ShowConnectionInUse checked.
    RBtn_InterfaceClick();
    // The keyboard starts in the printer list: the arrow keys move in it at once, and Return
    // there chooses OK.
    Grid_Printer->setFocus(Qt::OtherFocusReason);
}

// Returns the first row whose interface column equals kind and whose given column holds text; when
// column2 is above 0, that column must also hold text2. Returns 0 when no row matches.
int TPortSettingForm::FindGridRow(const std::string& kind, int column, const std::string& text,
                                  int column2, const std::string& text2) const
{
    for (int row = 1; row < GridRowCount(); ++row) {
        if (GridCell(row, 1) != kind || GridCell(row, column) != text) continue;
        if (column2 > 0 && GridCell(row, column2) != text2) continue;
        return row;
    }
    return 0;
}

void TPortSettingForm::ShowConnectionInUse()
{
    const RememberedConnection r = GetRememberedConnection();
    // Selects the item, adding it when the list does not hold it (a printer unplugged since, a
    // port the list no longer names), so that OK keeps the connection.
    auto choose = [](QComboBox* box, const std::string& text) {
        if (text.empty()) return;
        int index = box->findText(Ansi(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            box->addItem(Ansi(text));
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
    };
    int row = 0;
    auto serial = [&](const std::string& port) {
        RBtn_COM->setChecked(true);
        choose(Cbo_COM, port);
        // A baud rate the list lacks, such as 14400, is added to it.
        choose(Cbo_BaudRate, std::to_string(r.BaudRate));
        // Port and baud rate must both match: COM1 found at 9600 is not the row for COM1
        // remembered at 19200.
        row = FindGridRow("COM", 6, port, 4, std::to_string(r.BaudRate));
    };
    switch (r.Kind) {
    case 1:
        // Port number 0 picks the first LPT entry and 5 the second, the same numbers Btn_OKClick
        // opens them with; 1 to 4 become COM names, so 3 gives "COM3".
        if (r.PortNumber == 0 || r.PortNumber == 5) {
            RBtn_LPT->setChecked(true);
            Cbo_LPT->setCurrentIndex(r.PortNumber == 0 ? 0 : 1);
        } else if (r.PortNumber >= 1 && r.PortNumber <= 4) {
            serial("COM" + std::to_string(r.PortNumber));
        } else {
            // Any other number leaves every control and the selection as the search left them.
            return;
        }
        break;
    case 2:
        // A name holding "COM" is treated as a serial port and any other name as a spooler
        // printer; the grid never lists spooler printers, so row stays 0 for them.
        if (r.Name.find("COM") != std::string::npos) {
            serial(r.Name);
        } else {
            RBtn_Driver->setChecked(true);
            choose(Cbo_Driver, r.Name);
        }
        break;
    case 3:
        RBtn_NET->setChecked(true);
        Ed_IP->setText(Ansi(r.IpAddress));
        SpinEd_NetPort->setValue(r.NetPort);
        // Network rows match on address and port, whether the search reached the printer or listed
        // it as "Timeout".
        row = FindGridRow("Network", 5, r.IpAddress, 6, std::to_string(r.NetPort));
        break;
    case 4:
        RBtn_USB->setChecked(true);
        choose(Cbo_USB, r.Name);
        // USB rows match on the name alone, with no second column.
        row = FindGridRow("USB", 4, r.Name);
        break;
    default:
        // Nothing chosen yet: the search's first printer stays the proposal.
        return;
    }
    // The list marks the connection in use, or no printer when it does not hold it: Return in
    // the list then takes no other printer.
    if (row > 0) {
        SelectGridRow(row);
    } else {
        // No current cell either: the first arrow key then marks the first printer.
        Grid_Printer->clearSelection();
        Grid_Printer->setCurrentIndex(QModelIndex());
    }
}

void TPortSettingForm::RBtn_InterfaceClick()
{
    // Every interface's controls are disabled first and only the checked interface's controls
    // enabled again; with no radio button checked, all stay disabled. Chk_AutoBaudRate is not in
    // the list and keeps its state.
    for (QWidget* w : std::initializer_list<QWidget*>{Cbo_USB, Cbo_COM, Cbo_BaudRate, Cbo_LPT, Cbo_Driver, Ed_IP,
                                                      SpinEd_NetPort})
        w->setEnabled(false);
    if (RBtn_USB->isChecked()) {
        Cbo_USB->setEnabled(true);
    } else if (RBtn_COM->isChecked()) {
        Cbo_COM->setEnabled(true);
        Cbo_BaudRate->setEnabled(true);
    } else if (RBtn_LPT->isChecked()) {
        Cbo_LPT->setEnabled(true);
    } else if (RBtn_Driver->isChecked()) {
        Cbo_Driver->setEnabled(true);
    } else if (RBtn_NET->isChecked()) {
        Ed_IP->setEnabled(true);
        SpinEd_NetPort->setEnabled(true);
    }
}

void TPortSettingForm::CbbNetAdapterChange()
{
    // Whatever the box shows, typed text included, becomes the selected adapter, stored in the
    // caller's string when the options give one.
    SelectAdapter(options_.selectedAdapter ? options_.selectedAdapter : &ownSelectedAdapter_,
                  Ansi(CbbNetAdapter->currentText()));
}

void TPortSettingForm::SpinEd_NetPortChange()
{
    const auto value = NetPortFromText(Ansi(SpinEd_NetPort->cleanText()), SpinEd_NetPort->property("tag").toInt(),
                                       SpinEd_NetPort->minimum(), SpinEd_NetPort->maximum());
    // The value applies only when NetPortFromText returns one; otherwise the spin box keeps its
    // value.
    if (value) SpinEd_NetPort->setValue(*value);
}

void TPortSettingForm::Grid_PrinterClick() { ApplySelectedRow(); }

void TPortSettingForm::SetDialogEnabled(bool enabled)
{
    // Disabling the group box disables every control inside it; the search-interface list and the
    // adapter box sit outside it.
    for (QWidget* w : std::initializer_list<QWidget*>{Grid_Printer, Grp_Communication, Btn_Search, Btn_OK, Btn_Cancel})
        w->setEnabled(enabled);
    // The wait cursor shows for as long as an exchange keeps the dialog greyed.
    busy::SetBusy(this, !enabled);
}

std::string TPortSettingForm::ModelResolution(const std::string& model) const
{
    return ::GetModelResolution(model, options_.modelFolder);
}

void TPortSettingForm::Btn_OKClick()
{
    // The exchange below serves the event loop while it waits: nothing here may be used again
    // meanwhile.
    SetDialogEnabled(false);
    dialogs::RunGuarded([this] {
        RalvoPrinter& printer = PortSettingPrinter();
        // Read once: it decides both the reply wait and whether pending input is discarded.
        const bool network = RBtn_NET->isChecked();
        // The status line says what the greyed dialog is doing.
        auto say = [this](const std::string& doing, const std::string& port) {
            SetStatus(0, "    " + doing);
            SetStatus(1, "    " + port);
            // Lets the status line repaint before the open, which may wait.
            QCoreApplication::processEvents();
        };
        int opened = 0;
        if (RBtn_USB->isChecked()) {
            const std::string name = Ansi(Cbo_USB->currentText());
            say("Connecting", "USB " + name);
            opened = printer.OpenUsb(name);
        } else if (RBtn_COM->isChecked()) {
            const std::string port = Ansi(Cbo_COM->currentText());
            int baud = 9600;
            // A baud text that does not parse falls back to 9600.
            if (!ParseDecimalInt(Ansi(Cbo_BaudRate->currentText()), &baud)) baud = 9600;
            say("Connecting", port + ", Baudrate : " + std::to_string(baud));
            opened = printer.OpenByName(port);
            // The rate is set after the open, on the port just opened.
            printer.SetBaudRate(baud);
        } else if (RBtn_LPT->isChecked()) {
            say("Connecting", Ansi(Cbo_LPT->currentText()));
            // The first list entry opens as port number 0 and the second as 5; ShowConnectionInUse
            // maps them back the same way.
            opened = printer.OpenByNumber(Cbo_LPT->currentIndex() == 0 ? 0 : 5);
        } else if (RBtn_Driver->isChecked()) {
            const std::string name = Ansi(Cbo_Driver->currentText());
            say("Connecting", "Driver " + name);
            opened = printer.OpenByName(name);
        } else if (network) {
            const std::string address = Ansi(Ed_IP->text());
            say("Connecting", address + " : " + std::to_string(SpinEd_NetPort->value()));
            opened = printer.OpenNetwork(address, SpinEd_NetPort->value());
        }
        // RunPortDialog reads this after the dialog closes to choose how the status bar is
        // updated.
        PortOpened = opened != 0;
        SetStatus(0, PortOpened ? "    Identifying printer" : "    The port did not open");
        QCoreApplication::processEvents();
        // A port that did not open can take no query and give no answer, nor can a spooler
        // queue: nothing is waited for.
        std::string reply;
        if (PortOpened) {
            const bool spooler = RBtn_Driver->isChecked();
            // A device may still hold what a printer said before: no part of this answer.
            if (!network && !spooler) printer.DiscardPending();
            printer.SendCommand(kIdentifyQuery);
            // A network port waits kNetworkWaitMs and a device kDeviceWaitMs; a spooler queue is
            // sent the query but nothing is read back, so reply stays empty.
            if (!spooler) reply = WholeIdentifyReply(printer, network ? kNetworkWaitMs : kDeviceWaitMs, "F/W");
        }
        // Closed whether or not it opened, before the reply is parsed.
        printer.ClosePort();

        const OkIdentify id = ParseOkIdentifyReply(reply);
        switch (id.form) {
        case OkIdentify::Form::Boot:
            // A boot answer sets the resolution only when it named a model; a plain answer sets it
            // in every case, even for an empty model.
            if (!id.model.empty()) printer.Dpi = ModelResolution(id.model);
            EmulationFromFirmware(CurrentEmulation.Emulation, id.firmwareText);
            printer.IdentifyText = id.identifyText;
            printer.CloudFw = true;
            break;
        case OkIdentify::Form::Plain:
            EmulationFromFirmware(CurrentEmulation.Emulation, id.firmwareText);
            printer.Dpi = ModelResolution(id.model);
            printer.IdentifyText = id.identifyText;
            printer.CloudFw = false;
            break;
        case OkIdentify::Form::BootNoMarker:
        case OkIdentify::Form::Other:
            // The chosen printer did not say what it is: nothing of the printer before it stays
            // in view, and its emulation is unknown, as at start.
            printer.IdentifyText.clear();
            CurrentEmulation.Emulation.clear();
            break;
        }
    });
    // Re-enabled before accept, so the controls and cursor are restored although the dialog closes
    // right after.
    SetDialogEnabled(true);
    // OK never refuses: the dialog closes with OK whatever happened above.
    accept();
}

// ---- Search --------------------------------------------------------------------------------

void TPortSettingForm::Breathe()
{
    QCoreApplication::processEvents();
    // The sleep runs on the window's thread: events that arrive during it wait for the next
    // Breathe.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
}

void TPortSettingForm::NoteDenied(RalvoPrinter& printer)
{
    // Keeps the first denial of a search; SearchPrinters clears it at the start of each search.
    if (!searchDenied_.empty()) return;
    searchDenied_ = PermissionDeniedLine(printer.LastOpenFailure());
}

void TPortSettingForm::SetStatus(int panel, const std::string& text)
{
    // Panel 0 says what is being done and panel 1 what it is done on; any other index is ignored.
    if (panel >= 0 && panel < 2) SetStatusText(panels_[panel], Ansi(text));
}

QString TPortSettingForm::StatusPanelText(int panel) const
{
    return panel >= 0 && panel < 2 ? panels_[panel]->text() : QString();
}

void TPortSettingForm::Btn_SearchClick()
{
    dialogs::RunGuarded([this] {
        SetDialogEnabled(false);
        // The ScopeExit enables the dialog again when the lambda's scope ends, also when an
        // exception leaves it.
        ScopeExit enableAgain([this] { SetDialogEnabled(true); });
        ResetGrid();
        // The interface list's current index is passed as the search kind.
        SearchPrinters(Cbo_SearchInterface->currentIndex());
    });
}

void TPortSettingForm::SearchPrinters(int kind)
{
    RalvoPrinter& printer = PortSettingPrinter();
    // No open of the search changes the remembered connection.
    printer.RememberConnection = false;
    // Turns remembering back on however SearchPrinters ends; the explicit restore below does it
    // earlier, before ApplySelectedRow runs.
    ScopeExit rememberAgain([&printer] { printer.RememberConnection = true; });
    std::vector<PortGridRow> rows;
    searchDenied_.clear();
    switch (kind) {
    case kSearchCom:
        FindComPrinters(rows);
        break;
    case kSearchNetwork:
        FindNetworkPrinters(rows);
        break;
    // All searches USB, then COM, then fills the spooler list, then the network; the rows
    // accumulate in that order.
    case kSearchAll:
        FindUsbPrinters(rows);
        FindComPrinters(rows);
        FillDriverList();
        FindNetworkPrinters(rows);
        break;
    // Any kind other than COM, Network or All searches USB and fills the spooler list; FormShow
    // passes kSearchUsb here.
    default:
        FindUsbPrinters(rows);
        FillDriverList();
        break;
    }
    SetStatus(0, "    Search completed");
    // A printer the user may not open is not listed: the line says why, once per search.
    SetStatus(1, searchDenied_.empty() ? std::string() : "    " + searchDenied_);
    Breathe();
    printer.RememberConnection = true;
    // The first row found, or the empty row, fills the communication controls.
    ApplySelectedRow();
}

void TPortSettingForm::FindUsbPrinters(std::vector<PortGridRow>& rows)
{
    RalvoPrinter& printer = PortSettingPrinter();
    SetStatus(0, "    Search USB Printer");
    // Rebuilt from the printers that answer, so a silent USB device is in neither the list nor the
    // grid.
    Cbo_USB->clear();
    for (const auto& name : printer.ListUsbPrinters()) {
        if (SearchAbandoned()) break;
        SetStatus(1, "    Check " + name);
        Breathe();
        const bool opened = printer.OpenUsb(name) != 0;
        NoteDenied(printer);
        // Read right after the open, while the printer object still holds this device.
        const std::string portNumber = printer.GetUsbPortNumber();
        // A printer that did not open is not asked.
        if (opened && ProbeReply() == 1) {
            Cbo_USB->addItem(Ansi(name));
            rows.push_back({"USB", ProbeModel, ModelResolution(ProbeModel), name, "", portNumber});
            // The grid is rewritten after each find, so it grows while the search runs.
            ShowRows(rows);
        }
    }
    if (Cbo_USB->count() > 0) Cbo_USB->setCurrentIndex(0);
}

void TPortSettingForm::FindComPrinters(std::vector<PortGridRow>& rows)
{
    RalvoPrinter& printer = PortSettingPrinter();
    SetStatus(0, "    Search COM Printer");
    // Unlike USB, each COM port found goes into the list and into ComPortList whether or not a
    // printer answers on it.
    Cbo_COM->clear();
    printer.ComPortList.clear();
    for (const auto& port : printer.ListComPorts()) {
        if (SearchAbandoned()) break;
        Cbo_COM->addItem(Ansi(port));
        printer.ComPortList.push_back(port);
        std::vector<int> rates;
        const bool sweep = Chk_AutoBaudRate->isChecked();
        if (sweep) {
            // With the box checked, each port is tried at every rate AutoBaudRates gives until one
            // answers.
            rates = AutoBaudRates();
        } else {
            int rate = 9600;
            if (!ParseDecimalInt(Ansi(Cbo_BaudRate->currentText()), &rate)) rate = 9600;
            rates.push_back(rate);
        }
        for (size_t i = 0; i < rates.size(); ++i) {
            if (SearchAbandoned()) break;
            const int rate = rates[i];
            // From the second rate on, an extra open and probe at the new rate comes before the
            // probe that counts.
            if (sweep && i > 0) {
                // A quick probe at the new rate first; its answer is not used.
                if (printer.OpenByName(port)) {
                    printer.SetBaudRate(rate);
                    ProbeReply();
                }
            }
            SetStatus(1, "    Check " + port + ", Baudrate : " + std::to_string(rate));
            Breathe();
            const bool opened = printer.OpenByName(port) != 0;
            NoteDenied(printer);
            // A port that did not open gives no answer: its reply waits are not waited out.
            if (!opened) continue;
            printer.SetBaudRate(rate);
            // The first rate that gets an identified answer is listed, and the port's remaining
            // rates are skipped. For example, COM1 answering at 19200 gives the row COM, model,
            // resolution, "19200", "", "COM1".
            if (ProbeSerialReply() == 1) {
                rows.push_back({"COM", ProbeModel, ModelResolution(ProbeModel), std::to_string(rate), "", port});
                ShowRows(rows);
                break;
            }
        }
    }
    if (Cbo_COM->count() > 0) Cbo_COM->setCurrentIndex(0);
}

void TPortSettingForm::FillDriverList()
{
    Cbo_Driver->clear();
    // Offered only by name: spooler printers are never probed and never reach the grid.
    for (const auto& name : PortSettingPrinter().ListDriverPrinters(kDriverFilter)) Cbo_Driver->addItem(Ansi(name));
    if (Cbo_Driver->count() > 0) Cbo_Driver->setCurrentIndex(0);
}

void TPortSettingForm::FindNetworkPrinters(std::vector<PortGridRow>& rows)
{
    RalvoPrinter& printer = PortSettingPrinter();
    SetStatus(0, "    Search Network Printer");
    SetStatus(1, "    UDP Broadcast...");
    Breathe();
    for (const auto& entry : printer.ListNetworkPrinters()) {
        if (SearchAbandoned()) break;
        std::string address;
        int port = 0;
        // An entry whose port is no TCP port is not a printer the dialog can reach.
        if (!ParseNetworkEntry(entry, address, port)) continue;
        const std::string portText = std::to_string(port);
        SetStatus(1, "    Check " + address + " : " + portText);
        Breathe();
        const bool opened = printer.OpenNetwork(address, port) != 0;
        // Cleared for each entry, so a failed probe keeps nothing from the printer before it.
        ProbeModel.clear();
        ProbeVersion.clear();
        // Only an open connection can answer: a refused or failed connect is listed at once.
        std::string reply;
        if (opened) {
            printer.SendCommand(kIdentifyQuery);
            reply = WholeIdentifyReply(printer, kNetworkWaitMs, "F/W");
        }
        printer.ClosePort();
        std::string model, version;
        if (ParseNetworkProbeReply(reply, model, version)) {
            ProbeModel = model;
            ProbeVersion = version;
            rows.push_back({"Network", model, ModelResolution(model), "", address, portText});
        } else {
            // A printer that was reached but gave no answer that parses is still listed, with
            // "Timeout" as model and resolution, so its address and port can still be chosen.
            rows.push_back({"Network", "Timeout", "Timeout", "", address, portText});
        }
        ShowRows(rows);
    }
}

int TPortSettingForm::ProbeReply()
{
    RalvoPrinter& printer = PortSettingPrinter();
    // What the device still held (an earlier probe's late rest) is no part of this answer.
    printer.DiscardPending();
    printer.SendCommand(kIdentifyQuery);
    // An empty marker is passed here, where OK and the network search pass "F/W".
    const std::string reply = WholeIdentifyReply(printer, kDeviceWaitMs, "");
    // Closes the port the caller opened: each probe is one open, one query and one close.
    printer.ClosePort();
    ProbeModel.clear();
    // Cleared before ParseProbeReply fills them, so nothing of an earlier probe carries over.
    ProbeVersion.clear();
    return ParseProbeReply(reply, ProbeModel, ProbeVersion);
}

int TPortSettingForm::ProbeSerialReply()
{
    RalvoPrinter& printer = PortSettingPrinter();
    printer.DiscardPending();
    printer.SendCommand(kIdentifyQuery);
    // Both waits also end once the answer is whole (the first after a short quiet when it lacks only
    // its last line end, and the second then reads nothing); one that never became whole is no
    // answer.
    std::string reply = printer.WaitIdentifyReply(kSerialWaitMs, "Code Page:", kFirmwareLineMarkers);
    // The second wait picks up from what the first one read, passed in as reply, and its text is
    // appended.
    reply += printer.WaitIdentifyReply(kSerialTailWaitMs, "\r\n", kFirmwareLineMarkers, reply);
    if (!IdentifyAnswerWhole(reply, kFirmwareLineMarkers, printer.LastWaitEnd == WaitEnd::Inactivity)) reply.clear();
    printer.ClosePort();
    ProbeModel.clear();
    ProbeVersion.clear();
    return ParseProbeReply(reply, ProbeModel, ProbeVersion);
}

// ---- The Port menu command -----------------------------------------------------------------

void RunPortDialog(QWidget* owner, const PortDialogOptions& options,
                   const std::function<void(RalvoPrinter&, bool portOpened)>& updateStatusBar)
{
    // One port dialog at a time: its search serves the event loop before the dialog is modal.
    static bool open = false;
    // A second Port command while a dialog runs returns at once; the ScopeExit clears the flag on
    // every way out, the throw below included.
    if (open) return;
    open = true;
    ScopeExit closed([] { open = false; });

    // A local object: the dialog and its controls are destroyed when RunPortDialog returns.
    TPortSettingForm dialog(owner, options);
    if (options.language) dialog.ApplyLanguage(*options.language);

    // The ini file lives in the options' program folder, or in the executable's folder when the
    // options give none.
    const std::string iniPath = FolderFile(ProgramFolder(options.programFolder), kPortSettingFile);
    if (QFileInfo::exists(QString::fromLocal8Bit(iniPath.c_str()))) {
        IniFile ini(iniPath);
        // Only an existing file overrides the built-in address and port; a missing key gives
        // kIniDefaultIp or 9100.
        dialog.Ed_IP->setText(Ansi(ini.ReadString(kPortSettingSection, kNetworkIpKey, kIniDefaultIp)));
        dialog.SpinEd_NetPort->setValue(ini.ReadInteger(kPortSettingSection, kNetworkPortKey, kDefaultNetPort));
    }

    // The USB search runs here, before dialogs::Exec makes the dialog modal; the static flag keeps
    // a second dialog out meanwhile.
    dialog.FormShow();
    // After Cancel, Escape or a window close, nothing is written and the status bar is left as it
    // was.
    if (dialogs::Exec(&dialog) != QDialog::Accepted) return;

    std::string error;
    IniFile ini;
    // A missing file is created holding the two keys; an existing file is loaded first, so its
    // other entries are written back with them.
    if (QFileInfo::exists(QString::fromLocal8Bit(iniPath.c_str())) && !ini.Load(iniPath, &error)) {
        // An existing file that cannot be read (no regular file, too large) is not overwritten
        // with only our two keys.
        error = "Cannot read " + iniPath + (error.empty() ? std::string() : ": " + error);
    } else {
        ini.WriteString(kPortSettingSection, kNetworkIpKey, Ansi(dialog.Ed_IP->text()));
        ini.WriteInteger(kPortSettingSection, kNetworkPortKey, dialog.SpinEd_NetPort->value());
        // A failed save that reported no text of its own still gets an error message.
        if (!ini.Save(iniPath, false, &error) && error.empty()) error = "Cannot write " + iniPath;
    }
    // The status bar is updated before any error is thrown, so the chosen port shows even when the
    // ini file could not be written.
    if (updateStatusBar) updateStatusBar(PortSettingPrinter(), dialog.PortOpened);
    if (!error.empty()) throw std::runtime_error(error);
}

// Waits for an identify answer and returns it only when it is whole, otherwise an empty string;
// the port dialog's probes and the main window's start-up probe both use it.
std::string WholeIdentifyReply(RalvoPrinter& printer, int quietMs, const std::string& marker)
{
    const std::string reply = printer.WaitIdentifyReply(quietMs, marker, kFirmwareLineMarkers);
    // A read ended by the printer's silence has its last line ended by it.
    return IdentifyAnswerWhole(reply, kFirmwareLineMarkers, printer.LastWaitEnd == WaitEnd::Inactivity) ? reply
                                                                                                         : std::string();
}
