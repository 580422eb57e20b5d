/*
 * Runs a blocking callable on a worker thread while a nested event loop keeps the application's
 * thread serving timers, paints and posted events. User input is kept out by two means together:
 * the loop's exclude flag and a filter on the application object that stores copies. The
 * callable's exception and last-error value travel back through locals of run(), read after the
 * worker has been joined. Install and uninstall swap one runner in and out of the platform layer,
 * remembering the one it displaced.
 */
#include "shell/QtBlockingRunner.h"

#include "core/platform/lasterror.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <memory>
#include <vector>

namespace shell {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// ExcludeUserInputEvents keeps the window system's input queued, but input
// that reaches the application another way (posted events, synchronous
// delivery) would still be dispatched.  This filter holds such events back
// while the work runs and posts copies of them, in order, afterwards.
class InputHold final : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    // Covers an exit that never reached release(); after release() the second removal has no
    // effect.
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    void release() {
        QCoreApplication::instance()->removeEventFilter(this);
        // postEvent() takes ownership, hence event.release(). If the receiver was destroyed
        // meanwhile its QPointer is null, the event stays in held_ and clear() frees it.
        for (auto& [receiver, event] : held_)
            if (receiver) QCoreApplication::postEvent(receiver, event.release());
        held_.clear();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!isUserInput(event->type())) return false;
        // The original belongs to whoever is delivering it and may end with that call, so a heap
        // copy is kept; returning true then stops the delivery.
        held_.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

platform::BlockingRunner* g_previous = nullptr;
std::unique_ptr<QtBlockingRunner> g_installed;

}  // namespace

void QtBlockingRunner::run(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A nested run() made by the work itself arrives on the worker thread and so ends up here,
    // inline, without a second thread.
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }

    std::exception_ptr error;
    // Carried both ways: the worker starts with this thread's value and leaves its own here, even
    // after a throw. Neither this nor error needs a lock, because they are read after wait().
    int lastError = platform::lastError();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        platform::setLastError(lastError);
        // An exception leaving a thread function would terminate the program, so it is stored and
        // rethrown on the calling thread.
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        lastError = platform::lastError();
    }));

    {
        InputHold hold;
        QEventLoop loop;
        // Queued to this thread: quit() runs inside exec() even when the
        // work ends before exec() has started.
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // finished is emitted while the thread is still winding down, and destroying a running
        // QThread is fatal. If something else ends the loop early, this also blocks until the work
        // is over.
        worker->wait();
        hold.release();
    }

    platform::setLastError(lastError);
    if (error) std::rethrow_exception(error);
}

void installQtBlockingRunner() {
    if (g_installed) return;
    g_previous = platform::blockingRunner();
    g_installed = std::make_unique<QtBlockingRunner>();
    platform::setBlockingRunner(g_installed.get());
}

void uninstallQtBlockingRunner() {
    if (!g_installed) return;
    // A runner someone else set after ours is left in place. The pointer is swapped before
    // reset(), so the platform layer does not keep one to a destroyed object.
    if (platform::blockingRunner() == g_installed.get()) platform::setBlockingRunner(g_previous);
    g_installed.reset();
    g_previous = nullptr;
}

}  // namespace shell
