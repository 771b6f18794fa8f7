/*
 * Turns a chosen fixed-pitch system font into an Asian bitmap font file for one of four encodings
 * and saves it in the program's Temp folder. The hidden cbCountry combo holds the chosen encoding:
 * the four radio buttons set it, and cbCountryChange shows the matching size combo, whose text
 * gives a 16- or 24-dot cell. btDownloadClick asks for a font ID and a face, then renders the
 * double-byte glyphs lead range by lead range, followed by the half-width glyphs, into one buffer.
 * WriteAsianFontFile wraps that buffer with AsianFontFileBytes, saves it and leaves ObjectName,
 * FilePath and FileSize set. PrinterIds and ListIds are read here but never set; they decide which
 * IDs are marked used and which overwrite prompt is shown.
 */
#include "pages/download/frmAsianFont.h"

#include "pages/download/AsianFontFormat.h"
#include "pages/download/Cfontmethod.h"
#include "pages/download/FixedPitchFontDialog.h"
#include "pages/download/FontFormats.h"
#include "pages/download/GlyphRenderer.h"
#include "pages/download/SelectID.h"
#include "services/Dialogs.h"
#include "services/ProgramVariant.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

namespace {

// One row per encoding, in the order of the radio buttons and of cbCountry's items, so an encoding
// index from 0 to 3 picks the texts, the script a chosen font must support and the two size items.
struct EncodingTexts {
    const char* radioName;
    const char* radioText;
    const char16_t* presetChoose;  // face the font dialog offers first; none for Japanese and Korean
    const char16_t* presetCreate;  // face proposed when the file is made
    QFontDatabase::WritingSystem script;
    const char* wrongCharset;
    const char* sizes[2];
};

// Each sizes entry starts with its dot count, which SelectedDots reads back; the face strings are
// handed to QFont as they stand.
const EncodingTexts kTexts[4] = {
    {"rbBig5", "Chinese Traditional (Big5)", u"\u7D30\u660E\u9AD4", u"\u6A19\u6977\u9AD4",
     QFontDatabase::TraditionalChinese, "The character set of the font [%1] is not the Traditional Chinese",
     {"16x16 (Size: 440,320 bytes)", "24x24 (Size: 991,232 bytes)"}},
    {"rbGB", "Chinese Simplified (GB)", u"\u65B0\u5B8B\u4F53", u"NSimSun", QFontDatabase::SimplifiedChinese,
     "The character set of the font [%1] is not the Simplified Chinese",
     {"16x16 (Size: 264,192 bytes)", "24x24 (Size: 595,968 bytes)"}},
    {"rbJapan", "Japanese", nullptr, u"MS Mincho", QFontDatabase::Japanese,
     "The character set of the font [%1] is not the Japanese shift-jis",
     {"16x16 (Size: 366,592 bytes)", "24x24 (Size: 823,296 bytes)"}},
    {"rbKorean", "Korean (KS X 1001:1992)", nullptr, u"GulimChe", QFontDatabase::Korean,
     "The character set of the font [%1] is not the Korean characters",
     {"16x16 (Size: 282,624 bytes)", "24x24 (Size: 636,928 bytes)"}},
};

}  // namespace

