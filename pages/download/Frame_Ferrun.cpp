/*
 * Lays out and runs the "Ferrun" page: a file-management tab whose tree shows what the printer or
 * a USB drive folder holds, and a download tab whose grid lists files queued for sending. Picking
 * a file runs size, code-page and name checks, then appends an entry to DownloadList and redraws
 * the grid. Btn_DownloadClick copies the list and sends each entry, either to the printer
 * (announcement commands, then the raw bytes) or through a clsUDisk writer into the drive's
 * folders. It then reads the tree again. Every printer exchange in this file shares the one
 * FerrunPrinter connection: it reopens the port, sends and closes it again. Any call that serves
 * the window may destroy the page, so a QPointer or BusyScope is checked after each such call, and
 * busyDepth_ keeps the page disabled across nested exchanges.
 */
#include "pages/download/Frame_Ferrun.h"

#include "pages/download/Clsudisk.h"
#include "pages/download/FerrunText.h"
#include "pages/download/FontFormats.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/MonoBitmap.h"
#include "pages/download/UDiskFormats.h"
#include "pages/download/UsbDisk.h"
#include "pages/update/ConnPara.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/UpdateImage.h"
#include "platform/AnsiText.h"
#include "link/LinkState.h"
#include "link/ReplyWatch.h"
#include "platform/RegularFile.h"
#include "services/Dialogs.h"
#include "services/MainHost.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>


namespace {

// Treats each byte as one character of the printer's single-byte code page, so object names and
// replies show byte for byte.
QString Latin1(const std::string& bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }
// File paths and messages that hold them are kept as local 8-bit bytes and decoded here for
// display.
QString Local(const std::string& bytes) { return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size())); }
// Inverse of Local: Qt text back to local 8-bit bytes, with the length taken from the byte array
// rather than from a terminating zero.
std::string Local8(const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
// Inverse of Latin1, used for tree texts and object names that go back into printer commands.
std::string Latin1Bytes(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Function-local static that holds the replaceable drive enumerator; it is empty until
// SetDriveListSource stores one, and ListDrives calls it instead of QStorageInfo whenever it is
// set.
DriveListSource& DriveSource()
{
    static DriveListSource source;
    return source;
}

// The exchanges as messages name them, and what went wrong with the connection.
constexpr const char* kDirectoryExchange = "Printer file list";
constexpr const char* kDeleteExchange = "Delete File";
constexpr const char* kDeleteAllExchange = "Delete All";
constexpr const char* kCannotOpenText = "the printer connection cannot be opened";
constexpr const char* kCannotSendText = "the command could not be sent to the printer";
// A database file above this size is added only after a warning.
constexpr int64_t kLargeDatabaseFile = 1000000;

// The whole file, at most kMaxDownloadFileSize bytes, read once into memory of its own; null
// with the reason otherwise (a file that changed while it was read among them). Only a regular
// file is opened: a named pipe or a device in its place would never end the read. A file the
// program prepared in its own folder is never reached through a link.
std::shared_ptr<const QByteArray> ReadWholeFile(const std::string& path, std::string* reason, bool prepared = false)
{
    return ReadImageFile(path, reason, kMaxDownloadFileSize, prepared);
}

// Puts a separator only between lines: {"a","b"} gives "a\nb", a single line comes back as it is,
// and an empty vector gives "".
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Decoded with the local encoding because these messages carry file paths and errors from the file
// system.
void ShowError(QWidget* parent, const std::string& text)
{
    dialogs::MessageBox(parent, Local(text), QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Error);
}

}  // namespace

// One connection object, created on first use, shared by every exchange of the page and by the
// download run.
RalvoPrinter& FerrunPrinter()
{
    static RalvoPrinter printer;
    return printer;
}

// One shared instance, created on first use and kept for the program's lifetime.
cFunc& FerrunFunc()
{
    static cFunc func;
    return func;
}

// Uses the substituted enumerator when one is set. Otherwise it lists the mounted volumes that are
// valid and ready, labelled "name (root)" unless the display name already equals the root path.
// For example, displayName "USB" with root "/media/usb" gives "USB (/media/usb)".
std::vector<DriveEntry> ListDrives()
{
    if (DriveSource()) return DriveSource()();
    std::vector<DriveEntry> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        QString label = volume.displayName();
        if (label != volume.rootPath()) label += QStringLiteral(" (") + volume.rootPath() + QStringLiteral(")");
        drives.push_back({Local8(label), Local8(volume.rootPath())});
    }
    return drives;
}

void SetDriveListSource(DriveListSource source) { DriveSource() = std::move(source); }

// Converts a "description|pattern|description|pattern" filter into Qt's ";;" form. "Text File
// (*.txt)|*.txt|*.* (*.*)|*.*" becomes "Text File (*.txt);;All files (*)": the first description
// loses its trailing "(*.txt)" before the pattern is appended again. The second description
// reduces to "*.*", so it is renamed, and its pattern "*.*" becomes "*". A trailing part without a
// pattern is dropped, because the loop needs both i and i + 1.
QString QtFilterOf(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString original = parts[i + 1].trimmed();
        // The patterns go in parentheses at the end; a description that already ends with them
        // loses them first.
        const QString shown = QStringLiteral("(") + original + QStringLiteral(")");
        if (description.endsWith(shown)) description.chop(shown.size());
        description = description.trimmed();
        QString pattern = original == QStringLiteral("*.*") ? QStringLiteral("*") : original;
        // Several patterns such as "*.csv;*.txt" become "*.csv *.txt", the space-separated form Qt
        // expects inside the parentheses.
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.isEmpty() || description == QStringLiteral("*.*")) description = QStringLiteral("All files");
        out << description + QStringLiteral(" (") + pattern + QStringLiteral(")");
    }
    return out.join(QStringLiteral(";;"));
}

// The dialog starts at FileName, or at InitialDir when FileName is empty. A relative FileName is
// joined to InitialDir. A cancelled dialog returns false and leaves FileName as it was.
bool TOpenDialogSettings::Execute(QWidget* parent)
{
    QString start = FileName;
    if (start.isEmpty()) start = InitialDir;
    else if (!InitialDir.isEmpty() && QFileInfo(start).isRelative()) start = InitialDir + QLatin1Char('/') + start;
    const QString chosen = dialogs::GetOpenFileName(parent, QString(), QtFilterOf(Filter), start);
    if (chosen.isEmpty()) return false;
    FileName = chosen;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction.

TFerrunFrame::TFerrunFrame(QWidget* owner, const std::string& programFolder)
    : QWidget(owner), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("FerrunFrame"));
    // The page holds no texts of its own: every dialog keeps its designed caption.
#define RALVO_FERRUN_CLEAR(slot, key, text) FerrunTexts.key.clear();
#define RALVO_COMMON_CLEAR(slot, key, text) CommonTexts.key.clear();
    // Expands both text-table macros with a clearing body, so every key listed in them is emptied
    // without naming each one here.
    RALVO_LANGUAGE_FERRUN(RALVO_FERRUN_CLEAR)
    RALVO_LANGUAGE_COMMON(RALVO_COMMON_CLEAR)
#undef RALVO_FERRUN_CLEAR
#undef RALVO_COMMON_CLEAR
    BuildControls();
    // The file-management tab is shown first.
    PageCtrl_Main->setCurrentIndex(0);
    // The grid starts with one blank row, so its header and column widths are in place before any
    // entry exists.
    ResetDownloadGrid();
}

TFerrunFrame::~TFerrunFrame() = default;

