#pragma once
// Blocking work of a step runs on a worker thread while the user-interface
// thread keeps processing everything but user input: windows repaint and the
// busy window's animation keeps moving, but no click or key starts anything
// until the work has ended.  Input that arrives meanwhile is delivered
// afterwards, in order.

#include "core/platform/blocking.h"

namespace shell {

class QtBlockingRunner final : public platform::BlockingRunner {
public:
    // Called on the user-interface thread: runs `work` on a worker thread
    // and returns when it has ended.  The work's exception is rethrown here
    // and its platform::lastError() becomes this thread's.  Called on any
    // other thread (or without an application object), runs `work` inline.
    //
    // The work must not touch widgets; it may post to them.
    void run(const std::function<void()>& work) override;
};

// Program start-up installs the runner for the whole run; uninstall puts
// back whatever runner was there before install.
void installQtBlockingRunner();
void uninstallQtBlockingRunner();

}  // namespace shell
