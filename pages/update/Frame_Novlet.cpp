/*
 * Lists the printers a search finds in a grid and sends a chosen file (printer F/W, LCD F/W, LCD
 * graphics, setting file or object) to the ticked rows through the page's Controller. Every search
 * goes through SearchWith, which disables the controls, clears the controller, runs the search and
 * rebuilds the grid from Controller.Printers. A run reads the file once in LoadRunFile. BeginRun
 * then sets Busy, adds the Status and Stop columns and registers the ticked rows with the
 * controller. The page polls the controller while serving the event loop, writing each row's
 * status, until EndRun writes the final statuses, reports failed printers and restores the idle
 * grid. Busy and UpdateWaitEvent decide which clicks take effect, and closing the window during a
 * run stops the run.
 */
#include "pages/update/Frame_Novlet.h"

#include "link/RalvoPrinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/UpdateImage.h"
#include "platform/AnsiText.h"
#include "services/Adapters.h"
#include "services/Dialogs.h"
#include "link/LinkState.h"
#include "services/LinkHooks.h"
#include "services/MainHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Each byte maps to one character, so bytes above 127 keep their values instead of being decoded
// as UTF-8.
QString Latin1(const std::string& bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Characters that Latin-1 cannot represent come out as '?', so the text must stay within Latin-1
// to round-trip through Latin1.
std::string Bytes(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void SleepMs(int ms)
{
    // Zero or negative timings mean no pause at all.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The page's own printer object, as every printer-talking unit has one; all printer work of the
// page goes through its controller.
RalvoPrinter& NovletPrinter()
{
    // A function-local static, built on the first call; the constructor makes that call so the
    // object exists before any printer work.
    static RalvoPrinter printer;
    return printer;
}

QFont BoldFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

// Column 0 holds the row number and column 1 the tick box. Column 6 has width 0 and is hidden;
// columns 7 and 8 appear only during a run.
const char* const kIdleHeaders[7] = {"", " ", "Interface", "Model", "F/W Ver.", "Setting", "FW Update"};
const int kIdleWidths[7] = {40, 20, 100, 100, 100, 100, 0};

}  // namespace

// Plain helpers ------------------------------------------------------------------------------

std::string PrinterDetailText(const strConnPara& p)
{
    // The first line shows the interface as stored, while the comparisons below use an upper-cased
    // copy, so a lower-case "net" still gets its address line. For a NET record on port 9100 the
    // second line ends in ":9100".
    std::string text = p.Interface;
    const std::string kind = UpperAnsi(p.Interface);
    if (kind == "USB") text += "\r\n" + p.UsbPath;
    else if (kind == "COM") text += "\r\n" + p.ComPort;
    else if (kind == "NET") text += "\r\n" + p.IpAddress + ":" + std::to_string(p.NetPort);
    else if (kind == "LPT") text += p.LptCode == 5 ? "\r\nLPT2" : "\r\nLPT1";
    else if (kind == "DRIVER") text += "\r\n" + p.DriverName;
    text += "\r\n" + p.Model + " " + p.FirmwareVersion + " (" + p.Emulation + ")";
    text += "\r\nDPI = " + p.Dpi;
    text += p.CloudFw == 1 ? "\r\nCloud F/W = Y" : "\r\nCloud F/W = N";
    return text;
}

// Unlike PrinterDetailText, this compares the stored interface exactly, and DRIVER or unknown
// interfaces give an empty text. For example, COM3 at 9600 gives "COM3:9600".
std::string StatusBarPortText(const strConnPara& p)
{
    if (p.Interface == "USB") return p.UsbPath;
    if (p.Interface == "NET") return p.IpAddress + ":" + std::to_string(p.NetPort);
    if (p.Interface == "COM") return p.ComPort + ":" + std::to_string(p.BaudRate);
    if (p.Interface == "LPT") return p.LptCode == 5 ? "LPT2" : "LPT1";
    return std::string();
}

bool BytesHoldMarker(const QByteArray& bytes, const std::string& marker)
{
    return bytes.contains(QByteArray(marker.data(), static_cast<qsizetype>(marker.size())));
}

bool FileHoldsMarker(const std::string& path, const std::string& marker)
{
    // Searched in a copy read once; the run reads the file again when it starts.
    return ImageFileHoldsMarker(path, marker);
}

// Only the exact text "100%" is green and only "Stop" or "Fail" are red; progress such as "40%"
// and the "---" of unticked rows stay white.
StatusColour StatusCellColour(const std::string& text)
{
    if (text == "100%") return StatusColour::Green;
    if (text == "Stop" || text == "Fail") return StatusColour::Red;
    return StatusColour::White;
}

// Page ---------------------------------------------------------------------------------------

TNovletFrame::TNovletFrame(QWidget* parent, const NovletTimings& timings) : QWidget(parent), Timings(timings)
{
    // Forces creation of the page's static printer object when the page is built.
    NovletPrinter();
    setObjectName(QStringLiteral("NovletFrame"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setMinimumSize(751, 462);

    // Builds a push button at a fixed position inside owner. Only the file-row buttons pass bold.
    auto button = [this](QWidget* owner, const char* name, const char* caption, int l, int t, int w, int h,
                         bool bold) {
        auto* b = new QPushButton(QString::fromLatin1(caption), owner);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(l, t, w, h);
        if (bold) b->setFont(BoldFont());
        return b;
    };
    // A width of 0 leaves the label at the size QLabel gives it, and the label is only moved.
    auto label = [](QWidget* owner, const char* name, const char* caption, int l, int t, int w) {
        auto* lb = new QLabel(QString::fromLatin1(caption), owner);
        lb->setObjectName(QString::fromLatin1(name));
        lb->setFont(BoldFont());
        lb->setTextFormat(Qt::PlainText);
        lb->move(l, t);
        if (w > 0) lb->resize(w, lb->sizeHint().height());
        return lb;
    };

    Grp_PrinterList = new QGroupBox(QStringLiteral(" Printer List "), this);
    Grp_PrinterList->setObjectName(QStringLiteral("Grp_PrinterList"));
    Grp_PrinterList->setGeometry(16, 8, 723, 169);
    Grp_PrinterList->setFont(BoldFont());
    Grid_Printer = new QTableWidget(Grp_PrinterList);
    Grid_Printer->setObjectName(QStringLiteral("Grid_Printer"));
    Grid_Printer->setGeometry(14, 22, 695, 99);
    Grid_Printer->setFont(f);
    Grid_Printer->verticalHeader()->hide();
    Grid_Printer->verticalHeader()->setDefaultSectionSize(24);
    Grid_Printer->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid_Printer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Printer->setSelectionMode(QAbstractItemView::SingleSelection);
    Btn_SearchAll = button(Grp_PrinterList, "Btn_SearchAll", "Search All", 13, 128, 116, 33, false);
    Btn_USB = button(Grp_PrinterList, "Btn_USB", "Search USB", 133, 128, 116, 33, false);
    Btn_Net = button(Grp_PrinterList, "Btn_Net", "Search Network", 253, 128, 116, 33, false);
    Btn_COM = button(Grp_PrinterList, "Btn_COM", "Search COM", 373, 128, 116, 33, false);
    Lbl_BaudRate = label(Grp_PrinterList, "Lbl_BaudRate", "Baud Rate", 496, 137, 0);
    // This box is parented to the page, not the group box, so its geometry is in page coordinates.
    Cbo_BaudRate = new QComboBox(this);
    Cbo_BaudRate->setObjectName(QStringLiteral("Cbo_BaudRate"));
    Cbo_BaudRate->setGeometry(592, 142, 136, Cbo_BaudRate->sizeHint().height());
    // The item order matters: the constructor later selects index 1, which is 9600, the record's
    // default rate.
    for (const char* b : {"4800", "9600", "19200", "38400", "57600", "115200"}) Cbo_BaudRate->addItem(QString::fromLatin1(b));

    // Holds addresses of the member pointers so the loop below can create and store each row's
    // four widgets.
    struct FileRow {
        QLabel** label;
        QLineEdit** edit;
        QPushButton** pick;
        QPushButton** update;
        const char* name;
        const char* caption;
        int top;
    };
    // The rows sit 48 pixels apart; each row's edit and buttons are placed 15 to 16 pixels below
    // its top.
    const FileRow rows[5] = {
        {&Lbl_FW, &Ed_FW, &Btn_FW, &Btn_FW_Update, "FW", "Printer F/W", 186},
        {&Lbl_LcdFW, &Ed_LcdFW, &Btn_LcdFW, &Btn_LcdFW_Update, "LcdFW", "LCD F/W", 234},
        {&Lbl_LcdGraphic, &Ed_LcdGraphic, &Btn_LcdGraphic, &Btn_LcdGraphic_Update, "LcdGraphic", "LCD Graphics", 282},
        {&Lbl_SettingFile, &Ed_SettingFile, &Btn_SettingFile, &Btn_SettingFile_Update, "SettingFile", "Setting File",
         330},
        {&Lbl_ObjDownload, &Ed_ObjDownload, &Btn_ObjDownload, &Btn_ObjDownload_Update, "ObjDownload",
         "Object Download", 378},
    };
    for (const FileRow& r : rows) {
        const std::string n = r.name;
        *r.label = label(this, ("Lbl_" + n).c_str(), r.caption, 16, r.top, 497);
        auto* e = new QLineEdit(this);
        e->setObjectName(Latin1("Ed_" + n));
        e->setGeometry(16, r.top + 16, 497, 24);
        // Read-only, so a path gets there only through the row's "..." picker.
        e->setReadOnly(true);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, QColor(255, 255, 225));
        e->setPalette(pal);
        *r.edit = e;
        *r.pick = button(this, ("Btn_" + n).c_str(), "...", 512, r.top + 15, 49, 25, true);
        *r.update = button(this, ("Btn_" + n + "_Update").c_str(), "Update", 568, r.top + 15, 169, 25, true);
    }
    Btn_Stop = button(this, "Btn_Stop", "Stop", 512, 427, 225, 25, false);
    CbbNetAdapter = new QComboBox(this);
    CbbNetAdapter->setObjectName(QStringLiteral("CbbNetAdapter"));
    CbbNetAdapter->setEditable(true);
    // Typed text chooses an item that matches it; it never becomes an adapter of its own.
    CbbNetAdapter->setInsertPolicy(QComboBox::NoInsert);
    CbbNetAdapter->setGeometry(16, 424, 145, CbbNetAdapter->sizeHint().height());
    // Shown until LoadAdapterCombo fills the items and selects the first one.
    CbbNetAdapter->setEditText(QString::fromLatin1(kDefaultAdapter));

    // Every button handler runs inside Guarded, so an exception thrown during a run stops and ends
    // that run before it propagates.
    auto bind = [this](QPushButton* b, void (TNovletFrame::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(Btn_FW, &TNovletFrame::Btn_FWClick);
    bind(Btn_LcdFW, &TNovletFrame::Btn_LcdFWClick);
    bind(Btn_LcdGraphic, &TNovletFrame::Btn_LcdGraphicClick);
    bind(Btn_SettingFile, &TNovletFrame::Btn_SettingFileClick);
    bind(Btn_ObjDownload, &TNovletFrame::Btn_ObjDownloadClick);
    bind(Btn_FW_Update, &TNovletFrame::Btn_FW_UpdateClick);
    bind(Btn_LcdFW_Update, &TNovletFrame::Btn_LcdFW_UpdateClick);
    bind(Btn_LcdGraphic_Update, &TNovletFrame::Btn_LcdGraphic_UpdateClick);
    bind(Btn_SettingFile_Update, &TNovletFrame::Btn_SettingFile_UpdateClick);
    bind(Btn_ObjDownload_Update, &TNovletFrame::Btn_ObjDownload_UpdateClick);
    bind(Btn_SearchAll, &TNovletFrame::Btn_SearchAllClick);
    bind(Btn_USB, &TNovletFrame::Btn_USBClick);
    bind(Btn_COM, &TNovletFrame::Btn_COMClick);
    bind(Btn_Net, &TNovletFrame::Btn_NetClick);
    bind(Btn_Stop, &TNovletFrame::Btn_StopClick);
    // cellClicked gives a 0-based table row; Grid_PrinterClick turns it into the page's 1-based
    // row.
    connect(Grid_Printer, &QTableWidget::cellClicked, this,
            [this](int row, int column) { Guarded([=] { Grid_PrinterClick(row, column); }); });
    connect(CbbNetAdapter, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guarded([this] { CbbNetAdapterChange(); }); });
    // Text that names no adapter is put back to the chosen one once typing ends.
    connect(CbbNetAdapter->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // When the typed text differs from the chosen item's text, the item's text is restored;
        // with no item (index -1), the typed text is left as it is.
        const int i = CbbNetAdapter->currentIndex();
        if (i >= 0 && CbbNetAdapter->currentText() != CbbNetAdapter->itemText(i))
            CbbNetAdapter->setEditText(CbbNetAdapter->itemText(i));
    });
    // The window closing during a run stops the run.
    window()->installEventFilter(this);
    // Without a GUI application the cast gives null and no connection is made.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::lastWindowClosed, this, [this] { StopForClosing(); });

    // The start-up work; its USB search follows once the window shows (StartupSearch).
    Cbo_BaudRate->setCurrentIndex(1);
    // Runs before the first RebuildGrid, which keeps these column widths when it rebuilds.
    BuildIdleHeader();
    NotLcdFwText = kNotLcdFwText;
    NotLcdGraphicText = kNotLcdGraphicText;
    FileNotExistText = kFileNotExistText;
    LoadAdapterCombo();
    // Widens the F/W Ver. column beyond the 100 set by BuildIdleHeader.
    Grid_Printer->setColumnWidth(4, 250);
}

TNovletFrame::~TNovletFrame()
{
    // Threads still running only when the program ends during a run: stop them and wait, with
    // any stalled-write question answered No.
    if (!Controller.IsUpdateFinished()) {
        // Setting the shutting-down state before stopping also keeps EndRun from showing its
        // failure box.
        SetLinkShuttingDown(true);
        Controller.StopUpdate(-1);
    }
    // Runs even when no update ran, so no thread objects outlive the page.
    Controller.ClearThreads();
}

bool TNovletFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A window hidden by the program (not minimised by the window system) is being closed.
    if (watched == window() && event->type() == QEvent::Hide && !event->spontaneous()) StopForClosing();
    return QWidget::eventFilter(watched, event);
}

void TNovletFrame::StopForClosing()
{
    // Does nothing outside a run.
    if (!Busy) return;
    SetLinkShuttingDown(true);
    Controller.StopUpdate(-1);
}

void TNovletFrame::Guarded(const std::function<void()>& handler)
{
    // QPointer becomes null if the handler deleted the page, so the catch block does not touch a
    // deleted page.
    const QPointer<TNovletFrame> self(this);
    dialogs::RunGuarded([&] {
        try {
            handler();
        } catch (...) {
            // If the page still exists and a run is in progress, all printers are stopped (-1) and
            // the run ends so the controls are enabled again; the exception is then rethrown.
            if (self && Busy) {
                Controller.StopUpdate(-1);
                EndRun(QStringLiteral("Update"));
            }
            throw;
        }
    });
}

// Grid ---------------------------------------------------------------------------------------

int TNovletFrame::PrinterRows() const { return static_cast<int>(Controller.Printers.size()); }

// Row 0 is the header; data rows are 1-based, so page row r is table row r-1. A missing item gives
// an empty text.
QString TNovletFrame::Cell(int column, int row) const
{
    if (row == 0) {
        const QTableWidgetItem* h = Grid_Printer->horizontalHeaderItem(column);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* item = Grid_Printer->item(row - 1, column);
    return item ? item->text() : QString();
}

void TNovletFrame::SetCell(int column, int row, const QString& text)
{
    if (row == 0) {
        Grid_Printer->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    // Writes outside the current rows or columns are dropped silently, while header writes always
    // replace the header item.
    if (row - 1 >= Grid_Printer->rowCount() || column >= Grid_Printer->columnCount()) return;
    QTableWidgetItem* item = Grid_Printer->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem();
        // Only new items are centred; a reused item keeps its earlier alignment and background.
        item->setTextAlignment(Qt::AlignCenter);
        Grid_Printer->setItem(row - 1, column, item);
    }
    item->setText(text);
}

void TNovletFrame::BuildIdleHeader()
{
    Grid_Printer->setColumnCount(7);
    for (int c = 0; c < 7; ++c) {
        SetCell(c, 0, QString::fromLatin1(kIdleHeaders[c]));
        Grid_Printer->setColumnWidth(c, kIdleWidths[c]);
    }
    Grid_Printer->setColumnHidden(6, true);
}

void TNovletFrame::RebuildGrid()
{
    const int n = PrinterRows();
    Grid_Printer->clearContents();
    Grid_Printer->setRowCount(n);
    // After a run the grid has 8 columns (see RestoreIdleGrid). This cuts it back to 7, which
    // drops the Status column. It keeps the widths of columns 0 to 5 and uses the idle widths
    // where a width is 0.
    if (Grid_Printer->columnCount() != 7) {
        const int widths[7] = {Grid_Printer->columnWidth(0), Grid_Printer->columnWidth(1),
                               Grid_Printer->columnWidth(2), Grid_Printer->columnWidth(3),
                               Grid_Printer->columnWidth(4), Grid_Printer->columnWidth(5), 0};
        Grid_Printer->setColumnCount(7);
        for (int c = 0; c < 6; ++c) Grid_Printer->setColumnWidth(c, widths[c] > 0 ? widths[c] : kIdleWidths[c]);
    }
    SetCell(6, 0, QStringLiteral("FW Update"));
    Grid_Printer->setColumnWidth(6, 0);
    Grid_Printer->setColumnHidden(6, true);
    // The header row shows also without a printer.
    Grid_Printer->horizontalHeader()->setVisible(true);
    // Columns 1 and 5 stay empty here because RebuildRowControls fills them with widgets.
    for (int i = 0; i < n; ++i) {
        const strConnPara& p = Controller.Printers[static_cast<size_t>(i)];
        SetCell(0, i + 1, QString::number(i + 1));
        SetCell(2, i + 1, Latin1(p.Interface));
        SetCell(3, i + 1, Latin1(p.Model));
        SetCell(4, i + 1, Latin1(p.FirmwareVersion));
    }
    RebuildRowControls();
    // Selects the first printer's Interface cell when there is at least one printer.
    if (n > 0) Grid_Printer->setCurrentCell(0, 2);
    // Nothing of the page is touched once the window has been served: it may be gone then.
    const int pauseMs = Timings.rebuildPauseMs;
    QCoreApplication::processEvents();
    SleepMs(pauseMs);
}

void TNovletFrame::RebuildRowControls()
{
    // QPointer gives null for widgets the grid already deleted, and deleting null does nothing.
    for (auto& b : DetailButtons) delete b.data();
    for (auto& b : StopButtons) delete b.data();
    for (auto& c : RowChecks) delete c.data();
    DetailButtons.clear();
    StopButtons.clear();
    RowChecks.clear();
    for (int i = 0; i < PrinterRows(); ++i) {
        const int tag = i + 1;
        // Created without a parent; setCellWidget hands it to the grid.
        auto* check = new QCheckBox();
        check->setObjectName(QStringLiteral("RowCheck%1").arg(tag));
        check->setProperty("tag", tag);
        check->setChecked(false);
        Grid_Printer->setCellWidget(i, 1, check);
        RowChecks.emplace_back(check);

        auto* detail = new QPushButton(QStringLiteral("Detail"));
        detail->setObjectName(QStringLiteral("Detail%1").arg(tag));
        detail->setProperty("tag", tag);
        // Acts on mouse press, not on release.
        connect(detail, &QPushButton::pressed, this, [this, tag] { Guarded([=] { DetailMouseDown(tag); }); });
        Grid_Printer->setCellWidget(i, 5, detail);
        DetailButtons.emplace_back(detail);

        // Placed in the grid's Stop column while an update runs.
        auto* stop = new QPushButton(QStringLiteral("Stop"), Grid_Printer);
        stop->setObjectName(QStringLiteral("RowStop%1").arg(tag));
        stop->setProperty("tag", tag);
        stop->hide();
        connect(stop, &QPushButton::pressed, this, [this, tag] { Guarded([=] { RowStopMouseDown(tag); }); });
        StopButtons.emplace_back(stop);
    }
}

void TNovletFrame::BuildUpdatingHeader()
{
    // Column 7 shows the status and column 8 holds the row Stop buttons; WriteStatus writes
    // nothing unless all 9 columns exist.
    Grid_Printer->setColumnCount(9);
    SetCell(6, 0, QStringLiteral("FW Update"));
    Grid_Printer->setColumnWidth(6, 0);
    Grid_Printer->setColumnHidden(6, true);
    SetCell(7, 0, QStringLiteral("Status"));
    Grid_Printer->setColumnWidth(7, 100);
    SetCell(8, 0, QStringLiteral("Stop"));
    Grid_Printer->setColumnWidth(8, 100);
    for (int i = 0; i < PrinterRows(); ++i) {
        // Whether a row is ticked is read when the run starts; it decides the row's first status
        // and whether its Stop button shows.
        const bool ticked = RowChecks[static_cast<size_t>(i)] && RowChecks[static_cast<size_t>(i)]->isChecked();
        QPointer<QPushButton>& stop = StopButtons[static_cast<size_t>(i)];
        if (!stop) {
            // The Stop column went with the last run; a new button for this one.
            const int tag = i + 1;
            auto* b = new QPushButton(QStringLiteral("Stop"));
            b->setObjectName(QStringLiteral("RowStop%1").arg(tag));
            b->setProperty("tag", tag);
            connect(b, &QPushButton::pressed, this, [this, tag] { Guarded([=] { RowStopMouseDown(tag); }); });
            stop = b;
        }
        Grid_Printer->setCellWidget(i, 8, stop);
        // Ticked rows start at "0%" and the others at "---"; WriteStatus also hides the Stop
        // button of unticked rows.
        WriteStatus(i + 1, ticked ? "0%" : "---");
    }
}

void TNovletFrame::RestoreIdleGrid()
{
    for (auto& b : StopButtons)
        if (b) b->hide();
    // The Stop column's buttons go with the column; the status column keeps each printer's final
    // status until the next run or search.
    Grid_Printer->setColumnCount(8);
}

void TNovletFrame::WriteStatus(int row, const std::string& text)
{
    // Writes happen only while the 9-column run layout exists and for rows 1 to the printer count,
    // so final statuses must be written before RestoreIdleGrid.
    if (Grid_Printer->columnCount() < 9 || row < 1 || row > PrinterRows()) return;
    SetCell(7, row, Latin1(text));
    // The item exists here because SetCell has just created or reused it.
    QTableWidgetItem* item = Grid_Printer->item(row - 1, 7);
    switch (StatusCellColour(text)) {
    case StatusColour::Green: item->setBackground(QColor(0, 128, 0)); break;
    case StatusColour::Red: item->setBackground(QColor(255, 0, 0)); break;
    default: item->setBackground(QColor(255, 255, 255)); break;
    }
    const size_t i = static_cast<size_t>(row - 1);
    if (i < StopButtons.size() && StopButtons[i]) {
        const bool ticked = RowChecks[i] && RowChecks[i]->isChecked();
        // The Stop button stays visible for a ticked row until it reaches "100%"; a row at "Fail"
        // or "Stop" still shows it.
        StopButtons[i]->setVisible(ticked && text != "100%");
    }
}

void TNovletFrame::ShowPrinterInStatusBar(int index)
{
    // An index with no printer, such as 0 after an empty search, reports "Disconnected" with three
    // empty texts.
    std::string p[4] = {"Disconnected", "", "", ""};
    if (index >= 0 && index < PrinterRows()) {
        const strConnPara& c = Controller.Printers[static_cast<size_t>(index)];
        p[0] = "Connected";
        // UsbPortNumber is filled only by USB searches, so other interfaces show just their name.
        p[1] = c.Interface + c.UsbPortNumber;
        p[2] = StatusBarPortText(c);
        p[3] = c.Model + " " + c.FirmwareVersion;
    }
    if (MainForm) MainForm->SetStatusTexts(p[0], p[1], p[2], p[3]);
}

void TNovletFrame::Grid_PrinterClick(int tableRow, int column)
{
    // Row clicks are ignored during a run.
    if (Busy) return;
    const int r = tableRow + 1;
    if (r <= 0) return;
    ShowPrinterInStatusBar(r - 1);
    // A click on the tick column toggles that row's box, even when the click lands beside the box.
    if (column == 1 && static_cast<size_t>(r - 1) < RowChecks.size() && RowChecks[static_cast<size_t>(r - 1)]) {
        QCheckBox* box = RowChecks[static_cast<size_t>(r - 1)];
        box->setFocus();
        box->toggle();
    }
}

void TNovletFrame::DetailMouseDown(int tag)
{
    if (Busy) return;
    // Tags are 1-based row numbers.
    const int index = tag - 1;
    if (index < 0 || index >= PrinterRows()) return;
    dialogs::ShowMessage(Latin1(PrinterDetailText(Controller.Printers[static_cast<size_t>(index)])));
}

void TNovletFrame::RowStopMouseDown(int tag)
{
    // Not gated by Busy: it stops the single printer at 0-based index tag-1 and marks its row
    // "Stop", which shows in red.
    Controller.StopUpdate(tag - 1);
    WriteStatus(tag, "Stop");
}

// Controls -----------------------------------------------------------------------------------

void TNovletFrame::EnableControls(bool flag)
{
    if (MainForm) MainForm->EnableMainMenu(flag);
    // Btn_Stop is not in this list, so it stays usable while the other controls are disabled
    // during a run.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Btn_SearchAll, Btn_USB, Btn_Net, Btn_COM, Cbo_BaudRate, Btn_FW, Btn_FW_Update, Btn_LcdFW,
             Btn_LcdFW_Update, Btn_LcdGraphic, Btn_LcdGraphic_Update, Btn_SettingFile, Btn_SettingFile_Update,
             Btn_ObjDownload_Update})
        w->setEnabled(flag);
}

// Reads the item text as a number, for example "115200" gives 115200.
int TNovletFrame::ChosenBaud() const { return Cbo_BaudRate->currentText().toInt(); }

void TNovletFrame::SearchWith(const std::function<void()>& search)
{
    Btn_Stop->setEnabled(false);
    EnableControls(false);
    // The search fills the grid: its rows take no clicks while the window is served meanwhile.
    Grid_Printer->setEnabled(false);
    // The window served during the search may delete the page: then nothing of it is touched
    // after the search, and the main menu it disabled is enabled again.
    const QPointer<TNovletFrame> self(this);
    const auto idle = [this, &self] {
        if (!self) {
            if (MainForm) MainForm->EnableMainMenu(true);
            return;
        }
        Grid_Printer->setEnabled(true);
        EnableControls(true);
        Btn_Stop->setEnabled(true);
    };
    try {
        // Clears earlier results so the grid shows only what this search finds.
        Controller.ClearAll();
        search();
        if (self) RebuildGrid();
        if (self) ShowPrinterInStatusBar(0);
    } catch (...) {
        idle();   // a failed search still leaves the page usable
        throw;
    }
    idle();
}

void TNovletFrame::StartupSearch()
{
    // The window served during the search may delete the page.
    const QPointer<TNovletFrame> self(this);
    Controller.SearchUSB();
    if (self) RebuildGrid();
    if (self) ShowPrinterInStatusBar(0);
}

void TNovletFrame::Btn_SearchAllClick()
{
    // The rate is read before the search starts and captured by value.
    const int baud = ChosenBaud();
    SearchWith([this, baud] { Controller.SearchAll(baud); });
}

void TNovletFrame::Btn_USBClick()
{
    SearchWith([this] { Controller.SearchUSB(); });
}

void TNovletFrame::Btn_COMClick()
{
    const int baud = ChosenBaud();
    SearchWith([this, baud] { Controller.SearchCOM(baud); });
}

void TNovletFrame::Btn_NetClick()
{
    SearchWith([this] { Controller.SearchNET(); });
}

int TNovletFrame::PickFile(const QString& filter, QLineEdit* edit)
{
    // An empty name means the dialog was cancelled; the edit is left untouched and 0 is returned.
    const QString name = dialogs::GetOpenFileName(this, QString(), filter, QString());
    if (name.isEmpty()) return 0;
    edit->setText(name);
    return 1;
}

void TNovletFrame::Btn_FWClick() { PickFile(QStringLiteral("Bin (*.bin)"), Ed_FW); }

void TNovletFrame::Btn_LcdFWClick()
{
    if (!PickFile(QStringLiteral("Bin (*.bin)"), Ed_LcdFW)) return;
    // A file without the "LCD_" bytes is rejected: a message is shown and the edit is cleared, so
    // a later Update reports the file as missing.
    if (FileHoldsMarker(Ed_LcdFW->text().toLocal8Bit().toStdString(), "LCD_")) return;
    dialogs::ShowMessage(Latin1(NotLcdFwText));
    Ed_LcdFW->clear();
}

void TNovletFrame::Btn_LcdGraphicClick()
{
    if (!PickFile(QStringLiteral("Bin (*.bin)"), Ed_LcdGraphic)) return;
    if (FileHoldsMarker(Ed_LcdGraphic->text().toLocal8Bit().toStdString(), "~LOA")) return;
    dialogs::ShowMessage(Latin1(NotLcdGraphicText));
    Ed_LcdGraphic->clear();
}

void TNovletFrame::Btn_SettingFileClick()
{
    PickFile(QStringLiteral("Cmd (*.cmd);;Text (*.txt)"), Ed_SettingFile);
}

// Only lowers the page in the stacking order; it picks no file.
void TNovletFrame::Btn_ObjDownloadClick() { lower(); }

void TNovletFrame::UpdateFileRow(QLineEdit* edit, QLabel* label, const std::function<void()>& action)
{
    const QString name = edit->text();
    // A missing path, or a path that is not a regular file such as a directory, shows the row's
    // label followed by the not-found text.
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        dialogs::ShowMessage(label->text() + QStringLiteral(" ") + Latin1(FileNotExistText));
        return;
    }
    action();
}

