// The firmware-update page: a grid of found printers, searches over USB, serial ports and the
// network, one row per kind of file, and update runs that send the chosen file to every ticked
// printer at once (LCD files one printer after another when more than one ticked printer is not
// a network printer), with each printer's progress in the grid.
#pragma once

#include "pages/update/Cctrlprinter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Pauses of the page's polling loops, in milliseconds; tests shorten them.
struct NovletTimings {
    int pollWaitMs = 100;        // one wait of a polling pass
    int pollSteps = 50;          // parallel run: steps of message handling per pass
    int oneByOneSteps = 15;      // one-by-one LCD run: steps per pass
    int stepMs = 10;             // pause per step
    int rebuildPauseMs = 50;     // pause after a grid rebuild
};

// Page texts.
constexpr const char* kNotLcdFwText = "This is not a LCD F/W file";
constexpr const char* kNotLcdGraphicText = "This is not a LCD Graphics file";
constexpr const char* kFileNotExistText = "file does not exist.";

// Plain helpers of the page.
// The text the Detail button shows for a printer.
std::string PrinterDetailText(const strConnPara& printer);
// Panel 2 of the status bar for a printer.
std::string StatusBarPortText(const strConnPara& printer);
// Whether the file holds the four marker bytes somewhere (searched in a copy read once); false
// when it cannot be read.
bool FileHoldsMarker(const std::string& path, const std::string& marker);
// Whether the bytes hold the marker.
bool BytesHoldMarker(const QByteArray& bytes, const std::string& marker);
// The status cell's colour: green for "100%", red for "Stop" and "Fail", else white.
enum class StatusColour { White, Green, Red };
StatusColour StatusCellColour(const std::string& text);

class TNovletFrame : public QWidget {
public:
    explicit TNovletFrame(QWidget* parent = nullptr, const NovletTimings& timings = NovletTimings());
    ~TNovletFrame() override;

    // Controls.
    QGroupBox* Grp_PrinterList = nullptr;
    QTableWidget* Grid_Printer = nullptr;
    QPushButton* Btn_SearchAll = nullptr;
    QPushButton* Btn_USB = nullptr;
    QPushButton* Btn_Net = nullptr;
    QPushButton* Btn_COM = nullptr;
    QLabel* Lbl_BaudRate = nullptr;
    QComboBox* Cbo_BaudRate = nullptr;
    QLabel* Lbl_FW = nullptr;
    QLineEdit* Ed_FW = nullptr;
    QPushButton* Btn_FW = nullptr;
    QPushButton* Btn_FW_Update = nullptr;
    QLabel* Lbl_LcdFW = nullptr;
    QLineEdit* Ed_LcdFW = nullptr;
    QPushButton* Btn_LcdFW = nullptr;
    QPushButton* Btn_LcdFW_Update = nullptr;
    QLabel* Lbl_LcdGraphic = nullptr;
    QLineEdit* Ed_LcdGraphic = nullptr;
    QPushButton* Btn_LcdGraphic = nullptr;
    QPushButton* Btn_LcdGraphic_Update = nullptr;
    QLabel* Lbl_SettingFile = nullptr;
    QLineEdit* Ed_SettingFile = nullptr;
    QPushButton* Btn_SettingFile = nullptr;
    QPushButton* Btn_SettingFile_Update = nullptr;
    QLabel* Lbl_ObjDownload = nullptr;
    QLineEdit* Ed_ObjDownload = nullptr;
    QPushButton* Btn_ObjDownload = nullptr;
    QPushButton* Btn_ObjDownload_Update = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QComboBox* CbbNetAdapter = nullptr;

    // Members.
    bool Busy = false;
    cCtrlPrinter Controller;
    std::vector<QPointer<QPushButton>> DetailButtons;
    std::vector<QPointer<QPushButton>> StopButtons;
    std::vector<QPointer<QCheckBox>> RowChecks;
    bool UpdateWaitEvent = false;     // set while an update polls its threads
    std::string NotLcdFwText;
    std::string NotLcdGraphicText;
    std::string FileNotExistText;
    NovletTimings Timings;

    // Handlers.
    void Btn_FWClick();
    void Btn_LcdFWClick();
    void Btn_LcdGraphicClick();
    void Btn_SettingFileClick();
    void Btn_ObjDownloadClick();
    void Btn_FW_UpdateClick();
    void Btn_LcdFW_UpdateClick();
    void Btn_LcdGraphic_UpdateClick();
    void Btn_SettingFile_UpdateClick();
    void Btn_ObjDownload_UpdateClick();
    void Btn_SearchAllClick();
    void Btn_USBClick();
    void Btn_COMClick();
    void Btn_NetClick();
    void Grid_PrinterClick(int tableRow, int column);
    void Btn_StopClick();
    void CbbNetAdapterChange();
    void DetailMouseDown(int tag);
    void RowStopMouseDown(int tag);

    // The start's USB search, run by the main window once it shows: the grid and the main
    // window's status bar from the USB printers that answer.
    void StartupSearch();

    // Other members.
    void EnableControls(bool flag);
    void BuildIdleHeader();
    void BuildUpdatingHeader();
    void RestoreIdleGrid();
    void RebuildRowControls();
    void RebuildGrid();
    void ShowPrinterInStatusBar(int index);
    int PickFile(const QString& filter, QLineEdit* edit);
    void LoadAdapterCombo();
    bool CanRunLcdInParallel() const;
    void RunUpdate(int mode);
    void RunLcdFwOneByOne();
    void RunLcdGraphicOneByOne();

    // The grid as rows and columns: row 0 is the header row, row i (from 1) printer i-1.
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    int PrinterRows() const;
    // The baud rate chosen in Cbo_BaudRate.
    int ChosenBaud() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window is closing during a run: stop the threads; a stalled-write question still open
    // is answered No, so the run ends and the program can close.
    void StopForClosing();
    void Guarded(const std::function<void()>& handler);
    void SearchWith(const std::function<void()>& search);
    void UpdateFileRow(QLineEdit* edit, QLabel* label, const std::function<void()>& action);
    // Maps the file of the run; false (after a message naming it) when it cannot be read or is
    // empty.
    bool LoadRunFile(QLineEdit* edit);
    void BeginRun();
    // Writes every selected row's final status, which stays until the next run or search, ends
    // the run and names the printers it did not reach in a message captioned what.
    void EndRun(const QString& what);
    void WriteFinalStatuses();
    QLabel* LabelOfMode(int mode) const;
    void WriteStatus(int row, const std::string& text);
    void RunLcdOneByOne(QLineEdit* edit, bool graphic);
    void Step(int count);
    QLineEdit* EditOfMode(int mode) const;
};
