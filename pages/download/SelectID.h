// The Asian font ID chooser ("Select Asian Font ID").
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;

class TfrmSelectID : public QDialog {
public:
    explicit TfrmSelectID(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* cbFontID = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // Selects the first item.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