// Places every control at fixed pixel positions inside a frame of at least 830 by 469, and
// connects every clickable control to its handler.
void TFerrunFrame::BuildControls()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    setMinimumSize(830, 469);

    auto button = [](QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
        auto* b = new QPushButton(QString::fromLatin1(text), parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, h);
        return b;
    };
    // Every click handler runs through dialogs::RunGuarded rather than being called directly from
    // the signal.
    auto connectClick = [this](QAbstractButton* b, void (TFerrunFrame::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { dialogs::RunGuarded([this, handler] { (this->*handler)(); }); });
    };

    Grp_FileAccessSetup = new QGroupBox(QStringLiteral(" Access Printer File Setup "), this);
    Grp_FileAccessSetup->setObjectName(QStringLiteral("Grp_FileAccessSetup"));
    Grp_FileAccessSetup->setGeometry(8, 4, 814, 84);
    RBtn_ByPrinter = new QRadioButton(QStringLiteral("File in Printer"), Grp_FileAccessSetup);
    RBtn_ByPrinter->setObjectName(QStringLiteral("RBtn_ByPrinter"));
    RBtn_ByPrinter->setGeometry(12, 22, 180, 22);
    RBtn_ByPrinter->setChecked(true);
    RBtn_ByUSB = new QRadioButton(QStringLiteral("File in USB Flash Drive "), Grp_FileAccessSetup);
    RBtn_ByUSB->setObjectName(QStringLiteral("RBtn_ByUSB"));
    RBtn_ByUSB->setGeometry(12, 50, 200, 22);
    Lbl_UsbPath = new QLabel(QStringLiteral("USB Flash Drive"), Grp_FileAccessSetup);
    Lbl_UsbPath->setObjectName(QStringLiteral("Lbl_UsbPath"));
    Lbl_UsbPath->setTextFormat(Qt::PlainText);
    Lbl_UsbPath->setGeometry(220, 22, 150, 20);
    DriveCbo = new QComboBox(Grp_FileAccessSetup);
    DriveCbo->setObjectName(QStringLiteral("DriveCbo"));
    DriveCbo->setGeometry(220, 46, 200, 26);
    // The drive controls start disabled because printer mode is checked first; ApplyAccessMode and
    // SetPageEnabled enable them only in USB mode.
    DriveCbo->setEnabled(false);
    Btn_DiskRefresh = button(Grp_FileAccessSetup, "Btn_DiskRefresh", "Refresh", 430, 44, 80, 30);
    Btn_DiskRefresh->setEnabled(false);
    Grp_AutoFileCopy = new QGroupBox(QStringLiteral("USB Flash Drive - Auto File Copy"), Grp_FileAccessSetup);
    Grp_AutoFileCopy->setObjectName(QStringLiteral("Grp_AutoFileCopy"));
    Grp_AutoFileCopy->setGeometry(520, 10, 286, 68);
    Lbl_AutoFileCopyText = new QLabel(QStringLiteral("Disable"), Grp_AutoFileCopy);
    Lbl_AutoFileCopyText->setObjectName(QStringLiteral("Lbl_AutoFileCopyText"));
    Lbl_AutoFileCopyText->setTextFormat(Qt::PlainText);
    Lbl_AutoFileCopyText->setAlignment(Qt::AlignCenter);
    Lbl_AutoFileCopyText->setGeometry(8, 28, 90, 24);
    // Shown only in USB mode, where ReadDriveTree sets it to "Enable" or "Disable".
    Lbl_AutoFileCopyText->hide();
    Btn_EnableAutoFileCopy = button(Grp_AutoFileCopy, "Btn_EnableAutoFileCopy", "Enable", 104, 24, 80, 32);
    Btn_EnableAutoFileCopy->setEnabled(false);
    Btn_DisableAutoFileCopy = button(Grp_AutoFileCopy, "Btn_DisableAutoFileCopy", "Disable", 194, 24, 80, 32);
    Btn_DisableAutoFileCopy->setEnabled(false);

    PageCtrl_Main = new QTabWidget(this);
    PageCtrl_Main->setObjectName(QStringLiteral("PageCtrl_Main"));
    PageCtrl_Main->setGeometry(8, 94, 814, 368);
    Tab_FileManage = new QWidget();
    Tab_FileManage->setObjectName(QStringLiteral("Tab_FileManage"));
    PageCtrl_Main->addTab(Tab_FileManage, QStringLiteral("File Management"));
    Tab_Download = new QWidget();
    Tab_Download->setObjectName(QStringLiteral("Tab_Download"));
    PageCtrl_Main->addTab(Tab_Download, QStringLiteral("Object Download"));

    TreeView1 = new QTreeWidget(Tab_FileManage);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setGeometry(6, 6, 560, 326);
    // One root per entry of kFerrunRootTexts. Their order is the position that RootItem,
    // ParsePrinterDirectory's node.root and RootPositionOf all index by.
    for (const char* text : kFerrunRootTexts) new QTreeWidgetItem(TreeView1, QStringList(QString::fromLatin1(text)));
    Btn_Del = button(Tab_FileManage, "Btn_Del", "Delete File", 580, 10, 130, 36);
    Btn_DelAll = button(Tab_FileManage, "Btn_DelAll", "Delete All", 580, 56, 130, 36);
    Btn_Refresh = button(Tab_FileManage, "Btn_Refresh", "Refresh", 580, 102, 130, 36);
    Btn_FW = button(Tab_FileManage, "Btn_FW", "Download F/W", 670, 296, 130, 36);

    // Six tool buttons in one row, each 90 pixels wide and 96 pixels apart.
    auto picture = [this](const char* name, const char* text, int x) {
        auto* b = new QToolButton(Tab_Download);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(text));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setGeometry(x, 6, 90, 56);
        return b;
    };
    BitBtn_Img = picture("BitBtn_Img", "Graphics", 6);
    BitBtn_Font = picture("BitBtn_Font", "Font", 102);
    BitBtn_Cmd = picture("BitBtn_Cmd", "Cmd File", 198);
    BitBtn_DBF = picture("BitBtn_DBF", "DBF", 294);
    BitBtn_Any = picture("BitBtn_Any", "Any File", 390);
    BitBtn_Txt = picture("BitBtn_Txt", "Text File", 486);

    Grid_Download = new QTableWidget(Tab_Download);
    Grid_Download->setObjectName(QStringLiteral("Grid_Download"));
    Grid_Download->setGeometry(6, 68, 660, 266);
    Grid_Download->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_Download->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_Download->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Download->verticalHeader()->hide();
    Grid_Download->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid_Download->setWordWrap(false);

    Btn_Download = button(Tab_Download, "Btn_Download", "Start Download", 676, 68, 126, 36);
    Btn_DelObject = button(Tab_Download, "Btn_DelObject", "Delete", 676, 114, 126, 36);
    Btn_ClearAll = button(Tab_Download, "Btn_ClearAll", "Clear All", 676, 160, 126, 36);
    Btn_Combine = button(Tab_Download, "Btn_Combine", "Combine", 676, 206, 126, 36);
    // Combine and Exit stay hidden; Exit is still connected to Btn_ExitClick.
    Btn_Combine->hide();
    Btn_Exit = button(Tab_Download, "Btn_Exit", "Exit", 676, 298, 126, 36);
    Btn_Exit->hide();
    ImgMorvaneLogo = new QLabel(Tab_Download);
    ImgMorvaneLogo->setObjectName(QStringLiteral("ImgMorvaneLogo"));
    ImgMorvaneLogo->setGeometry(590, 6, 210, 56);
    ImgMorvaneLogo->hide();

    mFontDialog = new QFontDialog(this);
    mFontDialog->setObjectName(QStringLiteral("mFontDialog"));
    mFontDialog->hide();

    connectClick(RBtn_ByPrinter, &TFerrunFrame::RBtn_ByPrinterClick);
    connectClick(RBtn_ByUSB, &TFerrunFrame::RBtn_ByUSBClick);
    connectClick(Btn_DiskRefresh, &TFerrunFrame::Btn_DiskRefreshClick);
    connectClick(Btn_EnableAutoFileCopy, &TFerrunFrame::Btn_EnableAutoFileCopyClick);
    connectClick(Btn_DisableAutoFileCopy, &TFerrunFrame::Btn_DisableAutoFileCopyClick);
    connectClick(Btn_Del, &TFerrunFrame::Btn_DelClick);
    connectClick(Btn_DelAll, &TFerrunFrame::Btn_DelAllClick);
    connectClick(Btn_Refresh, &TFerrunFrame::Btn_RefreshClick);
    connectClick(Btn_FW, &TFerrunFrame::Btn_FWClick);
    connectClick(BitBtn_Img, &TFerrunFrame::BitBtn_ImgClick);
    connectClick(BitBtn_Font, &TFerrunFrame::BitBtn_FontClick);
    connectClick(BitBtn_Cmd, &TFerrunFrame::BitBtn_CmdClick);
    connectClick(BitBtn_DBF, &TFerrunFrame::BitBtn_DBFClick);
    connectClick(BitBtn_Any, &TFerrunFrame::BitBtn_AnyClick);
    connectClick(BitBtn_Txt, &TFerrunFrame::BitBtn_TxtClick);
    connectClick(Btn_Download, &TFerrunFrame::Btn_DownloadClick);
    connectClick(Btn_DelObject, &TFerrunFrame::Btn_DelObjectClick);
    connectClick(Btn_ClearAll, &TFerrunFrame::Btn_ClearAllClick);
    connectClick(Btn_Exit, &TFerrunFrame::Btn_ExitClick);

    // An empty root to keep leaves no drive selected (index -1), so DriveBase stays empty until a
    // drive is chosen.
    FillDriveList(std::string());
    // Connected after the first fill; DriveCboChange reads the drive only while the combo is
    // enabled, that is, in USB mode.
    connect(DriveCbo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { dialogs::RunGuarded([this] { DriveCboChange(); }); });
}