void TNovletFrame::Btn_FW_UpdateClick()
{
    UpdateFileRow(Ed_FW, Lbl_FW, [this] { RunUpdate(1); });
}

void TNovletFrame::Btn_LcdFW_UpdateClick()
{
    UpdateFileRow(Ed_LcdFW, Lbl_LcdFW, [this] {
        // Sends to all printers at once when at most one ticked printer is not NET; otherwise the
        // printers get the file one after another.
        if (CanRunLcdInParallel()) RunUpdate(2);
        else RunLcdFwOneByOne();
    });
}

void TNovletFrame::Btn_LcdGraphic_UpdateClick()
{
    UpdateFileRow(Ed_LcdGraphic, Lbl_LcdGraphic, [this] {
        if (CanRunLcdInParallel()) RunUpdate(3);
        else RunLcdGraphicOneByOne();
    });
}

void TNovletFrame::Btn_SettingFile_UpdateClick()
{
    UpdateFileRow(Ed_SettingFile, Lbl_SettingFile, [this] { RunUpdate(4); });
}

void TNovletFrame::Btn_ObjDownload_UpdateClick()
{
    UpdateFileRow(Ed_ObjDownload, Lbl_ObjDownload, [this] { RunUpdate(5); });
}

bool TNovletFrame::CanRunLcdInParallel() const
{
    // NET rows never count. Two ticked USB rows give false; one USB row and three NET rows give
    // true. The interface is read from the grid's column 2.
    int count = 0;
    for (int i = 0; i < PrinterRows(); ++i) {
        const auto& box = RowChecks[static_cast<size_t>(i)];
        if (box && box->isChecked() && Cell(2, i + 1) != QStringLiteral("NET")) {
            if (++count > 1) return false;
        }
    }
    return true;
}

