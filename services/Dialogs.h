// Every message box, file dialog and modal dialog of the program goes through here, so that
// tests can answer them without a person and offscreen runs never hang.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum Button { Ok = 1, Yes = 2, No = 4, Cancel = 8 };
enum class Result { Ok, Yes, No, Cancel };

struct MessageRequest {
    QString text;
    QString caption;
    int buttons = Ok;
    Icon icon = Icon::None;
    int defaultButton = 0;   // the button Return chooses; 0 leaves the choice to the box
};

struct FileRequest {
    bool save = false;
    QString caption;
    QString filter;      // Qt form, for example "rcp (*.rcp)"
    QString fileName;    // proposed name
};

// A message box with the given buttons; gives the button chosen. defaultButton is the one that
// Return chooses (a question whose Yes changes a printer gives No); 0 leaves it to the box.
Result MessageBox(QWidget* parent, const QString& text, const QString& caption, int buttons, Icon icon,
                  int defaultButton = 0);
// A plain message with an OK button, captioned with the application's title.
void ShowMessage(const QString& text);
// The application's box for an exception that reached an event handler.
void ShowException(const QString& message);
// File dialogs; an empty name when the user cancels.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& fileName = {});
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& fileName = {});
// Runs a dialog modally; gives QDialog::Accepted or QDialog::Rejected.
int Exec(QDialog* dialog);

// Hooks for tests. Any hook left empty uses the real dialog.
struct Hooks {
    std::function<Result(const MessageRequest&)> message;
    std::function<QString(const FileRequest&)> file;
    std::function<int(QDialog*)> exec;
};
void SetHooks(const Hooks& hooks);
void ResetHooks();

// For runs without a person at the screen (the tests start the programs as processes): when the
// environment names a file in RALVO_DIALOG_LOG, every message box is appended to that file as
// "caption|text" and answered with OK (No where it asks Yes or No), and dialogs and file dialogs
// are cancelled.
void InstallDialogLogFromEnvironment();

// Runs an event handler; an exception that escapes it is shown in the exception box and the
// program goes on.
void RunGuarded(const std::function<void()>& handler);

}  // namespace dialogs
