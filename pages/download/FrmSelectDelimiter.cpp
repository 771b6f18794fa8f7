/*
 * Builds the fixed-size dialog that asks for a CSV delimiter and turns the chosen item into
 * delimiter text. The constructor places a label, a four-item combo box and OK/Cancel buttons at
 * fixed pixel positions and wires the buttons to accept and reject. It then centres the dialog on
 * its owner's window and calls FormCreate to select the first item. After exec, a caller reads
 * Delimiter(), which passes the combo box's current index through DelimiterOfIndex, so the item
 * order must match the switch cases.
 */
#include "pages/download/FrmSelectDelimiter.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// The cases follow the order in which the items are added to Cbo_Delimiter; currentIndex is -1
// when nothing is selected, which falls to the default.
std::string DelimiterOfIndex(int index)
{
    switch (index) {
    case 0: return ",";
    case 1: return ";";
    case 2: return " ";
    case 3: return "\t";
    default: return std::string();
    }
}

TSelectDelimiterForm::TSelectDelimiterForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SelectDelimiterForm"));
    setWindowTitle(QStringLiteral("Please Select CSV Delimiter"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setFixedSize(325, 174);

    Lbl_Delimiter = new QLabel(QStringLiteral("CSV Delimiter"), this);
    Lbl_Delimiter->setObjectName(QStringLiteral("Lbl_Delimiter"));
    Lbl_Delimiter->setTextFormat(Qt::PlainText);
    Lbl_Delimiter->setGeometry(24, 40, 100, 22);
    Cbo_Delimiter = new QComboBox(this);
    Cbo_Delimiter->setObjectName(QStringLiteral("Cbo_Delimiter"));
    Cbo_Delimiter->setEditable(false);
    QFont narrow(QStringLiteral("Arial Narrow"));
    narrow.setPixelSize(13);
    Cbo_Delimiter->setFont(narrow);
    Cbo_Delimiter->addItems({QStringLiteral("Comma (\",\")"), QStringLiteral("Semicolon (\";\")"),
                             QStringLiteral("Space (\" \")"), QStringLiteral("Tab")});
    Cbo_Delimiter->setGeometry(130, 38, 170, 24);
    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(60, 110, 90, 32);
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(175, 110, 90, 32);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Centred on the owner's window.
    if (owner) {
        const QWidget* top = owner->window();
        // The dialog's size is already fixed, so rect() is 325 by 174 with centre (162, 86);
        // subtracting that from the window's centre puts the dialog's middle on it.
        move(top->geometry().center() - rect().center());
    }
    // FormCreate must come after addItems; on an empty combo box index 0 does not exist and
    // Delimiter would return the empty string.
    FormCreate();
}

void TSelectDelimiterForm::FormCreate() { Cbo_Delimiter->setCurrentIndex(0); }

std::string TSelectDelimiterForm::Delimiter() const { return DelimiterOfIndex(Cbo_Delimiter->currentIndex()); }
