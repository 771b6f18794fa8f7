// The custom-button editor: the number of buttons, and the caption and command of each of the
// fourteen buttons on a tab of its own.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class AnchorLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The form's size and font, which differ between the two programs.
struct CustomizeMetrics {
    int clientWidth = 421;
    int clientHeight = 359;
    int fontPixelHeight = 13;
};
// The diagnostics program's editor, and the configuration program's.
CustomizeMetrics MedrixCustomizeMetrics();
CustomizeMetrics TavsetCustomizeMetrics();

class TCustomizeForm : public QDialog {
public:
    explicit TCustomizeForm(QWidget* parent = nullptr, const CustomizeMetrics& metrics = CustomizeMetrics());

    QLabel* Lbl_BtnNo = nullptr;
    QLineEdit* Ed_BtnNo = nullptr;
    QTabWidget* PgCtrl = nullptr;
    std::vector<QWidget*> Tab_Button;     // Tab_Button_1 to Tab_Button_14
    std::vector<QLabel*> Lbl_Text;        // Lbl_Text_1 to Lbl_Text_14
    std::vector<QLabel*> Lbl_Cmd;         // Lbl_Cmd_1 to Lbl_Cmd_14
    std::vector<QLineEdit*> Edit;         // Edit1 to Edit14
    std::vector<QPlainTextEdit*> Memo;    // Memo1 to Memo14
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    // Checks the count typed into Ed_BtnNo (not a whole number: "0"; below 0: "0"; above 14:
    // "14") and shows as many button tabs.
    void Ed_BtnNoChange();
    // An optional sign followed by decimal digits.
    bool IsWholeNumber(const std::string& text) const;

private:
    AnchorLayout* anchors_ = nullptr;
};
