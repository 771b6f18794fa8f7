// The font type chooser of the download page's "Font" button.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

class TSelectFontTypeForm : public QDialog {
public:
    explicit TSelectFontTypeForm(QWidget* owner = nullptr);

    QRadioButton* RBtn_SoftFont = nullptr;
    QRadioButton* RBtn_AsianFont = nullptr;
    QRadioButton* RBtn_TTF = nullptr;
    QRadioButton* RBtn_TTFTable = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
};
