// The Asian bitmap font generator: the encoding, the dot count, the font, the printer's font ID;
// renders every character of the encoding into the download file in the "Temp" folder.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <cstdint>
#include <set>
#include <string>

class QComboBox;
class QFontDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TDownLoadAsianFontForm : public QDialog {
public:
    explicit TDownLoadAsianFontForm(QWidget* owner = nullptr);

    QImage Image1;  // the drawing surface
    QProgressBar* Gauge = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btDownload = nullptr;
    QComboBox* cbBig5FontSize = nullptr;
    QComboBox* cbGBFontSize = nullptr;
    QComboBox* cbJapanFontSize = nullptr;
    QComboBox* cbKoreanFontSize = nullptr;
    QComboBox* cbCountry = nullptr;
    QRadioButton* rbBig5 = nullptr;
    QRadioButton* rbGB = nullptr;
    QRadioButton* rbJapan = nullptr;
    QRadioButton* rbKorean = nullptr;
    QFontDialog* dlFont = nullptr;

    // The prepared file: its object name ("AZ" and the ID) and size, set when it has been written.
    std::string ObjectName;
    int64_t FileSize = 0;
    std::string FilePath;
    // Texts handed over by the page for the ID chooser and the two prompts.
    QString IdCaption;
    QString IdLabel;
    QString IdButton;
    QString MsgExistInList;
    QString MsgExistInPrinter;
    // IDs ("1" to "4") present in the printer and in the download list.
    std::set<char> PrinterIds;
    std::set<char> ListIds;
    // Where the file goes: <ProgramFolder>/Temp/<ProgramWord>_<object name>.Bin.
    std::string ProgramFolder;
    std::string ProgramWord;

    void FormCreate();
    void cbCountryChange();
    void rbBig5Click();
    void rbGBClick();
    void rbJapanClick();
    void rbKoreanClick();
    void btDownloadClick();
    // The combo of the encoding and the dot count it shows.
    QComboBox* SizeCombo(int encoding) const;
    int SelectedDots() const;
    // Writes the download file of the glyph data and records its name, path and size.
    void WriteAsianFontFile(const std::string& glyphs, int encoding, int id, int dots, int doubleByteSize);

private:
    void Status(const QString& text);
};