// A folder given to the constructor wins; otherwise the folder of the running executable is used.
std::string TFerrunFrame::ProgramFolder() const
{
    if (!programFolder_.empty()) return programFolder_;
    return Local8(QCoreApplication::applicationDirPath());
}

// Makes the folder again on each call when it is missing. EnsureTempFolder throws
// std::runtime_error when it cannot, so callers catch it (RunEntryToPrinter turns it into the
// entry's failure reason).
std::string TFerrunFrame::TempFolder() const
{
    const std::string folder = ProgramFolder() + "/Temp";
    EnsureTempFolder(folder);
    return folder;
}

// Handles pending events first and only then sleeps. The sleep blocks the thread, so nothing is
// drawn during the pause itself. Without an application object only the sleep happens.
void TFerrunFrame::Pump(int pauseMs)
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

// ---------------------------------------------------------------------------------------------
// The file tree and the printer's directory.

QTreeWidgetItem* TFerrunFrame::RootItem(int position) const
{
    // Gives null for any position outside the top-level roots, so callers can test it before
    // adding children.
    if (position < 0 || position >= TreeView1->topLevelItemCount()) return nullptr;
    return TreeView1->topLevelItem(position);
}

// Texts of the children of one root, as printer code-page bytes; an unknown position gives an
// empty list.
std::vector<std::string> TFerrunFrame::ChildTexts(int position) const
{
    std::vector<std::string> texts;
    if (QTreeWidgetItem* root = RootItem(position))
        for (int i = 0; i < root->childCount(); ++i) texts.push_back(Latin1Bytes(root->child(i)->text(0)));
    return texts;
}

void TFerrunFrame::ClearTree()
{
    // Deletes the children of every root and keeps the roots themselves.
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) qDeleteAll(TreeView1->topLevelItem(i)->takeChildren());
}

// Switches only the main menu and the four file-management buttons; the whole page is handled by
// SetPageEnabled through BusyScope.
void TFerrunFrame::SetBusy(bool enable)
{
    if (MainForm) MainForm->EnableMainMenu(enable);
    for (QPushButton* b : {Btn_Del, Btn_DelAll, Btn_Refresh, Btn_FW}) b->setEnabled(enable);
}

// While an exchange or a run is under way the page's buttons and the main menu are disabled and
// the busy cursor shows; nested scopes (a run that re-reads the directory) share one.
class TFerrunFrame::BusyScope {
public:
    // Only the outermost scope disables the page and sets the wait cursor, and the cursor only
    // when a GUI application exists. For example, DeletePrinterObjects holds depth 1; the
    // ReadPrinterTree it calls raises the depth to 2 and changes nothing, and on return the depth
    // falls back to 1 with the page still disabled.
    explicit BusyScope(TFerrunFrame* page) : page_(page)
    {
        if (page->busyDepth_++ > 0) return;
        page->SetPageEnabled(false);
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            cursor_ = true;
        }
    }
    ~BusyScope()
    {
        // With the page destroyed, busyDepth_ can no longer be reached, so the main menu is
        // enabled directly and this scope's own cursor is restored.
        if (!page_) {
            // The page went while the exchange served the window.
            if (MainForm) MainForm->EnableMainMenu(true);
            if (cursor_) QApplication::restoreOverrideCursor();
            return;
        }
        // Inner scopes only lower the count; the outermost one enables the page again and restores
        // the cursor.
        if (--page_->busyDepth_ > 0) return;
        page_->SetPageEnabled(true);
        if (cursor_) QApplication::restoreOverrideCursor();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    bool PageGone() const { return page_.isNull(); }

private:
    // Becomes null when the page is destroyed, which is what PageGone reports after each call that
    // serves the window.
    QPointer<TFerrunFrame> page_;
    bool cursor_ = false;
};

void TFerrunFrame::Warn(const std::string& text)
{
    // Warnings are dropped while the link is shutting down, so closing the program shows no
    // dialogs.
    if (LinkShuttingDown()) return;
    dialogs::MessageBox(this, Latin1(text), QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Warning);
}

// The guard is taken before Reopen because connecting serves the window. A page destroyed
// meanwhile gets false with the port closed. A failed open closes the port and warns "<exchange> :
// the printer connection cannot be opened.".
bool TFerrunFrame::OpenPrinterFor(const std::string& exchange)
{
    const QPointer<TFerrunFrame> self(this);
    const bool opened = FerrunPrinter().Reopen() != 0;
    if (!self) {
        // The page went while the connect served the window.
        FerrunPrinter().ClosePort();
        return false;
    }
    if (opened) return true;
    FerrunPrinter().ClosePort();
    Warn(exchange + " : " + kCannotOpenText + ".");
    return false;
}

// Leaves the port open in every case; the caller closes it after deciding what comes next.
bool TFerrunFrame::SendCommandFor(const std::string& exchange, const std::string& text)
{
    const QPointer<TFerrunFrame> self(this);
    const bool sent = FerrunPrinter().SendCommand(text) != 0;
    if (!self) return false;
    if (sent) return true;
    Warn(exchange + " : " + kCannotSendText + ".");
    return false;
}

bool TFerrunFrame::ReadPrinterDirectory() { return ReadPrinterTree(true); }

