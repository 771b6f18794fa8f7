// The download page: the printer's file directory (read with "~MDIR", deletion), the download
// list and its run to the printer or to a USB flash drive's "LABELDIR" tree, the firmware button,
// and the USB-disk mode with its auto-copy file. The main window builds it hidden.
#pragma once

#include "link/RalvoPrinter.h"
#include "pages/download/DownloadList.h"
#include "services/Cfunc.h"
#include "services/Clanguage.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QFontDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The page's printer object, text helpers and download list, shared by every instance of the page.
RalvoPrinter& FerrunPrinter();
cFunc& FerrunFunc();

// A mounted volume offered in the drive list.
struct DriveEntry {
    std::string label;  // what the list shows
    std::string root;   // its root folder, local 8-bit, without a trailing "/"
};
using DriveListSource = std::function<std::vector<DriveEntry>()>;
// The mounted volumes now (QStorageInfo), or what a test installed in their place.
std::vector<DriveEntry> ListDrives();
// Replaces the source of the drive list; an empty function restores the mounted volumes.
void SetDriveListSource(DriveListSource source);

// The page's open dialog: the settings stay between its uses, as the handlers share it.
struct TOpenDialogSettings {
    QString Filter;      // "description|pattern|description|pattern" as the page sets it
    QString InitialDir;  // folder the dialog starts in; empty: the last one used
    QString FileName;    // the chosen file (full path) after Execute
    // Runs the dialog; false when it was cancelled.
    bool Execute(QWidget* parent);
};
// A filter of the "description|pattern|..." form in the form Qt's file dialogs take.
QString QtFilterOf(const QString& filter);

class TFerrunFrame : public QWidget {
public:
    // programFolder: the folder of the "Temp" folder and of the firmware dialog; empty means the
    // folder of the program's executable.
    explicit TFerrunFrame(QWidget* owner = nullptr, const std::string& programFolder = std::string());
    ~TFerrunFrame() override;

    // Controls: access mode.
    QGroupBox* Grp_FileAccessSetup = nullptr;
    QRadioButton* RBtn_ByPrinter = nullptr;
    QRadioButton* RBtn_ByUSB = nullptr;
    QLabel* Lbl_UsbPath = nullptr;
    QComboBox* DriveCbo = nullptr;
    QPushButton* Btn_DiskRefresh = nullptr;
    QGroupBox* Grp_AutoFileCopy = nullptr;
    QLabel* Lbl_AutoFileCopyText = nullptr;
    QPushButton* Btn_EnableAutoFileCopy = nullptr;
    QPushButton* Btn_DisableAutoFileCopy = nullptr;
    // Tabs.
    QTabWidget* PageCtrl_Main = nullptr;
    QWidget* Tab_FileManage = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* Btn_Del = nullptr;
    QPushButton* Btn_DelAll = nullptr;
    QPushButton* Btn_Refresh = nullptr;
    QPushButton* Btn_FW = nullptr;
    QWidget* Tab_Download = nullptr;
    QToolButton* BitBtn_Img = nullptr;
    QToolButton* BitBtn_Font = nullptr;
    QToolButton* BitBtn_Cmd = nullptr;
    QToolButton* BitBtn_DBF = nullptr;
    QToolButton* BitBtn_Any = nullptr;
    QToolButton* BitBtn_Txt = nullptr;
    QTableWidget* Grid_Download = nullptr;
    QPushButton* Btn_Download = nullptr;
    QPushButton* Btn_DelObject = nullptr;
    QPushButton* Btn_ClearAll = nullptr;
    QPushButton* Btn_Combine = nullptr;
    QPushButton* Btn_Exit = nullptr;
    QLabel* ImgMorvaneLogo = nullptr;
    // Dialogs.
    TOpenDialogSettings mOpenDialog;
    QFontDialog* mFontDialog = nullptr;

    // The page's texts of the language groups; nothing fills them, so every text is empty and
    // the dialogs keep their designed captions.
    TxtFerrun FerrunTexts;
    TxtCommonInfo CommonTexts;

    // Tree roots by position.
    enum Root { RootLabel, RootGraphic, RootSoftFont, RootAsianFont, RootTrueType, RootTtfTable, RootDbf, RootText,
                RootMemory, RootCount };
    QTreeWidgetItem* RootItem(int position) const;
    // The children's texts of a root, in tree order.
    std::vector<std::string> ChildTexts(int position) const;

    // File management.
    void SetBusy(bool enable);
    // Reads the printer's directory into the tree; false (after a message saying why) when the
    // printer could not be reached or its listing ended early, the tree then showing what came.
    bool ReadPrinterDirectory();
    void DeletePrinterObjects();
    void Btn_DelClick();
    void Btn_DelAllClick();
    void Btn_RefreshClick();
    void Btn_ExitClick();

