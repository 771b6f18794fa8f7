#include "services/BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <map>

namespace busy {

namespace {

struct State {
    const QCoreApplication* app = nullptr;   // the application the state belongs to
    // Each busy owner with the number of modal boxes that were up when it turned busy.
    std::map<const void*, int> owners;
    int pauses = 0;
    bool pushed = false;   // our wait cursor is on the application's stack
};

State& Current()
{
    static State state;
    return state;
}

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<const QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

// Pushes or pops the one wait cursor this module owns so that it shows exactly while some owner
// is busy that a modal box shown since does not cover (a dialog that turns busy while it is up
// shows the wait cursor; the window beneath it, busy before, does not).
void Sync()
{
    State& s = Current();
    if (s.app != QCoreApplication::instance()) {
        // A new application object has a cursor stack of its own.
        s.app = QCoreApplication::instance();
        s.pushed = false;
    }
    bool wanted = false;
    for (const auto& entry : s.owners) {
        if (entry.second >= s.pauses) wanted = true;
    }
    if (wanted == s.pushed) return;
    if (wanted) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
    s.pushed = wanted;
}

}  // namespace

void SetBusy(const void* owner, bool busy)
{
    if (!owner || !OnGuiThread()) return;
    State& s = Current();
    if (busy) {
        s.owners.emplace(owner, s.pauses);
    } else {
        s.owners.erase(owner);
    }
    Sync();
}

bool IsBusy(const void* owner) { return Current().owners.count(owner) != 0; }

bool AnyBusy() { return !Current().owners.empty(); }

bool CursorShown() { return Current().pushed; }

Scope::Scope(const void* owner) : owner_(owner), wasBusy_(IsBusy(owner)) { SetBusy(owner_, true); }

Scope::~Scope()
{
    if (!wasBusy_) SetBusy(owner_, false);
}

Pause::Pause() : active_(OnGuiThread())
{
    if (!active_) return;
    ++Current().pauses;
    Sync();
}

Pause::~Pause()
{
    if (!active_) return;
    --Current().pauses;
    Sync();
}

}  // namespace busy