// Open, send "~MDIR", wait for the listing, close, then rebuild the tree. Every step that serves
// the window is followed by a PageGone check that closes the port and returns false. With report
// false, failures are not shown but the tree is still cleared or rebuilt.
bool TFerrunFrame::ReadPrinterTree(bool report)
{
    BusyScope busy(this);
    auto warn = [&](const std::string& text) {
        if (report) Warn(text);
    };
    RalvoPrinter& printer = FerrunPrinter();
    const bool opened = printer.Reopen() != 0;
    if (busy.PageGone()) {
        printer.ClosePort();
        return false;
    }
    if (!opened) {
        printer.ClosePort();
        // On a failed open or send the tree is emptied, so no listing from an earlier read stays
        // on screen.
        ClearTree();
        warn(std::string(kDirectoryExchange) + " : " + kCannotOpenText + ".");
        return false;
    }
    const bool sent = printer.SendCommand("\r\n~MDIR\r\n") != 0;
    if (busy.PageGone()) {
        printer.ClosePort();
        return false;
    }
    if (!sent) {
        printer.ClosePort();
        ClearTree();
        warn(std::string(kDirectoryExchange) + " : " + kCannotSendText + ".");
        return false;
    }

    // The listing ends with its free-memory line, judged over the listing as it grows (an object
    // whose name holds "KB free" is no end, and the line may come in any number of pieces): the
    // read ends once that line has ended, when the printer falls silent, or at the link's bounds
    // for a reply (a free-memory line the silence ended counts as ended). It serves the window and
    // ends when the program closes.
    DirectoryListingWatch listing;
    std::string reply =
        printer.WaitWholeReply(DirectoryReplyTimeoutMs, [&listing](const std::string& piece) { return listing.Add(piece); });
    // Read straight after the wait, because it describes how this wait ended and decides both
    // completeness and the message.
    const WaitEnd end = printer.LastWaitEnd;
    if (busy.PageGone()) {
        printer.ClosePort();
        return false;
    }
    // The printer's silence ends the free-memory line, which then needs no line end of its own.
    const bool complete = listing.Add(std::string()) || (end == WaitEnd::Inactivity && listing.WholeAtSilence());
    // The port is closed before the tree is touched, so parsing never holds the connection.
    printer.ClosePort();

    // A listing that ended early keeps its whole lines only.
    const bool arrived = !reply.empty();
    if (complete) {
        while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.pop_back();
    } else {
        // A listing that ended early is cut after its last "\r\n": "A\r\nB\r\nC" becomes
        // "A\r\nB\r\n", and text with no "\r\n" becomes empty.
        const size_t lastEnd = reply.rfind("\r\n");
        reply.resize(lastEnd == std::string::npos ? 0 : lastEnd + 2);
    }
    ClearTree();
    for (const DirectoryNode& node : ParsePrinterDirectory(reply))
        new QTreeWidgetItem(RootItem(node.root), QStringList(Latin1(node.text)));
    // The first RootMemory roots are expanded, so the rebuilt listing is visible at once.
    for (int i = 0; i < RootMemory; ++i) RootItem(i)->setExpanded(true);
    if (complete) return true;
    // A cancelled wait returns false without any message.
    if (end == WaitEnd::Cancelled) return false;
    // The wording depends on how the wait ended. When part of the list is shown, a sentence saying
    // so is appended before the final full stop.
    std::string line = IsCutShort(end) ? CutShortLine(kDirectoryExchange, end)
                                       : IncompleteReplyLine(kDirectoryExchange, arrived);
    if (!reply.empty()) line += ".\nThe tree shows only the part of the list that came";
    warn(line + ".");
    return false;
}

// Walks the selection from its end and checks every item before anything is sent. The first
// refusal is shown and nothing at all is deleted. Root items are skipped, and each command that is
// not empty goes into one batch, each ending in "\r\n".
void TFerrunFrame::DeletePrinterObjects()
{
    std::string commands;
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        QTreeWidgetItem* node = *it;
        if (!node->parent()) continue;
        const std::string root = Latin1Bytes(node->parent()->text(0));
        const std::string text = Latin1Bytes(node->text(0));
        const std::string refusal = DeleteRefusal(root, text);
        if (!refusal.empty()) {
            Warn(refusal);
            return;
        }
        const std::string command = DeleteCommandFor(root, text);
        if (!command.empty()) commands += command + "\r\n";
    }
    // A batch that is blank after trimming means nothing to delete, so the printer is not opened.
    if (TrimAnsi(commands).empty()) return;
    BusyScope busy(this);
    if (!OpenPrinterFor(kDeleteExchange)) return;
    // The port is closed whether or not the send succeeded; the directory is read again only after
    // a successful send while the page still exists.
    const bool sent = !busy.PageGone() && SendCommandFor(kDeleteExchange, "\r\n" + commands + "\r\n");
    FerrunPrinter().ClosePort();
    if (busy.PageGone() || !sent) return;
    ReadPrinterDirectory();
}

void TFerrunFrame::Btn_DelClick()
{
    // The guard is taken first because the deletion serves the window and can destroy the page
    // before the buttons are enabled again.
    const QPointer<TFerrunFrame> self(this);
    SetBusy(false);
    if (RBtn_ByPrinter->isChecked()) DeletePrinterObjects();
    else DeleteDriveObject();
    if (self) SetBusy(true);
}

// In printer mode "~MDEL*" goes out in one exchange and the tree is read again; in USB mode the
// drive's folders are emptied once a drive is chosen.
void TFerrunFrame::Btn_DelAllClick()
{
    const QPointer<TFerrunFrame> self(this);
    SetBusy(false);
    if (RBtn_ByPrinter->isChecked()) {
        BusyScope busy(this);
        if (OpenPrinterFor(kDeleteAllExchange) && !busy.PageGone()) {
            const bool sent = SendCommandFor(kDeleteAllExchange, "\r\n~MDEL*\r\n");
            FerrunPrinter().ClosePort();
            if (sent && !busy.PageGone()) ReadPrinterDirectory();
        }
    } else if (RequireDrive()) {
        EmptyDriveFolders();
    }
    if (self) SetBusy(true);
}

// Reads the tree from whichever source the radio buttons select, with the four file buttons
// disabled meanwhile.
void TFerrunFrame::Btn_RefreshClick()
{
    const QPointer<TFerrunFrame> self(this);
    SetBusy(false);
    if (RBtn_ByPrinter->isChecked()) ReadPrinterDirectory();
    else ReadDriveDirectory();
    if (self) SetBusy(true);
}

// Only sends the page behind its sibling widgets; nothing is closed or freed.
void TFerrunFrame::Btn_ExitClick() { lower(); }

// ---------------------------------------------------------------------------------------------
// The download list and its grid.

void TFerrunFrame::ResetDownloadGrid()
{
    // Five columns (row number, Type, Object Name, Original File, Size) and one row of empty
    // cells, with fixed starting widths.
    Grid_Download->clear();
    Grid_Download->setColumnCount(5);
    Grid_Download->setRowCount(1);
    Grid_Download->setHorizontalHeaderLabels({QString(), QStringLiteral("Type"), QStringLiteral("Object Name"),
                                              QStringLiteral("Original File"), QStringLiteral("Size")});
    for (int c = 0; c < 5; ++c) Grid_Download->setItem(0, c, new QTableWidgetItem(QString()));
    const int widths[5] = {40, 80, 200, 200, 80};
    for (int c = 0; c < 5; ++c) Grid_Download->setColumnWidth(c, widths[c]);
}

