/*
 * Routes message boxes, file dialogs and modal dialog runs through one place. Each entry point
 * holds a busy::Pause so the usual cursor shows, then hands the request to an installed hook when
 * one is set, else to Qt. Hooks live in g_hooks under g_hooksLock and are copied out before use.
 * InstallDialogLogFromEnvironment installs hooks that log messages and answer without showing
 * anything. RunGuarded reports a handler's exceptions through the same message path.
 */
#include "services/Dialogs.h"

#include "services/AccessKeys.h"
#include "services/BusyCursor.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutex>
#include <exception>

namespace dialogs {

namespace {

QMutex g_hooksLock;
Hooks g_hooks;

Hooks CurrentHooks()
{
    // Returns a copy, so the lock is released before any hook runs and a hook may itself call
    // SetHooks.
    QMutexLocker l(&g_hooksLock);
    return g_hooks;
}

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

Result MessageBox(QWidget* parent, const QString& text, const QString& caption, int buttons, Icon icon,
                  int defaultButton)
{
    // A box shown during an exchange (a question, the message that ends it) shows the usual cursor.
    const busy::Pause usualCursor;
    Hooks h = CurrentHooks();
    // The hook answers instead of Qt; the cursor pause taken above still holds while it runs.
    if (h.message) return h.message(MessageRequest{text, caption, buttons, icon, defaultButton});
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::NoButton, parent);
    // Plain text, so markup-like characters in the message show as typed.
    box.setTextFormat(Qt::PlainText);
    if (buttons & Ok) box.addButton(QMessageBox::Ok);
    if (buttons & Yes) box.addButton(QMessageBox::Yes);
    if (buttons & No) box.addButton(QMessageBox::No);
    if (buttons & Cancel) box.addButton(QMessageBox::Cancel);
    // Only a default that is also among the shown buttons counts, and it must be a single flag;
    // any other value leaves the choice to Qt.
    switch (defaultButton & buttons) {
    case Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case No: box.setDefaultButton(QMessageBox::No); break;
    case Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    default: break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return Result::Yes;
    case QMessageBox::No: return Result::No;
    case QMessageBox::Cancel: return Result::Cancel;
    // Ok and any other return value from the box map to Result::Ok.
    default: return Result::Ok;
    }
}

void ShowMessage(const QString& text)
{
    QString title = QApplication::applicationName();
    MessageBox(nullptr, text, title, Ok, Icon::None);
}

void ShowException(const QString& message)
{
    MessageBox(nullptr, message, QApplication::applicationName(), Ok, Icon::Error);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& fileName)
{
    const busy::Pause usualCursor;
    Hooks h = CurrentHooks();
    if (h.file) return h.file(FileRequest{false, caption, filter, fileName});
    return QFileDialog::getOpenFileName(parent, caption, fileName, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& fileName)
{
    const busy::Pause usualCursor;
    Hooks h = CurrentHooks();
    if (h.file) return h.file(FileRequest{true, caption, filter, fileName});
    // The Qt dialog does not ask before overwriting; any confirmation is up to the caller.
    return QFileDialog::getSaveFileName(parent, caption, fileName, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

int Exec(QDialog* dialog)
{
    const busy::Pause usualCursor;
    // The captions are settled once the dialog is to show: its controls get their access keys,
    // and keep them through later runs of the same dialog.
    if (dialog) {
        accesskeys::AssignWindowAccessKeys(dialog);
        accesskeys::SettleWindowAccessKeys(dialog);
    }
    Hooks h = CurrentHooks();
    if (h.exec) return h.exec(dialog);
    // Without a hook the dialog is run directly, so it must not be null here.
    return dialog->exec();
}

void SetHooks(const Hooks& hooks)
{
    QMutexLocker l(&g_hooksLock);
    g_hooks = hooks;
}

void ResetHooks() { SetHooks(Hooks()); }

void InstallDialogLogFromEnvironment()
{
    // An unset or empty variable leaves the current hooks untouched.
    const QByteArray path = qgetenv("RALVO_DIALOG_LOG");
    if (path.isEmpty()) return;
    Hooks h;
    h.message = [path](const MessageRequest& r) {
        QFile log(QString::fromLocal8Bit(path));
        if (log.open(QIODevice::Append)) log.write((r.caption + QLatin1Char('|') + r.text + QLatin1Char('\n')).toUtf8());
        // Answers without user input: No when offered, else Cancel when offered without Ok, else
        // Ok. Example: Yes|No|Cancel gives No, Ok|Cancel gives Ok, Cancel alone gives Cancel.
        return (r.buttons & No) ? Result::No : (r.buttons & Cancel) && !(r.buttons & Ok) ? Result::Cancel : Result::Ok;
    };
    // Each dialog run through Exec counts as rejected without being shown.
    h.exec = [](QDialog*) { return static_cast<int>(QDialog::Rejected); };
    // Each file request gives an empty name, as if the user cancelled.
    h.file = [](const FileRequest&) { return QString(); };
    SetHooks(h);
}

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // The exception text is decoded as local 8-bit; any other thrown type gives a box with
        // empty text.
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
}

}  // namespace dialogs
