/*
 * Reads the custom command buttons from Customize.ini, shows them on the diagnostics page, and can
 * open an editor to change and save them. LoadCustomButtons always reads and applies first. With
 * editFlag 1 it fills the editor from the loaded texts and the page's present commands, writes the
 * edited set on OK, then calls itself with editFlag 0 so the page shows what the file holds.
 */
#include "pages/diagnostics/CustomButtons.h"

#include "pages/diagnostics/Frame_Medrix.h"
#include "pages/diagnostics/MedrixText.h"
#include "platform/RegularFile.h"
#include "services/Clanguage.h"
#include "services/Dialogs.h"
#include "services/IniFile.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Button texts and commands are shown byte for byte as Latin-1, and Bytes turns them back the same
// way; characters outside Latin-1 do not come back unchanged.
QString Latin1(const std::string& bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

std::string Bytes(const QString& text)
{
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

std::string CustomizeIniPath(const std::string& programFolder)
{
    std::string folder = programFolder;
    if (folder.empty()) {
        // The executable's folder, in the local 8-bit encoding, and only when no folder is given.
        const QByteArray dir = QCoreApplication::applicationDirPath().toLocal8Bit();
        folder.assign(dir.constData(), static_cast<size_t>(dir.size()));
    }
    // A '/' is added only when missing, so "dir" and "dir/" give the same path.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "Customize.ini";
}

void LoadCustomButtons(TMedrixFrame& page, int editFlag, const CustomizeOptions& options)
{
    const std::string path = CustomizeIniPath(options.programFolder);
    IniFile ini(path);   // a missing or unreadable file reads as empty: no buttons
    const medrix::CustomButtons loaded = medrix::ReadCustomButtons(ini);
    page.ApplyCustomButtons(loaded);
    if (editFlag != 1) return;

    TCustomizeForm form(options.parent, options.metrics);
    form.setWindowTitle(options.caption);
    form.Ed_BtnNo->setText(QString::number(loaded.BtnNo));
    if (options.texts) {
        const CustomizeEditorTexts& t = *options.texts;
        form.Btn_OK->setText(LanguageText(t.Ok));
        form.Btn_Cancel->setText(LanguageText(t.Cancel));
        form.Lbl_BtnNo->setText(LanguageText(t.Lbl_BtnNo));
        for (QLabel* l : form.Lbl_Text) l->setText(LanguageText(t.Lbl_Text));
        for (QLabel* l : form.Lbl_Cmd) l->setText(LanguageText(t.Lbl_Cmd));
    }
    for (int i = 0; i < medrix::kCustomButtonCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        form.Edit[k]->setText(Latin1(loaded.Texts[k]));
        // Commands are edited with LF line ends and stored with CR LF by the ToCrLf step on
        // saving.
        form.Memo[k]->setPlainText(Latin1(medrix::ToLf(page.CustomCommands[k])));
    }

    if (dialogs::Exec(&form) == QDialog::Accepted) {
        medrix::CustomButtons edited;
        // The count stored is CheckButtonCount's value, not the raw text of the field.
        edited.BtnNo = medrix::CheckButtonCount(Bytes(form.Ed_BtnNo->text())).value;
        for (int i = 0; i < medrix::kCustomButtonCount; ++i) {
            const size_t k = static_cast<size_t>(i);
            edited.Texts[k] = Bytes(form.Edit[k]->text());
            edited.Commands[k] = medrix::ToCrLf(Bytes(form.Memo[k]->toPlainText()));
        }
        // An existing file that cannot be read is not replaced by one holding only the buttons.
        IniFile out;
        std::string error;
        // A missing file counts as readable; an existing one is loaded first so the save writes
        // the buttons into what it already held.
        const bool readable = !platform::PathExists(path) || out.Load(path, &error);
        if (readable) medrix::WriteCustomButtons(out, edited);
        // Save runs only when the file was readable; either failure shows the error text.
        if (!readable || !out.Save(path, false, &error)) {
            dialogs::MessageBox(options.parent, QString::fromLocal8Bit(error.c_str()), QCoreApplication::applicationName(), dialogs::Ok,
                                dialogs::Icon::Error);
        }
    }
    // The reload runs after OK and after Cancel alike, and editFlag 0 keeps the recursion to one
    // level.
    LoadCustomButtons(page, 0, options);
}

void mi_CustomizeClick(TMedrixFrame& page, const CustomizeOptions& options) { LoadCustomButtons(page, 1, options); }
