#include "shell/WinMain.h"

#include "link/LinkState.h"
#include "platform/SingleInstance.h"
#include "services/Dialogs.h"
#include "shell/FrmMain.h"
#include "services/LinkHooks.h"
#include "pages/download/FrmSelectDelimiter.h"
#include "pages/download/InputTTFontName.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/SelectID.h"
#include "pages/download/SelectTTF.h"
#include "pages/download/frmAsianFont.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

// No exception may unwind through Qt's frames: one that escapes an event handler is shown in the
// exception box and the program goes on.
class RalvoApplication : public QApplication {
public:
    RalvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            dialogs::ShowException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            dialogs::ShowException(QString());
        }
        return false;
    }
};

// With RALVO_READY_LOG naming a file, the moment the start's printer work has ended and the
// window takes input (its menu and page enabled) is added to it as a line "ready" and the
// monotonic clock's nanoseconds, for the tests and the start-up benchmark.
void NoteReady()
{
    const char* path = std::getenv("RALVO_READY_LOG");
    if (!path || !*path || LinkShuttingDown()) return;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "ready %lld\n", static_cast<long long>(now));
        std::fclose(f);
    }
}

}  // namespace

std::string InstanceLockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toLocal8Bit().toStdString();
}

namespace {

bool EnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool DisplayNamed()
{
    return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

int WinMain(int argc, char** argv, const ProgramVariant& variant, const MainFormFactory& createMainForm)
{
    // Without a display the application object could not be made: say so plainly, not with the
    // platform plugin's advice to reinstall.
    if (!DisplayNamed()) {
        std::fprintf(stderr,
                     "%s needs a graphical display, and none is named (neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set). Start it from a desktop session, or with DISPLAY naming an X server.\n",
                     variant.word.c_str());
        return 1;
    }
    RalvoApplication app(argc, argv);
    const QString word = QString::fromLatin1(variant.word.c_str());
    QApplication::setApplicationName(word);
    dialogs::InstallDialogLogFromEnvironment();

    // One instance per program; when the lock cannot be made at all the program starts anyway.
    if (AcquireInstanceLock(InstanceLockFolder(), variant.word) == InstanceLock::HeldByAnother) {
        dialogs::MessageBox(nullptr, QStringLiteral("Dulplicate Executing Program."), word + QStringLiteral(".exe"),
                            dialogs::Ok, dialogs::Icon::Information);
        return 0;
    }

    SetCurrentVariant(variant);
    UpdateLinkSettings([&](LinkSettings& s) {
        s.listLoopbackPrinters = variant.loopbackPrinters;
        // The device trees can be laid out elsewhere (the tests start the programs on fake ones).
        if (const char* sys = std::getenv("RALVO_SYS_ROOT")) s.roots.sysRoot = sys;
        if (const char* dev = std::getenv("RALVO_DEV_ROOT")) s.roots.devRoot = dev;
    });
    InstallLinkHooks();

    std::unique_ptr<TMainForm> form;
    // The dialogs the entry creates at start; nothing uses these instances.
    std::vector<std::unique_ptr<QDialog>> startupDialogs;
    try {
        form.reset(createMainForm(variant));
        form->Startup();
        form->show();
        // Once the window is up: the dialogs, then the start's printer work, served like any
        // exchange.
        TMainForm* shown = form.get();
        QTimer::singleShot(0, shown, [shown, &startupDialogs] {
            dialogs::RunGuarded([&startupDialogs] {
                startupDialogs.emplace_back(new TfrmInputTTFontName());
                // The font dialogs; creating the TrueType chooser checks the maker's font file.
                startupDialogs.emplace_back(new TDownLoadAsianFontForm());
                startupDialogs.emplace_back(new TSelectFontTypeForm());
                startupDialogs.emplace_back(new TfrmSelectID());
                startupDialogs.emplace_back(new TfrmDownloadTTFSelect());
                startupDialogs.emplace_back(new TSelectDelimiterForm());
            });
            shown->StartPrinterWork();
            NoteReady();
        });
        app.exec();
    } catch (const std::exception& e) {
        dialogs::ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        dialogs::ShowException(QString());
    }
    startupDialogs.clear();
    form.reset();
    return 0;
}
