/*
 * Builds the fixed-size font name dialog: a label, a non-editable combo box that the caller fills,
 * and OK/Cancel buttons wired to accept and reject. The dialog is centred on the primary screen's
 * available area. HideAllControls hides every direct child widget, which leaves an empty dialog of
 * the same size.
 */
#include "pages/download/InputTTFontName.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TfrmInputTTFontName::TfrmInputTTFontName(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInputTTFontName"));
    setWindowTitle(QStringLiteral("Select Font Name"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setFixedSize(300, 120);

    lbLabel = new QLabel(QStringLiteral("Font Name"), this);
    lbLabel->setObjectName(QStringLiteral("lbLabel"));
    lbLabel->setTextFormat(Qt::PlainText);
    lbLabel->setGeometry(16, 20, 80, 22);
    Cbo_FontNameList = new QComboBox(this);
    Cbo_FontNameList->setObjectName(QStringLiteral("Cbo_FontNameList"));
    Cbo_FontNameList->setEditable(false);
    Cbo_FontNameList->setGeometry(100, 18, 180, 24);
    BitBtn_OK = new QPushButton(QStringLiteral("OK"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_OK->setGeometry(60, 70, 85, 30);
    BitBtn_OK->setDefault(true);
    BitBtn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn_Cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    BitBtn_Cancel->setGeometry(160, 70, 85, 30);
    connect(BitBtn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Screen centre.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TfrmInputTTFontName::HideAllControls()
{
    // Only direct children are hidden; widgets nested inside them disappear along with their
    // parent. Any control added after this call stays visible.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->hide();
}
