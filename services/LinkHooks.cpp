#include "services/LinkHooks.h"

#include "link/LinkState.h"
#include "services/Dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A question handed to the user-interface thread and its answer.
struct PendingQuestion {
    std::mutex mu;
    std::condition_variable cv;
    bool answered = false;
    bool answer = false;
};

bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool AskHere()
{
    return dialogs::MessageBox(nullptr, QStringLiteral("Continue ? \r\n[Y] Continue \r\n[N] Stop"),
                               QStringLiteral("IO Error (ERROR_IO_PENDING)"), dialogs::Yes | dialogs::No,
                               dialogs::Icon::Warning) == dialogs::Result::Yes;
}

}  // namespace

bool AskContinueStalledWrite()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || LinkShuttingDown()) return false;
    if (OnGuiThread()) return AskHere();
    // Asked on the user-interface thread while only this worker waits; the wait gives up with No
    // once the program is closing, so a window waiting for this worker never deadlocks.
    auto pending = std::make_shared<PendingQuestion>();
    QMetaObject::invokeMethod(
        app,
        [pending] {
            const bool answer = !LinkShuttingDown() && AskHere();
            std::lock_guard<std::mutex> lock(pending->mu);
            pending->answer = answer;
            pending->answered = true;
            pending->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(pending->mu);
    while (!pending->answered) {
        if (LinkShuttingDown()) return false;
        pending->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return pending->answer;
}

void InstallLinkHooks()
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.pump = [] {
            if (OnGuiThread()) QCoreApplication::processEvents();
        };
        s.askContinueStalledWrite = AskContinueStalledWrite;
        // A worker thread asked to stop (the update page's Stop) gives up a blocked send.
        s.stopRequested = [] {
            QThread* t = QThread::currentThread();
            return t && t->isInterruptionRequested();
        };
    });
}
