// The font handlers of the download page: the "Font" button, the font ID chooser and the
// preparation of soft fonts, TrueType fonts and tables and Asian fonts.
#include "pages/download/Frame_Ferrun.h"

#include "pages/download/AsianFontFormat.h"
#include "pages/download/Cfontmethod.h"
#include "pages/download/FontFormats.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/GlyphRenderer.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/SelectTTF.h"
#include "pages/download/frmAsianFont.h"
#include "services/Dialogs.h"
#include "services/ProgramVariant.h"

#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

namespace {

// Names and paths are kept as local 8-bit bytes; this turns them into a QString with an explicit
// length, so embedded zero bytes are kept.
QString Text(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

// A page text where the page holds one, else the given one.
QString PageText(const std::string& pageText, const char* builtIn)
{
    // builtIn is Latin-1 text written in the code.
    return pageText.empty() ? QString::fromLatin1(builtIn) : Text(pageText);
}

void SetText(QWidget* widget, const std::string& pageText)
{
    // An empty page text leaves the widget's own caption; only buttons and labels are changed, any
    // other widget is left as it is.
    if (pageText.empty()) return;
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setText(Text(pageText));
    else if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(Text(pageText));
}

// A name that goes into a printer command line: a control character (a line end above all)
// would end the command early and make the rest a command of its own.
bool HasControlCharacter(const std::string& name)
{
    // Bytes 0x00 to 0x1F and 0x7F count; bytes of 0x80 and above pass, so names in an 8-bit code
    // page are allowed.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

const char* ListTypeOfRoot(int rootIndex)
{
    // Only the soft font and TrueType roots have types of their own; any other root index maps to
    // the table type.
    switch (rootIndex) {
    case TFerrunFrame::RootSoftFont: return downloadtype::Fnt;
    case TFerrunFrame::RootTrueType: return downloadtype::Ttf;
    default: return downloadtype::TtfTable;
    }
}

// The bitmap canvas the font metrics are taken on: 96 dots per inch.
const QImage& MetricsDevice()
{
    // Built once on first use: a 1 by 1 picture from SetImageSize at 3780 dots per meter, so
    // metrics taken on it do not depend on the screen.
    static const QImage device = [] {
        QImage image;
        SetImageSize(image, 1, 1);
        return image;
    }();
    return device;
}

// A picture as the blank counts read it: white is 1.
SoftGlyphPicture PictureOf(const QImage& bitmap)
{
    SoftGlyphPicture p;
    p.textHeight = bitmap.height();
    p.textWidth = bitmap.width();
    const int stride = p.Stride();
    // Every bit starts at 1 (white); a pixel darker than grey 128 clears its bit, most significant
    // bit first. Pixel x = 10 of row y clears bit 0x20 of byte y * stride + 1.
    p.rows.assign(static_cast<size_t>(p.textHeight) * stride, '\xFF');
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (qGray(bitmap.pixel(x, y)) < 128) p.rows[y * stride + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    return p;
}

std::string ProgramWord() { return CurrentVariant().word; }

}  // namespace

void TFerrunFrame::BitBtn_FontClick()
{
    TSelectFontTypeForm chooser(this);
    if (!FerrunTexts.Title_SelFontType.empty()) chooser.setWindowTitle(Text(FerrunTexts.Title_SelFontType));
    SetText(chooser.RBtn_SoftFont, FerrunTexts.RBtn_SoftFont);
    SetText(chooser.RBtn_AsianFont, FerrunTexts.RBtn_AsianFont);
    SetText(chooser.RBtn_TTF, FerrunTexts.RBtn_TTF);
    SetText(chooser.RBtn_TTFTable, FerrunTexts.RBtn_TTFTable);
    SetText(chooser.Btn_OK, CommonTexts.OK);
    SetText(chooser.Btn_Cancel, CommonTexts.Cancel);
    if (dialogs::Exec(&chooser) != QDialog::Accepted) return;
    // After a type is chosen, the printer's or drive's directory is read again so the ID chooser
    // sees the IDs in use now; a cancel reads nothing.
    if (RBtn_ByPrinter->isChecked()) ReadPrinterDirectory();
    else ReadDriveDirectory();
    if (chooser.RBtn_SoftFont->isChecked()) PrepareSoftFont();
    else if (chooser.RBtn_AsianFont->isChecked()) PrepareAsianFont();
    else if (chooser.RBtn_TTF->isChecked()) PrepareTrueTypeFont();
    else if (chooser.RBtn_TTFTable->isChecked()) PrepareTrueTypeTable();
}

std::string TFerrunFrame::ChooseFontId(const std::string& prefix, int rootIndex)
{
    TfrmInputTTFontName chooser(this);
    if (!FerrunTexts.Title_SelFontName.empty()) chooser.setWindowTitle(Text(FerrunTexts.Title_SelFontName));
    SetText(chooser.lbLabel, FerrunTexts.Lbl_FontName);
    SetText(chooser.BitBtn_OK, CommonTexts.OK);
    SetText(chooser.BitBtn_Cancel, CommonTexts.Cancel);

    // A drive lists object-file names, which carry the prefix before the ID letter.
    const std::set<char> used = UsedFontIds(ChildTexts(rootIndex), UsbMode(), prefix.size());
    // The items carry the prefix, and the first free ID is preselected.
    const std::vector<std::string> items = FontIdItems(prefix, used);
    chooser.Cbo_FontNameList->clear();
    for (const std::string& item : items) chooser.Cbo_FontNameList->addItem(Text(item));
    chooser.Cbo_FontNameList->setCurrentIndex(FirstFreeFontIdItem(items));
    if (dialogs::Exec(&chooser) != QDialog::Accepted) return std::string();

    // The ID is the first two characters of the chosen item, prefix and letter; anything shorter
    // counts as a cancel.
    const std::string id = chooser.Cbo_FontNameList->currentText().toLatin1().left(2).toStdString();
    if (id.size() != 2) return std::string();
    const char* type = ListTypeOfRoot(rootIndex);
    QString question;
    // A clash within the download list is asked about before a clash with the printer or drive,
    // whose IDs are matched on the letter id[1] alone. Any answer but Yes returns an empty ID.
    if (DownloadList.Find(type, id) >= 0)
        question = PageText(FerrunTexts.Msg_ExistInList, "Duplicate file in download list. Do you want to overwrite it ?");
    else if (used.count(id[1]))
        question = PageText(FerrunTexts.Msg_ExistInPrinter, "Duplicate file in printer. Do you want to overwrite it ?");
    if (!question.isEmpty() && dialogs::MessageBox(nullptr, question, QStringLiteral("Ferrun"), dialogs::Yes | dialogs::No,
                                                   dialogs::Icon::Warning) != dialogs::Result::Yes)
        return std::string();
    // On Yes the older list entry of the same type and ID is removed, so the list does not hold it
    // twice.
    const long long old = DownloadList.Find(type, id);
    if (old >= 0) RemoveListEntry(old);
    return id;
}

void TFerrunFrame::PrepareSoftFont()
{
    // Soft fonts take the prefix "V"; the font dialog appears only after an ID is chosen.
    const std::string id = ChooseFontId("V", RootSoftFont);
    if (id.size() != 2) return;
    if (dialogs::Exec(mFontDialog) != QDialog::Accepted) return;
    const std::string path = PreparedFontPath(TempFolder(), ProgramWord(), "_" + id + ".Bin");
    // An older prepared file of the same name is removed first.
    RemoveTempFile(path);
    const std::string command = SoftFontCommand(id[1]);
    QByteArray stream(command.data(), static_cast<qsizetype>(command.size()));
    WriteSoftFontHeader(stream);
    // One glyph for each code from 32 to 255 follows the command and the header; the text appended
    // after them ends the stream.
    for (int code = 32; code <= 255; ++code) WriteSoftFontGlyph(code, stream);
    stream += "AA\nBB\n";
    SaveWholeFile(path, stream.toStdString());
    // The list records the saved file's size as read back from disk.
    DownloadList.Append(downloadtype::Fnt, id, path, FileSizeOf(path));
    RefreshDownloadGrid();
}

void TFerrunFrame::PrepareTrueTypeFont()
{
    TfrmDownloadTTFSelect chooser(parentWidget() ? parentWidget() : this);
    SetText(chooser.Button1, CommonTexts.OK);
    SetText(chooser.Button2, CommonTexts.Cancel);
    // The dialog's result is not checked; an empty ChosenName is what stops here.
    dialogs::Exec(&chooser);
    const std::string name = chooser.ChosenName;
    const std::string fontPath = chooser.ChosenPath;
    if (name.empty()) return;
    // The name goes into the printer command line, so a control character is refused before the
    // font file is read or an ID is asked for.
    if (HasControlCharacter(name)) {
        dialogs::MessageBox(this, QStringLiteral("The font name holds a control character and cannot be sent."),
                            QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Error);
        return;
    }
    const std::string font = LoadWholeFile(fontPath);
    const std::string id = ChooseFontId("T", RootTrueType);
    if (id.size() != 2) return;
    const std::string path = PreparedFontPath(TempFolder(), ProgramWord(), "_" + id + ".Bin");
    RemoveTempFile(path);
    const std::string file = TrueTypeFontFile(id[1], name, font);
    SaveWholeFile(path, file);
    // Here the size is that of the built bytes, not read back from disk.
    DownloadList.Append(downloadtype::Ttf, id, path, static_cast<int64_t>(file.size()));
    RefreshDownloadGrid();
}

void TFerrunFrame::PrepareTrueTypeTable()
{
    mOpenDialog.InitialDir = Text(ProgramFolder() + "/TTF_Table/");
    mOpenDialog.Filter = QStringLiteral("*.bin (True Type Font Table)|*.bin|*.* |*.*");
    if (!mOpenDialog.Execute(this)) return;
    const QByteArray chosen = mOpenDialog.FileName.toLocal8Bit();
    const std::string source(chosen.constData(), static_cast<size_t>(chosen.size()));
    // The table name comes from the chosen file's name and goes into the command line, so it gets
    // the same check as a font name.
    const std::string name = TableNameOf(source);
    if (HasControlCharacter(name)) {
        dialogs::MessageBox(this, QStringLiteral("The table's file name holds a control character and cannot be sent."),
                            QStringLiteral("Ferrun"), dialogs::Ok, dialogs::Icon::Error);
        return;
    }
    const std::string table = LoadWholeFile(source);
    const std::string id = ChooseFontId("T", RootTtfTable);
    if (id.size() != 2) return;
    // "_Table" before the ID keeps a table's prepared file apart from a TrueType font's file of
    // the same ID.
    const std::string path = PreparedFontPath(TempFolder(), ProgramWord(), "_Table" + id + ".Bin");
    const std::string file = TrueTypeTableFile(id[1], name, table);
    SaveWholeFile(path, file);
    DownloadList.Append(downloadtype::TtfTable, id, path, static_cast<int64_t>(file.size()));
    RefreshDownloadGrid();
}

void TFerrunFrame::PrepareAsianFont()
{
    TDownLoadAsianFontForm generator(this);
    if (!FerrunTexts.Title_SelAsianFont.empty()) generator.setWindowTitle(Text(FerrunTexts.Title_SelAsianFont));
    SetText(generator.rbBig5, FerrunTexts.RBtn_Big5);
    SetText(generator.rbGB, FerrunTexts.RBtn_GB);
    SetText(generator.rbJapan, FerrunTexts.RBtn_JP);
    SetText(generator.rbKorean, FerrunTexts.RBtn_KO);
    SetText(generator.btDownload, FerrunTexts.Btn_CreateFontFile);
    if (!FerrunTexts.Title_SelFontName.empty()) generator.IdCaption = Text(FerrunTexts.Title_SelFontName);
    if (!FerrunTexts.Lbl_FontName.empty()) generator.IdLabel = Text(FerrunTexts.Lbl_FontName);
    if (!CommonTexts.OK.empty()) generator.IdButton = Text(CommonTexts.OK);
    if (!FerrunTexts.Msg_ExistInList.empty()) generator.MsgExistInList = Text(FerrunTexts.Msg_ExistInList);
    if (!FerrunTexts.Msg_ExistInPrinter.empty()) generator.MsgExistInPrinter = Text(FerrunTexts.Msg_ExistInPrinter);
    generator.ProgramFolder = ProgramFolder();
    generator.ProgramWord = ProgramWord();
    // A drive lists "AZ" and the ID as the object file's name; a printer lists the ID first.
    generator.PrinterIds = UsedFontIds(ChildTexts(RootAsianFont), UsbMode(), 2);
    // IDs already in the list: Asian entries are named "AZ" plus the ID, so the third character is
    // the ID letter; names of two characters or fewer are skipped.
    for (size_t i = 0; i < DownloadList.Count(); ++i)
        if (DownloadList.DownloadTypes[i] == downloadtype::Asian && DownloadList.DownloadNames[i].size() > 2)
            generator.ListIds.insert(DownloadList.DownloadNames[i][2]);
    // The generator writes the file itself; an empty ObjectName means nothing was made.
    if (dialogs::Exec(&generator) != QDialog::Accepted || generator.ObjectName.empty()) return;
    // A list entry with the same object name is replaced, not duplicated.
    const long long old = DownloadList.Find(downloadtype::Asian, generator.ObjectName);
    if (old >= 0) RemoveListEntry(old);
    DownloadList.Append(downloadtype::Asian, generator.ObjectName, generator.FilePath, generator.FileSize);
    RefreshDownloadGrid();
}

void TFerrunFrame::WriteSoftFontHeader(QByteArray& stream)
{
    // Each call builds its glyph source from the dialog's current font, so header and glyphs share
    // a font only while the dialog's choice stays unchanged between calls.
    QtSoftGlyphSource source(mFontDialog->currentFont());
    const std::string header = SoftFontHeader(source.Metrics());
    stream.append(header.data(), static_cast<qsizetype>(header.size()));
}

void TFerrunFrame::WriteSoftFontGlyph(int code, QByteArray& stream)
{
    // Codes outside 32 to 255, and glyphs the source cannot draw, add nothing to the stream.
    if (code < 32 || code > 255) return;
    QtSoftGlyphSource source(mFontDialog->currentFont());
    SoftGlyphPicture picture;
    if (!source.Draw(code, picture)) return;
    // The glyph is placed with the font's descent taken from the same source.
    const std::string glyph = SoftFontGlyph(code, picture, source.Metrics().descent);
    stream.append(glyph.data(), static_cast<qsizetype>(glyph.size()));
}

// Metrics come from the font with the bit-drawing settings, on the 96 dots per inch canvas.
QFontMetrics TFerrunFrame::GetFontMetrics() { return QFontMetrics(BitFont(mFontDialog->currentFont()), &MetricsDevice()); }

uint16_t TFerrunFrame::ToBigEndian16(uint16_t value) { return ::ToBigEndian16(value); }

void TFerrunFrame::ClearPicture(QImage& picture) { picture.fill(Qt::white); }

// The blank counts run on the packed one-bit picture, so a pixel counts as blank when its grey is
// 128 or more.
int TFerrunFrame::CountBlankTopRows(const QImage& bitmap) { return ::CountBlankTopRows(PictureOf(bitmap)); }

int TFerrunFrame::CountBlankBottomRows(const QImage& bitmap) { return ::CountBlankBottomRows(PictureOf(bitmap)); }

int TFerrunFrame::CountBlankLeftColumns(const QImage& bitmap) { return ::CountBlankLeftColumns(PictureOf(bitmap)); }