void TFerrunFrame::RefreshDownloadGrid()
{
    // An empty list falls back to the single blank row, so the grid never has zero rows.
    if (DownloadList.Empty()) {
        ResetDownloadGrid();
        return;
    }
    // Each call to Pump(50) handles events and then blocks for 50 ms, once after resizing and once
    // after filling.
    Grid_Download->setRowCount(static_cast<int>(DownloadList.Count()));
    Pump(50);
    for (size_t i = 0; i < DownloadList.Count(); ++i) {
        // Rows are numbered from 1, while row i holds entry i. The path column is decoded locally
        // and left-aligned; all other columns are centred.
        const QString texts[5] = {QString::number(i + 1), Latin1(DownloadList.DownloadTypes[i]),
                                  Latin1(DownloadList.DownloadNames[i]), Local(DownloadList.DownloadPaths[i]),
                                  QString::number(DownloadList.DownloadSizes[i])};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(c == 3 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignCenter));
            Grid_Download->setItem(static_cast<int>(i), c, item);
        }
    }
    Pump(50);
}

void TFerrunFrame::RemoveListEntry(long long index) { DownloadList.Remove(index); }

// Any status other than Ok gives -1. Only an UnknownSize status fills unknownSize, so
// AcceptFileSize can show that reason instead of "Cannot read". A size past INT64_MAX is clamped
// to it.
int64_t TFerrunFrame::FileSizeOf(const std::string& path, std::string* unknownSize)
{
    unsigned long long size = 0;
    std::string error;
    const platform::FileReadStatus status = platform::RegularFileSize(path, size, &error);
    if (status == platform::FileReadStatus::UnknownSize && unknownSize) *unknownSize = error;
    if (status != platform::FileReadStatus::Ok) return -1;
    return size > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
}

std::string TFerrunFrame::ObjectNameOf(const std::string& path)
{
    // Converted once to the printer's code page; a character it lacks becomes "?", which no
    // object name may hold.
    return Latin1Bytes(QFileInfo(Local(path)).completeBaseName());
}

bool TFerrunFrame::AcceptObjectName(const std::string& name, const std::string& type)
{
    const std::string problem = ObjectNameProblem(name, type);
    if (problem.empty()) return true;
    dialogs::MessageBox(this, Latin1(problem), QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Warning);
    return false;
}

// Runs before ObjectNameOf converts the name, so a name that would gain a "?" is refused with its
// own message. "Größe" passes (ö is U+00F6, ß U+00DF), while any character above U+00FF stops the
// entry.
bool TFerrunFrame::AcceptCodePage(const std::string& path)
{
    const QString base = QFileInfo(Local(path)).completeBaseName();
    for (const QChar c : base) {
        if (c.unicode() <= 0xFF) continue;
        dialogs::MessageBox(this,
                            QStringLiteral("The object name \"%1\" holds a character the printer's code page lacks.").arg(base),
                            QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Warning);
        return false;
    }
    return true;
}

// Checked in order: unreadable (the given reason or "Cannot read"), larger than
// kMaxDownloadFileSize, then the text-object bounds. A 0-byte text file, for example, gets "A text
// object must hold 1 to N bytes; <path> holds 0.".
bool TFerrunFrame::AcceptFileSize(const std::string& path, int64_t size, const std::string& type, const std::string& why)
{
    std::string problem;
    if (size < 0) problem = why.empty() ? "Cannot read " + path + "." : why;
    else if (size > kMaxDownloadFileSize) problem = "The file " + path + " is larger than 2 GB.";
    else if (type == downloadtype::Txt && (size < 1 || size > kMaxTextObjectSize))
        problem = "A text object must hold 1 to " + std::to_string(kMaxTextObjectSize) + " bytes; " + path + " holds " +
                  std::to_string(size) + ".";
    if (problem.empty()) return true;
    dialogs::MessageBox(this, Local(problem), QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Warning);
    return false;
}

// Clears the previous choice so the dialog starts empty. The checks then run in order size, code
// page, object name, and the first refusal ends the add with nothing appended. Plain entries carry
// an empty extra value.
void TFerrunFrame::AddFileEntry(const char* type, const QString& filter)
{
    mOpenDialog.FileName.clear();
    mOpenDialog.Filter = filter;
    if (!mOpenDialog.Execute(this)) return;
    const std::string path = Local8(mOpenDialog.FileName);
    std::string why;
    const int64_t size = FileSizeOf(path, &why);
    if (!AcceptFileSize(path, size, type, why)) return;
    if (!AcceptCodePage(path)) return;
    const std::string name = ObjectNameOf(path);
    if (!AcceptObjectName(name, type)) return;
    DownloadList.Append(type, name, path, size, std::string());
    RefreshDownloadGrid();
}

void TFerrunFrame::BitBtn_ImgClick() { AddFileEntry(downloadtype::Img, QStringLiteral("bmp (*.bmp)|*.bmp")); }

// Command files are queued as label-type entries.
void TFerrunFrame::BitBtn_CmdClick() { AddFileEntry(downloadtype::Lbl, QStringLiteral("Cmd File (*.cmd)|*.cmd")); }

void TFerrunFrame::BitBtn_AnyClick() { AddFileEntry(downloadtype::Any, QStringLiteral("*.* (*.*)|*.*")); }

void TFerrunFrame::BitBtn_TxtClick()
{
    AddFileEntry(downloadtype::Txt, QStringLiteral("Text File (*.txt)|*.txt|*.* (*.*)|*.*"));
}

// Same checks as AddFileEntry, with two steps in between: the large-file warning comes after the
// size check but before the code-page check, and a CSV file also needs a delimiter.
void TFerrunFrame::BitBtn_DBFClick()
{
    mOpenDialog.FileName.clear();
    mOpenDialog.Filter = QStringLiteral("CSV File (*.csv)|*.csv|DBF File (*.dbf)|*.dbf");
    if (!mOpenDialog.Execute(this)) return;
    const std::string path = Local8(mOpenDialog.FileName);
    std::string why;
    const int64_t size = FileSizeOf(path, &why);
    if (!AcceptFileSize(path, size, downloadtype::Dbf, why)) return;
    if (size > kLargeDatabaseFile) {
        // The font-name dialog is reused as a plain confirmation: every control is hidden except
        // OK, Cancel and the label, which moves to where the font list would be.
        TfrmInputTTFontName warning(this);
        warning.setWindowTitle(QStringLiteral("Warning"));
        warning.HideAllControls();
        warning.BitBtn_OK->show();
        warning.BitBtn_Cancel->show();
        warning.lbLabel->show();
        warning.lbLabel->move(warning.Cbo_FontNameList->pos());
        warning.lbLabel->setText(QStringLiteral("The File Size > 1M bytes!!"));
        warning.lbLabel->adjustSize();
        if (dialogs::Exec(&warning) != QDialog::Accepted) return;
    }
    // The extension is matched in upper case, so "data.csv" and "DATA.Csv" are both CSV and
    // anything else is DBF.
    const bool csv = UpperAnsi(path).size() >= 4 && UpperAnsi(path).compare(path.size() - 4, 4, ".CSV") == 0;
    const std::string type = csv ? downloadtype::Csv : downloadtype::Dbf;
    if (!AcceptCodePage(path)) return;
    const std::string name = ObjectNameOf(path);
    if (!AcceptObjectName(name, type)) return;
    std::string delimiter;
    // Only CSV asks for a delimiter, which becomes the entry's extra value; cancelling that dialog
    // drops the entry.
    if (csv) {
        TSelectDelimiterForm form(this);
        if (dialogs::Exec(&form) != QDialog::Accepted) return;
        delimiter = form.Delimiter();
    }
    DownloadList.Append(type, name, path, size, delimiter);
    RefreshDownloadGrid();
}

