// The about box: the program's logo, its word and version, and the maker's notice. The main
// window sets the caption and Lbl_Version before each showing.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TForm_Version : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Version(QWidget* owner = nullptr);

    QLabel* Lbl_Version = nullptr;
    QLabel* Lbl_Copyright = nullptr;
    QPushButton* Btn_OK = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* ImgPexta = nullptr;

public slots:
    void Btn_OKClick();
};
