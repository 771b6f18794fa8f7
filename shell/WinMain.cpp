#include "shell/WinMain.h"

#include "link/LinkState.h"
#include "platform/DisplayProbe.h"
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

#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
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

namespace {

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "(where: why)", or "(why)" when the place is the display's own name.
std::string Reason(const platform::DisplayReach& reach, const std::string& name)
{
    if (reach.where.empty() || reach.where == name) return "(" + reach.error + ")";
    return "(" + reach.where + ": " + reach.error + ")";
}

}  // namespace

DisplayEnvironment DisplayEnvironmentOfProcess()
{
    DisplayEnvironment e;
    e.qpaPlatform = EnvironmentText("QT_QPA_PLATFORM");
    e.display = EnvironmentText("DISPLAY");
    e.waylandDisplay = EnvironmentText("WAYLAND_DISPLAY");
    e.waylandSocket = EnvironmentText("WAYLAND_SOCKET");
    e.runtimeFolder = EnvironmentText("XDG_RUNTIME_DIR");
    return e;
}

std::string UnreachableDisplayMessage(const std::string& word, const DisplayEnvironment& e)
{
    // The window systems the application object may choose: those QT_QPA_PLATFORM lists (in its
    // order, each tried when the one before fails), else the X display and a Wayland display when
    // they are named.
    bool x = false;
    bool wayland = false;
    if (e.qpaPlatform.empty()) {
        x = !e.display.empty();
        wayland = !e.waylandDisplay.empty() || !e.waylandSocket.empty();
    } else {
        size_t from = 0;
        while (from <= e.qpaPlatform.size()) {
            size_t to = e.qpaPlatform.find(';', from);
            if (to == std::string::npos) to = e.qpaPlatform.size();
            // A platform's options follow its name after a ":".
            std::string name = e.qpaPlatform.substr(from, to - from);
            name = Lower(name.substr(0, name.find(':')));
            if (name == "xcb") {
                x = true;
            } else if (name.rfind("wayland", 0) == 0) {
                wayland = true;
            } else if (!name.empty()) {
                return std::string();  // a platform that needs no display server: nothing to ask
            }
            from = to + 1;
        }
    }
    // A Wayland connection handed over already made is not ours to try.
    if (wayland && !e.waylandSocket.empty()) return std::string();

    std::vector<std::string> unreachable;
    if (x) {
        if (e.display.empty()) {
            unreachable.push_back("an X display (DISPLAY is not set)");
        } else {
            const platform::DisplayReach reach = platform::ProbeXDisplay(e.display, e.xSocketFolder);
            if (reach.reachable) return std::string();
            unreachable.push_back("the display " + e.display + " " + Reason(reach, e.display));
        }
    }
    if (wayland) {
        const std::string name = e.waylandDisplay.empty() ? std::string("wayland-0") : e.waylandDisplay;
        const platform::DisplayReach reach = platform::ProbeWaylandDisplay(name, e.runtimeFolder);
        if (reach.reachable) return std::string();
        unreachable.push_back("the Wayland display " + name + " " + Reason(reach, name));
    }
    if (unreachable.empty()) return std::string();
    std::string message = word + " cannot connect to " + unreachable[0];
    for (size_t i = 1; i < unreachable.size(); ++i) message += " nor to " + unreachable[i];
    return message + ". Start it from a desktop session, or with DISPLAY naming a running X server.";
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
    // Nor when the display named does not answer: the platform plugin would abort with its advice.
    const std::string unreachable = UnreachableDisplayMessage(variant.word, DisplayEnvironmentOfProcess());
    if (!unreachable.empty()) {
        std::fprintf(stderr, "%s\n", unreachable.c_str());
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