void TFerrunFrame::Btn_DelObjectClick()
{
    // Ignored during a run, so the list cannot change under the run's snapshot.
    if (busyDepth_ > 0) return;
    // Row 0 is entry 0, and the check after it also rejects the blank row shown for an empty list.
    const int row = Grid_Download->currentRow();  // the grid's rows hold the entries from 0
    if (row < 0 || static_cast<size_t>(row) >= DownloadList.Count()) return;
    DownloadList.Remove(row);
    RefreshDownloadGrid();
}

void TFerrunFrame::Btn_ClearAllClick()
{
    // Ignored during a run for the same reason as Btn_DelObjectClick.
    if (busyDepth_ > 0) return;
    DownloadList.Clear();
    ResetDownloadGrid();
}

// ---------------------------------------------------------------------------------------------
// The download run.

void TFerrunFrame::SetPageEnabled(bool enable)
{
    // Disabling turns everything off. Enabling turns on the common controls, BitBtn_Any only in
    // printer mode and the drive controls only in USB mode, the same split ApplyAccessMode makes.
    if (MainForm) MainForm->EnableMainMenu(enable);
    for (QWidget* w : std::initializer_list<QWidget*>{
             RBtn_ByPrinter, RBtn_ByUSB, Btn_Del, Btn_DelAll, Btn_Refresh, Btn_FW, BitBtn_Img, BitBtn_Font, BitBtn_Cmd,
             BitBtn_DBF, BitBtn_Txt, Btn_Download, Btn_DelObject, Btn_ClearAll, Btn_Exit})
        w->setEnabled(enable);
    const bool usb = RBtn_ByUSB->isChecked();
    BitBtn_Any->setEnabled(enable && !usb);
    for (QWidget* w : std::initializer_list<QWidget*>{DriveCbo, Btn_DiskRefresh, Btn_EnableAutoFileCopy,
                                                      Btn_DisableAutoFileCopy})
        w->setEnabled(enable && usb);
}

// Opens its own connection and always closes it before returning. The whole-kilobyte part goes in
// 1024-byte pieces and the rest byte by byte: 2500 bytes go as two 1024-byte pieces, then 452
// single bytes. The first send that returns 0 stops the loop. An empty array sends nothing, and
// only ConfirmDelivery decides the result.
bool TFerrunFrame::SendBytesRaw(const QByteArray& bytes, std::string* reason)
{
    RalvoPrinter& printer = FerrunPrinter();
    std::string why;
    if (!printer.Reopen()) {
        why = "The printer connection cannot be opened.";
    } else {
        const qsizetype n = bytes.size();
        const qsizetype full = n - n % 1024;
        qsizetype sent = 0;
        // The file goes out as a stream; its delivery is confirmed once, after its last byte.
        while (sent < n) {
            const long piece = sent < full ? 1024 : 1;
            if (printer.SendStream(bytes.constData() + sent, piece) == 0) break;
            sent += piece;
        }
        if (sent < n || !printer.ConfirmDelivery()) {
            // The bytes the printer confirmed.
            why = "Sending to the printer failed after " + std::to_string(printer.DeliveredBytes()) + " bytes.";
        }
    }
    printer.ClosePort();
    if (why.empty()) return true;
    // reason may be null here, unlike in AnnounceAndSend.
    if (reason) *reason = why;
    return false;
}

bool TFerrunFrame::SendFileRaw(const std::string& path, std::string* reason, bool prepared)
{
    std::string why;
    // The file is read whole before the port is opened, so a file that cannot be read never opens
    // a connection.
    const std::shared_ptr<const QByteArray> data = ReadWholeFile(path, &why, prepared);
    if (!data) {
        if (reason) *reason = why;
        return false;
    }
    return SendBytesRaw(*data, reason);
}

// Commands go first through SendCommand, then the raw pieces through SendBuffer, and the first
// failure skips the rest. The port is closed before SendBytesRaw opens it again for the data.
// reason is written without a null check, so callers must pass one.
bool TFerrunFrame::AnnounceAndSend(const std::vector<std::string>& commands, const std::vector<std::string>& rawPieces,
                                   const QByteArray& data, std::string* reason)
{
    RalvoPrinter& printer = FerrunPrinter();
    bool ok = printer.Reopen() != 0;
    if (!ok) *reason = "The printer connection cannot be opened.";
    for (size_t i = 0; ok && i < commands.size(); ++i) {
        if (printer.SendCommand(commands[i]) == 0) {
            ok = false;
            *reason = "Sending the command to the printer failed.";
        }
    }
    for (size_t i = 0; ok && i < rawPieces.size(); ++i) {
        const std::string& piece = rawPieces[i];
        if (printer.SendBuffer(piece.data(), static_cast<long>(piece.size())) == 0) {
            ok = false;
            *reason = "Sending the command to the printer failed.";
        }
    }
    printer.ClosePort();
    if (!ok) return false;
    return SendBytesRaw(data, reason);
}

bool TFerrunFrame::RunEntryToPrinter(const TDownloadEntry& entry, std::string* reason)
{
    const std::string& type = entry.Type;
    // Any-file entries go out unchanged, with no announcement.
    if (type == downloadtype::Any) return SendFileRaw(entry.Path, reason);
    // Font entries send the file the page prepared in its "Temp" folder.
    if (type == downloadtype::Fnt || type == downloadtype::Asian || type == downloadtype::Ttf ||
        type == downloadtype::TtfTable)
        return SendFileRaw(entry.Path, reason, true);

    const bool announced = type == downloadtype::Lbl || type == downloadtype::Txt || type == downloadtype::Dbf ||
                           type == downloadtype::Csv || type == downloadtype::Img;
    if (!announced) {
        *reason = "The entry type " + type + " is unknown.";
        return false;
    }
    // The name is checked again at send time, because the run works on a copy of entries added
    // earlier.
    const std::string problem = ObjectNameProblem(entry.Name, type);
    if (!problem.empty()) {
        *reason = problem;
        return false;
    }
    std::shared_ptr<const QByteArray> data;
    // A picture is converted to a monochrome BMP, and the converted bytes are both written to
    // "<Temp>/999.bmp" and sent. An empty conversion result counts as failure, with the
    // converter's reason.
    if (type == downloadtype::Img) {
        std::string folder;
        try {
            folder = TempFolder();
        } catch (const std::exception& e) {
            *reason = e.what();
            return false;
        }
        QString why;
        auto bmp = std::make_shared<const QByteArray>(MonoBmpFromFile(Local(entry.Path), &why));
        if (bmp->isEmpty()) {
            *reason = Local8(why);
            return false;
        }
        if (!WriteWholeFile(folder + "/999.bmp", std::string(bmp->constData(), static_cast<size_t>(bmp->size())), reason))
            return false;
        data = std::move(bmp);
    } else if (!(data = ReadWholeFile(entry.Path, reason))) {
        return false;
    }
    // The text size is checked again on the bytes just read, since the file may have changed since
    // it was added.
    if (type == downloadtype::Txt && (data->size() < 1 || data->size() > kMaxTextObjectSize)) {
        *reason = "A text object must hold 1 to " + std::to_string(kMaxTextObjectSize) + " bytes; the file holds " +
                  std::to_string(data->size()) + ".";
        return false;
    }
    const Announcement a = AnnouncementFor(type, entry.Name, data->size(), entry.Extra);
    return AnnounceAndSend(a.commands, a.rawPieces, *data, reason);
}

