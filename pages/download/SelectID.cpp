/*
 * Builds a fixed-size dialog with a four-item font ID list ("1" to "4") and a default OK button
 * wired to accept. Each time the dialog is shown, the list goes back to its first item, so a
 * caller reads cbFontID after exec returns.
 */
#include "pages/download/SelectID.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TfrmSelectID::TfrmSelectID(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSelectID"));
    setWindowTitle(QStringLiteral("Select Asian Font ID"));
    setFixedSize(257, 98);
    Label1 = new QLabel(QStringLiteral("Select Asian Font ID: (1-4)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 14, 225, 20);
    cbFontID = new QComboBox(this);
    cbFontID->setObjectName(QStringLiteral("cbFontID"));
    cbFontID->setGeometry(16, 48, 121, 26);
    cbFontID->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(152, 44, 89, 33);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSelectID::FormShow()
{
    if (cbFontID->count() > 0) cbFontID->setCurrentIndex(0);
}

void TfrmSelectID::showEvent(QShowEvent* event)
{
    // The base show handling runs first and the reset after it, so every showing starts from "1",
    // whatever was picked the time before.
    QDialog::showEvent(event);
    FormShow();
}
