/*
 * Connects the link layer to the Qt shell: its settings get a pump that runs pending events only
 * on the GUI thread, and a stalled-write question asked on the GUI thread while a worker caller
 * waits for the answer.
 */
#include "shell/LinkHooks.h"

#include "link/LinkState.h"
#include "shell/Dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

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
    if (!app) return false;
    if (OnGuiThread()) return AskHere();
    bool answer = false;
    // From a worker thread the box runs on the application's thread, and BlockingQueuedConnection
    // waits until it has run, so capturing answer by reference stays valid.
    QMetaObject::invokeMethod(app, [&answer] { answer = AskHere(); }, Qt::BlockingQueuedConnection);
    return answer;
}

void InstallLinkHooks()
{
    UpdateLinkSettings([](LinkSettings& s) {
        s.pump = [] {
            if (OnGuiThread()) QCoreApplication::processEvents();
        };
        s.askContinueStalledWrite = AskContinueStalledWrite;
    });
}
