// The dialog that asks for the delimiter of a CSV file added to the download list.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TSelectDelimiterForm : public QDialog {
public:
    explicit TSelectDelimiterForm(QWidget* owner = nullptr);

    QLabel* Lbl_Delimiter = nullptr;
    QComboBox* Cbo_Delimiter = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    void FormCreate();
    // The delimiter of the selected item.
    std::string Delimiter() const;
};

// The delimiter text of an item index: 0 ",", 1 ";", 2 " ", 3 tab; empty for any other index.
std::string DelimiterOfIndex(int index);