TDownLoadAsianFontForm::TDownLoadAsianFontForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DownLoadAsianFontForm"));
    setWindowTitle(QStringLiteral("Download Asian Font"));
    setFixedSize(461, 337);
    QFont designed(QStringLiteral("Arial"));
    designed.setPixelSize(16);
    setFont(designed);
    // Until the page hands its own over, the prompts ask in English.
    MsgExistInList = QStringLiteral("Duplicate file in download list. Do you want to overwrite it ?");
    MsgExistInPrinter = QStringLiteral("Duplicate file in printer. Do you want to overwrite it ?");

    // Pointers to the member pointers let one loop build all four radio and size-combo pairs and
    // store each in its member.
    QRadioButton** radios[4] = {&rbBig5, &rbGB, &rbJapan, &rbKorean};
    QComboBox** sizes[4] = {&cbBig5FontSize, &cbGBFontSize, &cbJapanFontSize, &cbKoreanFontSize};
    const char* sizeNames[4] = {"cbBig5FontSize", "cbGBFontSize", "cbJapanFontSize", "cbKoreanFontSize"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(kTexts[i].radioText), this);
        r->setObjectName(QString::fromLatin1(kTexts[i].radioName));
        r->setGeometry(32, 20 + 34 * i, 300, 26);
        *radios[i] = r;
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(sizeNames[i]));
        // All four size combos share one place; FormCreate and cbCountryChange keep only the
        // current encoding's combo visible.
        c->setGeometry(32, 164, 290, 28);
        c->addItems({QString::fromLatin1(kTexts[i].sizes[0]), QString::fromLatin1(kTexts[i].sizes[1])});
        *sizes[i] = c;
    }
    rbBig5->setChecked(true);
    connect(rbBig5, &QRadioButton::clicked, this, [this] { rbBig5Click(); });
    connect(rbGB, &QRadioButton::clicked, this, [this] { rbGBClick(); });
    connect(rbJapan, &QRadioButton::clicked, this, [this] { rbJapanClick(); });
    connect(rbKorean, &QRadioButton::clicked, this, [this] { rbKoreanClick(); });
    // Hidden, but it holds the chosen encoding: the radio buttons set its index and the rest of
    // the dialog reads it.
    cbCountry = new QComboBox(this);
    cbCountry->setObjectName(QStringLiteral("cbCountry"));
    cbCountry->addItems({QStringLiteral("ChinaBig5"), QStringLiteral("ChinaGB"), QStringLiteral("Japan"),
                         QStringLiteral("Korean")});
    cbCountry->hide();
    connect(cbCountry, qOverload<int>(&QComboBox::activated), this, [this](int) { cbCountryChange(); });
    btDownload = new QPushButton(QStringLiteral("Create Font File"), this);
    btDownload->setObjectName(QStringLiteral("btDownload"));
    btDownload->setGeometry(32, 212, 180, 36);
    connect(btDownload, &QPushButton::clicked, this, [this] { dialogs::RunGuarded([this] { btDownloadClick(); }); });
    Label1 = new QLabel(QStringLiteral("  "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(232, 218, 220, 24);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(0, 337 - 44, 461, 44);
    Gauge->setValue(0);
    // Fixed-pitch (and dual-width) fonts only, as the glyph cells are.
    dlFont = new TFixedPitchFontDialog(this);
    dlFont->setObjectName(QStringLiteral("dlFont"));
    QFont face(QStringLiteral("MS Mincho"));
    face.setPointSize(24);
    dlFont->setCurrentFont(face);
    SetImageSize(Image1, 24, 24);

    ProgramWord = CurrentVariant().word;
    ProgramFolder = CurrentVariant().programFolder;
    // When the variant names no program folder, the executable's folder is used, which needs an
    // existing application instance.
    if (ProgramFolder.empty() && QCoreApplication::instance())
        ProgramFolder = QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();
    FormCreate();
}

void TDownLoadAsianFontForm::FormCreate()
{
    cbGBFontSize->hide();
    cbJapanFontSize->hide();
    cbKoreanFontSize->hide();
    // Index 1 is the 24x24 item in every combo, so every encoding starts at 24 dots; only the Big5
    // combo stays shown, matching the checked Big5 radio.
    for (int i = 0; i < 4; ++i) SizeCombo(i)->setCurrentIndex(1);
    cbCountry->setCurrentIndex(0);
}

QComboBox* TDownLoadAsianFontForm::SizeCombo(int encoding) const
{
    switch (encoding) {
    case 1: return cbGBFontSize;
    case 2: return cbJapanFontSize;
    case 3: return cbKoreanFontSize;
    // Any index outside 1 to 3, such as -1 when nothing is selected, falls back to the Big5 combo.
    default: return cbBig5FontSize;
    }
}

int TDownLoadAsianFontForm::SelectedDots() const
{
    // The number at the start of the shown size text.
    const QString text = SizeCombo(cbCountry->currentIndex())->currentText();
    // For "16x16 (Size: ...)" the digit loop stops at the "x" with 16; any other start, an empty
    // text included, gives 24.
    int n = 0;
    for (QChar c : text) {
        if (!c.isDigit()) break;
        n = n * 10 + c.digitValue();
    }
    return n == 16 ? 16 : 24;
}

void TDownLoadAsianFontForm::cbCountryChange()
{
    const int index = cbCountry->currentIndex();
    for (int i = 0; i < 4; ++i) SizeCombo(i)->hide();
    SizeCombo(index)->show();
    // The Japanese and Korean rows have no preset, so choosing them leaves the dialog's current
    // face alone.
    if (index >= 0 && index < 4 && kTexts[index].presetChoose) {
        QFont face = dlFont->currentFont();
        face.setFamily(QString::fromUtf16(kTexts[index].presetChoose));
        dlFont->setCurrentFont(face);
    }
}

void TDownLoadAsianFontForm::rbBig5Click()
{
    cbCountry->setCurrentIndex(0);
    cbCountryChange();
}

void TDownLoadAsianFontForm::rbGBClick()
{
    cbCountry->setCurrentIndex(1);
    cbCountryChange();
}

void TDownLoadAsianFontForm::rbJapanClick()
{
    cbCountry->setCurrentIndex(2);
    cbCountryChange();
}

void TDownLoadAsianFontForm::rbKoreanClick()
{
    cbCountry->setCurrentIndex(3);
    cbCountryChange();
}

void TDownLoadAsianFontForm::Status(const QString& text)
{
    Label1->setText(text);
    // repaint paints at once, so the status shows before the long rendering that follows on the
    // same thread without returning to the event loop.
    Gauge->repaint();
    repaint();
}

void TDownLoadAsianFontForm::btDownloadClick()
{
    TfrmSelectID chooser(this);
    if (!IdCaption.isEmpty()) chooser.setWindowTitle(IdCaption);
    if (!IdLabel.isEmpty()) chooser.Label1->setText(IdLabel);
    if (!IdButton.isEmpty()) chooser.BitBtn1->setText(IdButton);
    chooser.cbFontID->clear();
    // IDs 1 to 4 are offered, each marked ":Used" when PrinterIds holds it; the first character of
    // the chosen item becomes the ID.
    for (char id = '1'; id <= '4'; ++id)
        chooser.cbFontID->addItem(QString(QLatin1Char(id)) + (PrinterIds.count(id) ? QStringLiteral(":Used") : QString()));
    chooser.cbFontID->setCurrentIndex(0);
    if (dialogs::Exec(&chooser) != QDialog::Accepted) {
        done(QDialog::Rejected);
        return;
    }
    const QString item = chooser.cbFontID->currentText();
    const char idChar = item.isEmpty() ? '1' : static_cast<char>(item.at(0).toLatin1());
    // An empty item or any character outside '1' to '4' falls back to ID 1.
    const int id = idChar >= '1' && idChar <= '4' ? idChar - '0' : 1;

    // The list is checked before the printer, so an ID found in both gets only MsgExistInList;
    // declining, like cancelling the ID choice, closes the dialog as rejected.
    const QString* question = ListIds.count(idChar) ? &MsgExistInList : PrinterIds.count(idChar) ? &MsgExistInPrinter : nullptr;
    if (question && dialogs::MessageBox(nullptr, *question, QStringLiteral("Ferrun"), dialogs::Yes | dialogs::No,
                                        dialogs::Icon::Warning) != dialogs::Result::Yes) {
        done(QDialog::Rejected);
        return;
    }

    // An index outside 0 to 3 is treated as Big5, the same fallback SizeCombo uses.
    const int encoding = cbCountry->currentIndex() >= 0 && cbCountry->currentIndex() < 4 ? cbCountry->currentIndex() : 0;
    const AsianEncoding& enc = AsianEncodingAt(encoding);
    const int dots = SelectedDots();
    QFont proposed(QString::fromUtf16(kTexts[encoding].presetCreate));
    proposed.setPointSize(dots);
    dlFont->setCurrentFont(proposed);
    // Cancelling the font dialog returns but leaves this dialog open, unlike cancelling the ID
    // choice.
    if (dialogs::Exec(dlFont) != QDialog::Accepted) return;
    const QFont chosen = dlFont->currentFont();
    // The face must list the encoding's writing system in QFontDatabase; otherwise the error names
    // the family and nothing is rendered.
    if (!QFontDatabase::writingSystems(chosen.family()).contains(kTexts[encoding].script)) {
        dialogs::MessageBox(this, QString::fromLatin1(kTexts[encoding].wrongCharset).arg(chosen.family()),
                            QStringLiteral("Error"), dialogs::Ok, dialogs::Icon::Error);
        return;
    }

    Status(QStringLiteral("Initial system Please wait......"));
    QtAsianGlyphSource source(chosen, enc, dots);
    std::string glyphs;
    for (const auto& range : enc.leadRanges) {
        // Both ends of a lead range count: leads 0x81 to 0x84 make 4, and the gauge steps once
        // each time the renderer reports a lead done.
        const int leads = range.second - range.first + 1;
        Gauge->setRange(0, leads);
        Gauge->setValue(0);
        // For Big5 the gauge is hidden for ranges of five leads or fewer; it is shown again before
        // the half-width pass.
        if (enc.big5) Gauge->setVisible(leads > 5);
        int leadsDone = 0;
        RenderDoubleByteGlyphs(glyphs, range.first, enc.firstTrail, range.second, enc.lastTrail, dots, enc.big5, source,
                               [&] { Gauge->setValue(++leadsDone); });
    }
    // Taken before the half-width glyphs are appended, so it marks where the double-byte part of
    // the buffer ends; the file writer receives it.
    const int doubleByteSize = static_cast<int>(glyphs.size());
    Gauge->setVisible(true);
    Gauge->setRange(0, 127);
    Gauge->setValue(0);
    int halfDone = 0;
    // The half-width gauge runs to 127, and the count is clamped there if the renderer reports
    // more steps.
    RenderHalfWidthGlyphs(glyphs, dots, source, [&] { Gauge->setValue(std::min(127, ++halfDone)); });

    Status(QStringLiteral("Font Downloading......"));
    WriteAsianFontFile(glyphs, encoding, id, dots, doubleByteSize);
    Label1->setText(QStringLiteral("   "));
    done(QDialog::Accepted);
}

void TDownLoadAsianFontForm::WriteAsianFontFile(const std::string& glyphs, int encoding, int id, int dots,
                                                int doubleByteSize)
{
    // One gauge step per 1000 glyph bytes; a buffer under 1000 bytes still gets a range of 0 to 1,
    // since a zero maximum would make QProgressBar show a busy indicator.
    const int blocks = static_cast<int>(glyphs.size() / 1000);
    Gauge->setRange(0, blocks > 0 ? blocks : 1);
    Gauge->setValue(0);
    // ObjectName comes from the ID alone and stays set on the dialog, along with FilePath and
    // FileSize.
    ObjectName = AsianObjectName(id);
    int blocksDone = 0;
    const std::string file = AsianFontFileBytes(glyphs, AsianEncodingAt(encoding), id, dots, doubleByteSize,
                                                [&] { Gauge->setValue(std::min(Gauge->maximum(), ++blocksDone)); });
    const std::string temp = ProgramFolder + "/Temp";
    EnsureTempFolder(temp);
    // The file is named from ProgramWord and "_" + ObjectName + ".Bin" inside Temp; any older file
    // at that path is removed before the new one is saved.
    FilePath = PreparedFontPath(temp, ProgramWord, "_" + ObjectName + ".Bin");
    RemoveTempFile(FilePath);
    SaveWholeFile(FilePath, file);
    FileSize = static_cast<int64_t>(file.size());
}
