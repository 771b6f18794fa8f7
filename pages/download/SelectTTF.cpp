/*
 * Builds the TrueType font chooser: a three-column read-only table of name, file and size above a
 * fixed bottom panel holding a preview label, OK and Cancel. FormCreate runs at the end of the
 * constructor, once every widget exists, and fills the table from the same vector the row handlers
 * index, so table row n and fonts_[n] describe the same font. Moving the current cell previews
 * that row's face. OK copies the current row into the Chosen fields and accepts; Cancel clears
 * them and rejects.
 */
#include "pages/download/SelectTTF.h"

#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Decodes font names and paths with the locale's 8-bit encoding, since they come from fontconfig
// and the file system as raw bytes.
QString Local(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }

}  // namespace

TfrmDownloadTTFSelect::TfrmDownloadTTFSelect(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDownloadTTFSelect"));
    setWindowTitle(QStringLiteral("True Type Font Select"));
    resize(633, 412);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid1 = new QTableWidget(0, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultSectionSize(240);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(StringGrid1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(60);
    layout->addWidget(Panel1);
    stText = new QLabel(Panel1);
    stText->setObjectName(QStringLiteral("stText"));
    stText->setTextFormat(Qt::PlainText);
    stText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont preview(QStringLiteral("Arial"));
    preview.setPixelSize(15);
    stText->setFont(preview);
    stText->setGeometry(8, 12, 380, 35);
    QFont buttons(QStringLiteral("Arial"));
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(buttons);
    Button1->setGeometry(404, 12, 100, 35);
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFont(buttons);
    Button2->setGeometry(516, 12, 100, 35);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // currentCellChanged reports the row before the column while the handler takes the column
    // first, hence the swap; it can also report row -1 when no cell is current.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { StringGrid1SelectCell(column, row); });
    FormCreate();
}

void TfrmDownloadTTFSelect::FormCreate()
{
    ChosenName.clear();
    ChosenFile.clear();
    ChosenPath.clear();
    // The maker's font, put into the user's font folder by its installer, is made known to the
    // running program when fontconfig has not taken it up yet; nothing waits for it.
    BringUserFontUpToDate(UserFontFolder());
    // Listing comes after the addition, so the added face can already be among the rows.
    fonts_ = ListTrueTypeFonts(TrueTypeFontFolders());
    StringGrid1->setRowCount(static_cast<int>(fonts_.size()));
    for (int row = 0; row < static_cast<int>(fonts_.size()); ++row) {
        const InstalledTrueType& f = fonts_[row];
        StringGrid1->setItem(row, 0, new QTableWidgetItem(Local(f.name)));
        StringGrid1->setItem(row, 1, new QTableWidgetItem(Local(f.file)));
        // A size of -1 means stat failed on the file while the list was being built.
        const QString size = f.size < 0 ? QStringLiteral("cannot be read") : QString::number(f.size) + QStringLiteral(" Bytes");
        StringGrid1->setItem(row, 2, new QTableWidgetItem(size));
    }
    StringGrid1->setColumnWidth(0, 280);
    StringGrid1->setColumnWidth(1, 150);
    StringGrid1->setColumnWidth(2, 150);
}

void TfrmDownloadTTFSelect::StringGrid1SelectCell(int /*column*/, int row)
{
    // Ignores -1 and any row past the list, both of which currentCellChanged can report.
    if (row < 0 || row >= static_cast<int>(fonts_.size())) return;
    const QString name = StringGrid1->item(row, 0)->text();
    // The tooltip drops everything from the first "(" on, so "Foo Bold (TrueType)" becomes "Foo
    // Bold".
    const int paren = name.indexOf(QLatin1Char('('));
    const QString fontName = (paren >= 0 ? name.left(paren) : name).trimmed();
    // The listed face is shown in its own family and style.
    QFont font(Local(fonts_[row].family));
    font.setStyleName(Local(fonts_[row].style));
    font.setPixelSize(15);
    stText->setFont(font);
    stText->setText(name);
    stText->setToolTip(fontName);
}

void TfrmDownloadTTFSelect::Button1Click()
{
    const int row = StringGrid1->currentRow();
    // With no current row the Chosen fields keep what they held (empty after FormCreate) and the
    // dialog is still accepted.
    if (row >= 0 && row < static_cast<int>(fonts_.size())) {
        ChosenName = fonts_[row].name;
        ChosenFile = fonts_[row].file;
        ChosenPath = fonts_[row].path;
    }
    accept();
}

void TfrmDownloadTTFSelect::Button2Click()
{
    ChosenName.clear();
    ChosenFile.clear();
    ChosenPath.clear();
    reject();
}