bool TFerrunFrame::RunEntryToDrive(const TDownloadEntry& entry, const std::string& base, std::string* reason)
{
    const std::string& type = entry.Type;
    // Rejects names that would leave or miss the target folder: empty, holding "/", "." or "..".
    if (entry.Name.empty() || entry.Name.find('/') != std::string::npos || entry.Name == "." || entry.Name == "..") {
        *reason = "The object name \"" + entry.Name + "\" cannot be a file name.";
        return false;
    }
    const DriveTarget target = DriveTargetOf(type, entry.Name);
    // An empty subfolder from DriveTargetOf means the type has no place on the drive.
    if (target.sub.empty()) {
        *reason = "The entry type " + type + " is unknown.";
        return false;
    }
    std::unique_ptr<clsUDisk> writer;
    // The final else covers every other type with a target, the TrueType font and table entries
    // among them.
    if (type == downloadtype::Lbl) writer = std::make_unique<clsUDiskLabel>(entry.Path, entry.Name);
    else if (type == downloadtype::Txt) writer = std::make_unique<clsUDiskTxt>(entry.Path, entry.Name);
    else if (type == downloadtype::Img) writer = std::make_unique<clsUDiskBmp>(entry.Path, entry.Name);
    else if (type == downloadtype::Dbf || type == downloadtype::Csv) writer = std::make_unique<clsUDiskDBF>(entry.Path, entry.Name);
    else if (type == downloadtype::Fnt) writer = std::make_unique<clsUDiskSoftFont>(entry.Path, entry.Name);
    else if (type == downloadtype::Asian) writer = std::make_unique<clsUDiskAsiaFont>(entry.Path, entry.Name);
    else writer = std::make_unique<clsUDiskTTF>(entry.Path, entry.Name);
    // A large table or database is written piece by piece with the window served in between;
    // closing the program stops it.
    writer->ServeWhileWriting = [] {
        // The writer calls this between pieces; it returns false to stop once the link is shutting
        // down.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        return !LinkShuttingDown();
    };
    // CSV entries are written as tables using their stored delimiter; every other type is saved as
    // an object file.
    const bool ok = type == downloadtype::Csv ? writer->SaveTableIn(base, target.sub, target.file, entry.Extra)
                                              : writer->SaveObjectIn(base, target.sub, target.file);
    if (!ok)
        *reason = writer->ErrorText().empty() ? "Cannot write " + base + "/" + target.sub + "/" + target.file + "."
                                              : writer->ErrorText();
    return ok;
}

void TFerrunFrame::Btn_DownloadClick()
{
    // A run is refused while another exchange is under way or the list is empty.
    if (busyDepth_ > 0 || DownloadList.Empty()) return;
    const bool usb = !RBtn_ByPrinter->isChecked();
    std::string base;
    if (usb) {
        // In USB mode the folder layout is made before anything is written; failing that, the run
        // never starts.
        if (!RequireDrive()) return;
        base = DriveBase();
        std::string why;
        if (!CreateLabelDirFolders(&why)) {
            ShowError(this, "Cannot lay out the folders of " + base + ":\n" + why);
            return;
        }
    }
    // Sends serve the window during the run: work on a copy of the list, with the page's buttons
    // disabled.
    const std::vector<TDownloadEntry> entries = SnapshotOf(DownloadList);
    size_t sent = 0;
    std::string reason;
    {
        BusyScope busy(this);
        for (const TDownloadEntry& entry : entries) {
            // In USB mode, any-file entries still go to the printer, since the drive has no place
            // for them.
            const bool ok = usb && entry.Type != downloadtype::Any ? RunEntryToDrive(entry, base, &reason)
                                                                   : RunEntryToPrinter(entry, &reason);
            // The page may be destroyed while a send serves the window; nothing after this point
            // may touch it then.
            if (busy.PageGone()) return;
            if (!ok) break;
            ++sent;
        }
        // After a failed run the tree is read again quietly: the failure is what the page reports.
        const bool complete = sent == entries.size();
        // The tree is read again in every case, but reports its own problems only after a complete
        // run.
        if (usb) ReadDriveTree(complete);
        else ReadPrinterTree(complete);
        if (busy.PageGone()) return;
    }

    if (sent == entries.size()) {
        dialogs::ShowMessage(QStringLiteral("Download Complete!!"));
        DownloadList.Clear();
        ResetDownloadGrid();
        return;
    }
    // The entries that went out leave the list; the failed one and the rest stay.
    for (size_t k = 0; k < sent; ++k) {
        if (DownloadList.Empty() || DownloadList.DownloadPaths[0] != entries[k].Path ||
            DownloadList.DownloadNames[0] != entries[k].Name)
            break;
        DownloadList.Remove(0);
    }
    RefreshDownloadGrid();
    // sent is below entries.size() here, so this is the entry that failed.
    const TDownloadEntry& failed = entries[sent];
    if (LinkShuttingDown()) return;
    ShowError(this, "Download of " + failed.Type + " \"" + failed.Name + "\" (" + failed.Path + ") failed: " + reason +
                        "\nIt and the entries after it stay in the download list.");
}

void TFerrunFrame::Btn_FWClick()
{
    // The firmware dialog starts in the program folder and accepts .bin files or any file.
    if (busyDepth_ > 0) return;
    mOpenDialog.Filter = QStringLiteral("*.bin (binary file)|*.bin|*.* |*.*");
    mOpenDialog.InitialDir = Local(ProgramFolder());
    mOpenDialog.FileName.clear();
    if (!mOpenDialog.Execute(this)) return;
    const std::string path = Local8(mOpenDialog.FileName);
    // The image is read once, now, and that copy is shared with the thread that sends it.
    std::string reason;
    std::shared_ptr<const QByteArray> image = ReadImageFile(path, &reason);
    if (!image) {
        ShowError(this, reason);
        return;
    }
    // An empty image is refused before the connection and the thread are set up.
    if (image->isEmpty()) {
        ShowError(this, "The file " + path + " is empty: there is no firmware to send.");
        return;
    }
    const strConnPara connection = MakeConnPara(std::string(), std::string(), 0);
    bool failed = true;
    bool stopped = false;
    {
        BusyScope busy(this);
        // The thread owns a shared handle to the image read above; the copy in memory is not read
        // again from disk.
        auto thread = std::make_unique<ThreadUpdateFW>(false, image, connection, 0);
        // Wait serving the window, so that the stalled-write question can be asked.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(FirmwarePollMs);
        // The loop ends when the thread reports Done. If it is already done, exec is skipped.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (thread->Done) loop.quit();
        });
        poll.start();
        if (!thread->Done) loop.exec();
        poll.stop();
        // Interruption is requested and the thread joined before its results are read, so Sent and
        // Total are final.
        thread->requestInterruption();
        thread->wait();
        failed = thread->Failed();
        // Counts as stopped when the thread says so or when fewer bytes went out than the image
        // holds.
        stopped = thread->Stopped() || thread->Sent.load() != thread->Total.load();
        if (busy.PageGone()) return;
    }
    if (LinkShuttingDown()) return;
    if (failed) ShowError(this, "Download F/W failed: the printer did not take " + path + ".");
    else if (stopped) ShowError(this, "Download F/W of " + path + " was stopped before its end.");
    else dialogs::ShowMessage(QStringLiteral("Download F/W is Complete."));
}

// ---------------------------------------------------------------------------------------------
// USB-disk mode.

bool TFerrunFrame::UsbMode() const { return RBtn_ByUSB->isChecked(); }

std::string TFerrunFrame::DriveRoot() const
{
    // No selected drive gives an empty root; otherwise the item's data, the mount root stored by
    // FillDriveList.
    if (DriveCbo->currentIndex() < 0) return std::string();
    return Local8(DriveCbo->currentData().toString());
}

std::string TFerrunFrame::DriveBase() const { return LabelDirOf(DriveRoot()); }