// Runs ---------------------------------------------------------------------------------------

QLineEdit* TNovletFrame::EditOfMode(int mode) const
{
    // Mode 5, and any mode not listed, maps to the object download edit.
    switch (mode) {
    case 1: return Ed_FW;
    case 2: return Ed_LcdFW;
    case 3: return Ed_LcdGraphic;
    case 4: return Ed_SettingFile;
    default: return Ed_ObjDownload;
    }
}

void TNovletFrame::BeginRun()
{
    // Busy is set before the run layout is built, so row clicks and details are refused from here
    // on; AddSelected takes 0-based indices.
    EnableControls(false);
    Busy = true;
    BuildUpdatingHeader();
    for (size_t i = 0; i < RowChecks.size(); ++i)
        if (RowChecks[i] && RowChecks[i]->isChecked()) Controller.AddSelected(static_cast<int>(i));
}

bool TNovletFrame::LoadRunFile(QLineEdit* edit)
{
    // encodeName converts the path to the local file-system encoding expected by ReadImageFile.
    const std::string path = QFile::encodeName(edit->text()).toStdString();
    std::string reason;
    // Read once, now: this copy is what every printer of the run gets, whatever happens to the
    // file meanwhile.
    std::shared_ptr<const QByteArray> image = ReadImageFile(path, &reason);
    if (!image) {
        dialogs::ShowMessage(QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    // An empty file is refused before any printer is touched, so Busy stays false.
    if (image->isEmpty()) {
        dialogs::ShowMessage(QStringLiteral("The file ") + edit->text() + QStringLiteral(" is empty: there is nothing to send."));
        return false;
    }
    // The controller keeps the image until EndRun resets it.
    Controller.Image = std::move(image);
    return true;
}

void TNovletFrame::WriteFinalStatuses()
{
    for (int index : Controller.SelectedRows) WriteStatus(index + 1, Controller.GetUpdateStatus(index));
    Grid_Printer->viewport()->update();
}

void TNovletFrame::EndRun(const QString& what)
{
    // Clearing this first makes Btn_Stop do nothing while the run is being ended.
    UpdateWaitEvent = false;
    // Each row's final status stays in the grid; the printers the update did not reach are named.
    WriteFinalStatuses();
    std::vector<std::string> failed;
    for (int index : Controller.SelectedRows) {
        // Only rows whose final status is "Fail" are listed. For example, index 2 on NET port 9100
        // gives a line starting "3: NET" and ending ":9100 (model)".
        if (Controller.GetUpdateStatus(index) != "Fail" || index < 0 || index >= PrinterRows()) continue;
        const strConnPara& p = Controller.Printers[static_cast<size_t>(index)];
        std::string port = StatusBarPortText(p);
        failed.push_back(std::to_string(index + 1) + ": " + p.Interface + (port.empty() ? "" : " " + port) +
                         (p.Model.empty() ? "" : " (" + p.Model + ")"));
    }
    // The final statuses are already written while 9 columns exist; only then are the threads
    // cleared, the image dropped and the grid cut to 8 columns.
    Controller.ClearThreads();
    Controller.Image.reset();
    RestoreIdleGrid();
    Busy = false;
    EnableControls(true);
    // No message appears when every printer succeeded or the program is shutting down.
    if (failed.empty() || LinkShuttingDown()) return;
    std::string text = "The update did not reach ";
    text += failed.size() == 1 ? "this printer:" : "these printers:";
    for (const std::string& line : failed) text += "\n" + line;
    dialogs::MessageBox(this, Latin1(text), what, dialogs::Ok, dialogs::Icon::Error);
}

void TNovletFrame::Step(int count)
{
    // Each step serves pending events and then sleeps, so a call takes about count times stepMs
    // plus the event work.
    for (int i = 0; i < count; ++i) {
        QCoreApplication::processEvents();
        SleepMs(Timings.stepMs);
    }
}

QLabel* TNovletFrame::LabelOfMode(int mode) const
{
    switch (mode) {
    case 1: return Lbl_FW;
    case 2: return Lbl_LcdFW;
    case 3: return Lbl_LcdGraphic;
    case 4: return Lbl_SettingFile;
    default: return Lbl_ObjDownload;
    }
}

void TNovletFrame::RunUpdate(int mode)
{
    // If the file cannot be loaded, nothing starts and the page stays idle.
    if (!LoadRunFile(EditOfMode(mode))) return;
    BeginRun();
    switch (mode) {
    case 1: Controller.StartUpdateFW(); break;
    case 2: Controller.StartUpdateLcdFW(); break;
    case 3: Controller.StartUpdateLcdGraphic(); break;
    // Modes 4 and 5 both start a file update; they differ only in the image LoadRunFile stored.
    default: Controller.StartUpdateFile(); break;
    }
    // From here on Btn_Stop stops every printer.
    UpdateWaitEvent = true;
    // Each pass sleeps, ends once the controller reports that every update finished, serves
    // events, then copies each ticked row's status into the grid.
    for (;;) {
        SleepMs(Timings.pollWaitMs);
        if (Controller.IsUpdateFinished()) break;
        Step(Timings.pollSteps);
        for (int i = 0; i < PrinterRows(); ++i) {
            const auto& box = RowChecks[static_cast<size_t>(i)];
            if (box && box->isChecked()) WriteStatus(i + 1, Controller.GetUpdateStatus(i));
        }
        Grid_Printer->viewport()->update();
    }
    EndRun(LabelOfMode(mode)->text());
}

void TNovletFrame::RunLcdOneByOne(QLineEdit* edit, bool graphic)
{
    if (!LoadRunFile(edit)) return;
    BeginRun();
    // One printer at a time: start the j-th selected printer, then wait until its thread reports
    // Done before starting the next.
    for (int j = 0; j < Controller.SelectedCount(); ++j) {
        if (graphic) Controller.StartUpdateLcdGraphic(j);
        else Controller.StartUpdateLcdFW(j);
        const std::vector<cUpdateThread*> threads = Controller.CurrentThreads();
        // If no thread was started for this printer, the loop moves on to the next.
        if (threads.empty()) continue;
        // RowId is the printer's 0-based grid index, so its status goes to row r+1.
        const int r = threads.back()->RowId;
        UpdateWaitEvent = true;
        for (;;) {
            SleepMs(Timings.pollWaitMs);
            if (threads.back()->Done) {
                WriteStatus(r + 1, Controller.GetUpdateStatus(r));
                Grid_Printer->viewport()->update();
                break;
            }
            Step(Timings.oneByOneSteps);
            WriteStatus(r + 1, Controller.GetUpdateStatus(r));
            Grid_Printer->viewport()->update();
        }
        // Cleared between printers, so a Stop click in the gap does nothing.
        UpdateWaitEvent = false;
    }
    EndRun(graphic ? Lbl_LcdGraphic->text() : Lbl_LcdFW->text());
}

void TNovletFrame::RunLcdFwOneByOne() { RunLcdOneByOne(Ed_LcdFW, false); }

void TNovletFrame::RunLcdGraphicOneByOne() { RunLcdOneByOne(Ed_LcdGraphic, true); }

void TNovletFrame::Btn_StopClick()
{
    // Works only while a run's wait loop is active, and then stops all printers.
    if (UpdateWaitEvent) Controller.StopUpdate(-1);
}

// Adapters -----------------------------------------------------------------------------------

void TNovletFrame::LoadAdapterCombo()
{
    // A local list is used when there is no main window; otherwise the main window's shared list
    // is reloaded in place.
    std::vector<std::string> own;
    std::vector<std::string>* list = MainForm ? MainForm->LocalAdapterList() : nullptr;
    if (!list) list = &own;
    LoadLocalAdapters(*list);
    CbbNetAdapter->clear();
    for (const std::string& a : *list) CbbNetAdapter->addItem(Latin1(a));
    if (CbbNetAdapter->count() > 0) {
        CbbNetAdapter->setCurrentIndex(0);
        // Selects the first adapter and passes it, with the main window's selection text, to
        // SelectAdapter.
        SelectAdapter(MainForm ? MainForm->SelectedAdapterText() : nullptr, Bytes(CbbNetAdapter->currentText()));
    }
}

void TNovletFrame::CbbNetAdapterChange()
{
    // Only a chosen item binds the search (typed text is never added as an item).
    const int i = CbbNetAdapter->currentIndex();
    // An empty combo gives index -1 and leaves the adapter choice unchanged.
    if (i < 0) return;
    SelectAdapter(MainForm ? MainForm->SelectedAdapterText() : nullptr, Bytes(CbbNetAdapter->itemText(i)));
}
