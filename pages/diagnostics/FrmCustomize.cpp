#include "pages/diagnostics/FrmCustomize.h"

#include "pages/diagnostics/Anchors.h"
#include "pages/diagnostics/MedrixText.h"
#include "services/AccessKeys.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

CustomizeMetrics MedrixCustomizeMetrics() { return CustomizeMetrics{421, 359, 13}; }

CustomizeMetrics TavsetCustomizeMetrics() { return CustomizeMetrics{474, 404, 16}; }

namespace {

void SetBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

}  // namespace

TCustomizeForm::TCustomizeForm(QWidget* parent, const CustomizeMetrics& metrics) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustomizeForm"));
    setWindowTitle(QStringLiteral("Customize"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(metrics.fontPixelHeight > 0 ? metrics.fontPixelHeight : 13);
    setFont(f);
    // Laid out at the designed size, then brought to the program's size; the page control follows.
    resize(421, 359);
    anchors_ = new AnchorLayout(this);

    Lbl_BtnNo = new QLabel(QStringLiteral("The Number of Buttons"), this);
    Lbl_BtnNo->setObjectName(QStringLiteral("Lbl_BtnNo"));
    Lbl_BtnNo->setTextFormat(Qt::PlainText);
    SetBold(Lbl_BtnNo);
    anchors_->Place(Lbl_BtnNo, 16, 8, 177, 25);

    Ed_BtnNo = new QLineEdit(QStringLiteral("0"), this);
    Ed_BtnNo->setObjectName(QStringLiteral("Ed_BtnNo"));
    SetBold(Ed_BtnNo);
    anchors_->Place(Ed_BtnNo, 200, 8, 121, 24);
    Lbl_BtnNo->setBuddy(Ed_BtnNo);

    PgCtrl = new QTabWidget(this);
    PgCtrl->setObjectName(QStringLiteral("PgCtrl"));
    SetBold(PgCtrl);
    // The page control keeps the same margin on the right as on the left, so that it and the
    // fields on its tabs lie whole inside the form (drawn 449 wide it would reach past the
    // form's right edge and cut them off).
    anchors_->Place(PgCtrl, 16, 40, 421 - 2 * 16, 267, AnchorLayout::All);

    for (int i = 1; i <= medrix::kCustomButtonCount; ++i) {
        const QString n = QString::number(i);
        auto* tab = new QWidget();
        tab->setObjectName(QStringLiteral("Tab_Button_") + n);
        // Each tab's key is its number's last digit while that is free: Alt+1 to Alt+9 and Alt+0
        // for the first ten buttons.
        PgCtrl->addTab(tab, QStringLiteral("Button_") + n.chopped(1) + QLatin1Char('&') + n.back());
        Tab_Button.push_back(tab);

        // The labels in a column of their own, the fields filling the rest of the tab: however
        // wide the form or the labels' texts, the fields stay whole inside the tab.
        auto* grid = new QGridLayout(tab);
        grid->setContentsMargins(16, 8, 16, 8);
        grid->setHorizontalSpacing(15);
        grid->setVerticalSpacing(8);
        grid->setColumnMinimumWidth(0, 81);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(1, 1);

        auto* text = new QLabel(QStringLiteral("Text"), tab);
        text->setObjectName(QStringLiteral("Lbl_Text_") + n);
        text->setTextFormat(Qt::PlainText);
        grid->addWidget(text, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        Lbl_Text.push_back(text);

        auto* cmd = new QLabel(QStringLiteral("Command"), tab);
        cmd->setObjectName(QStringLiteral("Lbl_Cmd_") + n);
        cmd->setTextFormat(Qt::PlainText);
        grid->addWidget(cmd, 1, 0, Qt::AlignLeft | Qt::AlignTop);
        Lbl_Cmd.push_back(cmd);

        auto* edit = new QLineEdit(tab);
        edit->setObjectName(QStringLiteral("Edit") + n);
        edit->setMinimumWidth(120);
        grid->addWidget(edit, 0, 1);
        Edit.push_back(edit);

        auto* memo = new QPlainTextEdit(tab);
        memo->setObjectName(QStringLiteral("Memo") + n);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The command goes to the printer as typed: Tab and Shift+Tab move on, no tab comes in.
        memo->setTabChangesFocus(true);
        memo->setMinimumSize(120, 60);
        grid->addWidget(memo, 1, 1);
        Memo.push_back(memo);
        text->setBuddy(edit);
        cmd->setBuddy(memo);
    }
    PgCtrl->setCurrentIndex(0);

    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    SetBold(Btn_OK);
    anchors_->Place(Btn_OK, 133, 311, 129, 41);
    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);

    Btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    SetBold(Btn_Cancel);
    anchors_->Place(Btn_Cancel, 280, 311, 129, 41);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(Ed_BtnNo, &QLineEdit::textChanged, this, [this] { Ed_BtnNoChange(); });
    Ed_BtnNoChange();

    resize(metrics.clientWidth > 0 ? metrics.clientWidth : 421, metrics.clientHeight > 0 ? metrics.clientHeight : 359);
    anchors_->Apply();
}

bool TCustomizeForm::IsWholeNumber(const std::string& text) const { return medrix::IsWholeNumber(text); }

void TCustomizeForm::Ed_BtnNoChange()
{
    const QByteArray typed = Ed_BtnNo->text().toLatin1();
    const medrix::ButtonCountCheck check = medrix::CheckButtonCount(std::string(typed.constData(), typed.size()));
    const QString corrected = QString::fromLatin1(check.text.c_str());
    if (corrected != Ed_BtnNo->text()) {
        // Setting the text runs the check again with the corrected text.
        Ed_BtnNo->setText(corrected);
        return;
    }
    for (int k = 1; k <= medrix::kCustomButtonCount; ++k) PgCtrl->setTabVisible(k - 1, k - 1 < check.value);
    // A button's tab shows its key only while the tab is offered.
    accesskeys::RefreshWindowAccessKeys(this);
}