    // Download list and grid.
    void ResetDownloadGrid();
    void RefreshDownloadGrid();
    void RemoveListEntry(long long index);
    // The file's size; -1 when it cannot be read. A file whose size the system does not know (a
    // /proc file) gives -1 too, and unknownSize then says so.
    static int64_t FileSizeOf(const std::string& path, std::string* unknownSize = nullptr);
    static std::string ObjectNameOf(const std::string& path);
    void BitBtn_ImgClick();
    void BitBtn_CmdClick();
    void BitBtn_DBFClick();
    void BitBtn_AnyClick();
    void BitBtn_TxtClick();
    void Btn_DelObjectClick();
    void Btn_ClearAllClick();
    void Btn_DownloadClick();
    void Btn_FWClick();
    // Sends the bytes as the raw sending does: 1024-byte buffers, then the rest byte by byte, on
    // a reopened connection that is closed again. False when the connection or a write failed.
    bool SendBytesRaw(const QByteArray& bytes, std::string* reason = nullptr);
    // prepared: a file the page prepared in its "Temp" folder, never reached through a link.
    bool SendFileRaw(const std::string& path, std::string* reason = nullptr, bool prepared = false);

    // USB-disk mode.
    void ApplyAccessMode();
    void ReadDriveDirectory();
    void ReadDriveFolder(int position, const std::string& subFolder);
    // problem: why a sub-folder could not be listed (a link or a file in its place).
    void ReadDriveFolder(int position, const std::string& subFolder, std::string* problem);
    void DeleteDriveObject();
    // False when the chosen drive has no folder tree afterwards (or no drive is chosen); reason
    // then names what is missing or refused.
    bool CreateLabelDirFolders();
    bool CreateLabelDirFolders(std::string* reason);
    void RBtn_ByPrinterClick();
    void RBtn_ByUSBClick();
    void DriveCboChange();
    void Btn_DiskRefreshClick();
    void Btn_EnableAutoFileCopyClick();
    void Btn_DisableAutoFileCopyClick();
    // The chosen drive's root folder; empty when no drive is chosen.
    std::string DriveRoot() const;
    // The chosen drive's "LABELDIR" folder; empty when no drive is chosen.
    std::string DriveBase() const;
    bool UsbMode() const;

    // Fonts: the "Font" button, the font ID chooser and the preparation of the font files.
    void BitBtn_FontClick();
    std::string ChooseFontId(const std::string& prefix, int rootIndex);
    void PrepareSoftFont();
    void PrepareTrueTypeFont();
    void PrepareTrueTypeTable();
    void PrepareAsianFont();
    void WriteSoftFontHeader(QByteArray& stream);
    void WriteSoftFontGlyph(int code, QByteArray& stream);
    QFontMetrics GetFontMetrics();
    static uint16_t ToBigEndian16(uint16_t value);
    static void ClearPicture(QImage& picture);
    static int CountBlankTopRows(const QImage& bitmap);
    static int CountBlankBottomRows(const QImage& bitmap);
    static int CountBlankLeftColumns(const QImage& bitmap);

    // The "Temp" folder in the program folder, created when missing; throws std::runtime_error
    // "Cannot creat <folder>" when it cannot be created.
    std::string TempFolder() const;
    std::string ProgramFolder() const;

    // How long a directory read waits when the printer sends nothing, in milliseconds (before
    // its first byte and between two pieces of its listing).
    int DirectoryReplyTimeoutMs = 2000;
    // How long the firmware button waits between looks at its thread, in milliseconds.
    int FirmwarePollMs = 50;

private:
    class BusyScope;
    void BuildControls();
    // A message about an exchange or a file (nothing once the program is closing).
    void Warn(const std::string& text);
    // Reopens the remembered connection for the exchange; false after a message when it does
    // not open.
    bool OpenPrinterFor(const std::string& exchange);
    // Sends a command text on the open connection; false after a message when it failed.
    bool SendCommandFor(const std::string& exchange, const std::string& text);
    // Disables or enables every button of the page and the main menu while a run or the firmware
    // transfer is under way.
    void SetPageEnabled(bool enable);
    void AddFileEntry(const char* type, const QString& filter);
    // Checks an object name for the list; shows the reason and gives false when it is refused.
    bool AcceptObjectName(const std::string& name, const std::string& type);
    // Refuses (with the reason shown) a file whose object name the printer's code page cannot hold.
    bool AcceptCodePage(const std::string& path);
    // Refuses (with the reason shown) a file that cannot be read (why, when given, says why), is too
    // large, or is no text object's size.
    bool AcceptFileSize(const std::string& path, int64_t size, const std::string& type, const std::string& why = {});
    // Shows that an operation on the drive needs a chosen drive; gives false when none is chosen.
    bool RequireDrive();
    void FillDriveList(const std::string& keepRoot);
    // Rebuilds the tree from the drive; with report, a folder of the tree that had to be passed
    // over (a link in its place) is named in a message.
    void ReadDriveTree(bool report);
    // Reads the printer's directory; with report, what went wrong is said in a message.
    bool ReadPrinterTree(bool report);
    // "Delete All" on the drive: the regular files of the ten folders; what stays is named.
    void EmptyDriveFolders();
    void ClearTree();
    // Sends one entry to the printer or writes it to the drive; false with the reason set when
    // it could not be done.
    bool RunEntryToPrinter(const TDownloadEntry& entry, std::string* reason);
    bool RunEntryToDrive(const TDownloadEntry& entry, const std::string& base, std::string* reason);
    // Announces with command lines on one connection, then sends the data on a second one.
    bool AnnounceAndSend(const std::vector<std::string>& commands, const std::vector<std::string>& rawPieces,
                         const QByteArray& data, std::string* reason);
    void Pump(int pauseMs);

    std::string programFolder_;
    int busyDepth_ = 0;  // exchanges and runs under way (nested ones count each)
};
