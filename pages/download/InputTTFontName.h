// The font ID chooser of the download page ("Select Font Name"); the page also uses it as its
// warning box for large database files.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmInputTTFontName : public QDialog {
public:
    explicit TfrmInputTTFontName(QWidget* owner = nullptr);

    QLabel* lbLabel = nullptr;
    QComboBox* Cbo_FontNameList = nullptr;
    QPushButton* BitBtn_OK = nullptr;
    QPushButton* BitBtn_Cancel = nullptr;

    // Hides every control on the dialog.
    void HideAllControls();
};
