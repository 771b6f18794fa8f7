// The TrueType font chooser: the installed TrueType fonts with their files and sizes, a preview,
// and the chosen font's name and file. Creating it also makes sure the maker's font file in the
// user's font folder is known to fontconfig.
#pragma once

#include "pages/download/TrueTypeFonts.h"

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmDownloadTTFSelect : public QDialog {
public:
    explicit TfrmDownloadTTFSelect(QWidget* owner = nullptr);

    QTableWidget* StringGrid1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* stText = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // Set by OK; empty otherwise.
    std::string ChosenName;
    std::string ChosenFile;
    std::string ChosenPath;  // the file's full path

    // The fonts listed, one per row.
    const std::vector<InstalledTrueType>& Fonts() const { return fonts_; }

    void FormCreate();
    void StringGrid1SelectCell(int column, int row);
    void Button1Click();
    void Button2Click();

private:
    std::vector<InstalledTrueType> fonts_;
};
