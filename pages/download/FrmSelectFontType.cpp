/*
 * Builds the fixed-size font type dialog: four radio buttons stacked 28 pixels apart with Soft
 * Font checked at the start, above OK and Cancel buttons wired to accept and reject. All four
 * radio buttons share this dialog as parent, so Qt's auto-exclusive radio buttons keep exactly one
 * checked, and a caller reads which one after exec.
 */
#include "pages/download/FrmSelectFontType.h"

#include <QPushButton>
#include <QRadioButton>

TSelectFontTypeForm::TSelectFontTypeForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SelectFontTypeForm"));
    setWindowTitle(QStringLiteral("Select Download Font Type"));
    setFixedSize(281, 196);
    // Every radio button gets the same left edge and size; only its name, label and top differ.
    auto radio = [this](const char* name, const char* text, int top) {
        auto* r = new QRadioButton(QString::fromLatin1(text), this);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(32, top, 220, 22);
        return r;
    };
    RBtn_SoftFont = radio("RBtn_SoftFont", "Soft Font", 16);
    RBtn_AsianFont = radio("RBtn_AsianFont", "Asian Font", 44);
    RBtn_TTF = radio("RBtn_TTF", "True Type Font (TTF)", 72);
    RBtn_TTFTable = radio("RBtn_TTFTable", "TTF Table", 100);
    // Checking one at the start means a caller that accepts at once finds Soft Font chosen.
    RBtn_SoftFont->setChecked(true);
    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(40, 144, 89, 33);
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setGeometry(152, 144, 89, 33);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}