bool TFerrunFrame::RequireDrive()
{
    // An empty base is taken to mean no drive is chosen.
    if (!DriveBase().empty()) return true;
    dialogs::MessageBox(this, QStringLiteral("Please choose the USB flash drive first."), QStringLiteral("Ferrun"),
                        dialogs::Ok, dialogs::Icon::Warning);
    return false;
}

void TFerrunFrame::FillDriveList(const std::string& keepRoot)
{
    // Signals are blocked so that clearing and refilling never trigger DriveCboChange. The
    // previous root stays selected if it is still mounted; otherwise nothing is selected (index
    // -1).
    const QSignalBlocker block(DriveCbo);
    DriveCbo->clear();
    int keep = -1;
    for (const DriveEntry& drive : ListDrives()) {
        if (!keepRoot.empty() && drive.root == keepRoot) keep = DriveCbo->count();
        DriveCbo->addItem(Local(drive.label), Local(drive.root));
    }
    DriveCbo->setCurrentIndex(keep);
}

void TFerrunFrame::ApplyAccessMode()
{
    // Printer mode disables the drive controls and enables BitBtn_Any; USB mode does the opposite.
    // Either mode then reads its tree with warnings shown.
    if (RBtn_ByPrinter->isChecked()) {
        Lbl_AutoFileCopyText->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{Btn_EnableAutoFileCopy, Btn_DisableAutoFileCopy, DriveCbo,
                                                          Btn_DiskRefresh})
            w->setEnabled(false);
        BitBtn_Any->setEnabled(true);
        ReadPrinterDirectory();
    } else {
        Lbl_AutoFileCopyText->show();
        for (QWidget* w : std::initializer_list<QWidget*>{Btn_EnableAutoFileCopy, Btn_DisableAutoFileCopy, DriveCbo,
                                                          Btn_DiskRefresh})
            w->setEnabled(true);
        BitBtn_Any->setEnabled(false);
        ReadDriveDirectory();
    }
}

void TFerrunFrame::RBtn_ByPrinterClick() { ApplyAccessMode(); }

void TFerrunFrame::RBtn_ByUSBClick() { ApplyAccessMode(); }

void TFerrunFrame::ReadDriveDirectory() { ReadDriveTree(true); }

void TFerrunFrame::ReadDriveTree(bool report)
{
    // The tree and the auto-copy label are reset first, so a drive that cannot be used shows an
    // empty tree and "Disable" in black.
    ClearTree();
    Lbl_AutoFileCopyText->setText(QStringLiteral("Disable"));
    Lbl_AutoFileCopyText->setStyleSheet(QStringLiteral("color: black;"));
    const std::string base = DriveBase();
    std::string why;
    if (!LabelDirUsable(base, &why)) {
        if (report && !why.empty()) Warn(why);
        return;
    }
    std::vector<std::string> problems;
    // Every root is read even after one fails; the problems are joined into one warning.
    for (int root = 0; root < RootMemory; ++root) {
        why.clear();
        ReadDriveFolder(root, DriveSubFolderOf(root), &why);
        if (!why.empty()) problems.push_back(why);
    }
    // Only a regular file at the auto-copy place turns the label to a red "Enable".
    if (DriveFileIsRegular(base, kAutoFileCopySub, kAutoFileCopyName)) {
        Lbl_AutoFileCopyText->setText(QStringLiteral("Enable"));
        Lbl_AutoFileCopyText->setStyleSheet(QStringLiteral("color: red;"));
    }
    if (report && !problems.empty()) Warn(JoinLines(problems));
}

void TFerrunFrame::ReadDriveFolder(int position, const std::string& subFolder) { ReadDriveFolder(position, subFolder, nullptr); }

void TFerrunFrame::ReadDriveFolder(int position, const std::string& subFolder, std::string* problem)
{
    const std::string base = DriveBase();
    QTreeWidgetItem* root = RootItem(position);
    // Nothing is listed without a drive or for a root that does not exist.
    if (!root || base.empty()) return;
    for (const std::string& name : DriveFolderNames(base, subFolder, problem))
        new QTreeWidgetItem(root, QStringList(Local(name)));
}

void TFerrunFrame::DeleteDriveObject()
{
    if (!RequireDrive()) return;
    const std::string base = DriveBase();
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    // Only one item is handled: the first item with a parent counting from the end of the
    // selection, after which the loop breaks. Its file name is the shown name plus its root's
    // extension.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        QTreeWidgetItem* node = *it;
        if (!node->parent()) continue;
        const int root = RootPositionOf(Latin1Bytes(node->parent()->text(0)));
        const std::string name = Local8(node->text(0));
        if (root >= 0 && root < RootMemory && !name.empty()) {
            std::string why;
            if (!DeleteDriveFile(base, DriveSubFolderOf(root), name + DriveExtensionOf(root), false, &why)) Warn(why);
        }
        break;
    }
    // Read quietly, so only a failed delete is reported.
    ReadDriveTree(false);
}

void TFerrunFrame::EmptyDriveFolders()
{
    const std::string base = DriveBase();
    std::string why;
    // An unusable base is reported when it gives a reason, and the tree is still refreshed.
    if (!LabelDirUsable(base, &why)) {
        if (!why.empty()) Warn(why);
        ReadDriveTree(false);
        return;
    }
    std::vector<std::string> problems;
    // Folders are emptied in kLabelDirEmptyOrder. Each one adds what it could not remove to
    // problems, shown together after the tree is read again.
    for (const char* sub : kLabelDirEmptyOrder) EmptyDriveFolder(base, sub, &problems);
    ReadDriveTree(false);
    if (!problems.empty()) Warn("Delete All left these in place:\n" + JoinLines(problems));
}

bool TFerrunFrame::CreateLabelDirFolders() { return CreateLabelDirFolders(nullptr); }

bool TFerrunFrame::CreateLabelDirFolders(std::string* reason)
{
    const std::string base = DriveBase();
    // Without a chosen drive this fails with no reason set.
    if (base.empty()) return false;
    return CreateLabelDirTree(base, reason);
}

void TFerrunFrame::DriveCboChange()
{
    if (DriveCbo->isEnabled()) ReadDriveDirectory();
}

void TFerrunFrame::Btn_DiskRefreshClick()
{
    // Keeps the current drive selected if it is still mounted. The fill blocks signals, so the
    // tree is not read again here.
    FillDriveList(DriveRoot());
    DriveCbo->setEnabled(true);
}

void TFerrunFrame::Btn_EnableAutoFileCopyClick()
{
    if (!RequireDrive()) return;
    const std::string base = DriveBase();
    std::string why;
    // The folder layout is made first, so the auto-copy file's folder exists before it is written.
    if (!CreateLabelDirFolders(&why)) {
        ShowError(this, "Cannot lay out the folders of " + base + ":\n" + why);
        ReadDriveTree(false);
        return;
    }
    // The file is replaced whole; a link or anything but a file in its place is refused.
    if (!WriteDriveFile(base, kAutoFileCopySub, kAutoFileCopyName, UDiskAutoFileCopyBytes(), &why)) ShowError(this, why);
    ReadDriveTree(false);
}

void TFerrunFrame::Btn_DisableAutoFileCopyClick()
{
    if (!RequireDrive()) return;
    const std::string base = DriveBase();
    std::string why;
    if (!CreateLabelDirFolders(&why)) {
        ShowError(this, "Cannot lay out the folders of " + base + ":\n" + why);
        ReadDriveTree(false);
        return;
    }
    // When there is nothing to delete, the method returns without reading the tree again.
    if (!DriveEntryExists(base, kAutoFileCopySub, kAutoFileCopyName)) return;
    if (!DeleteDriveFile(base, kAutoFileCopySub, kAutoFileCopyName, true, &why)) ShowError(this, why);
    ReadDriveTree(false);
}
