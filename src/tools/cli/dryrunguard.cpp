/*
 * Decides what a signal does around a dry run: pass it to the confined child, or remove the
 * guarded copy, or call the plain handler, in that order. The copy's paths are published to the
 * signal thread through one atomic flag.
 */
#include "tools/cli/dryrunguard.h"

#include "core/platform/sandbox.h"
#include "core/update/dryruncopy.h"
#include "tools/cli/terminal.h"

#include <QFile>

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace cli {

namespace {

// Written once before `guarded` is set, read on the signal thread after.
std::string gCopy;
std::string gDelta;
std::atomic<bool> gGuarded{false};

bool removeGuardedCopy() {
    if (!gGuarded.load(std::memory_order_acquire)) return false;
    ::unlink(gCopy.c_str());
    ::unlink(gDelta.c_str());
    return true;
}

}  // namespace

void guardDryRunCopy(const QString& copy) {
    gCopy = QFile::encodeName(copy).toStdString();
    gDelta = steps::deltaPath(gCopy);
    // The release store pairs with the acquire load in removeGuardedCopy: a thread that sees true
    // also sees both finished paths.
    gGuarded.store(true, std::memory_order_release);
}

void catchDryRunInterrupts(std::atomic<bool>& flag, std::function<void(int)> onSignal,
                           std::function<void(int)> onCopyRemoved) {
    catchInterrupts(flag, [onSignal = std::move(onSignal), onCopyRemoved = std::move(onCopyRemoved)](int signal) {
        if (platform::forwardToConfinedChild(signal)) return;
        if (removeGuardedCopy()) {
            if (onCopyRemoved) onCopyRemoved(signal);
            return;
        }
        if (onSignal) onSignal(signal);
    });
}

void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // catchInterrupts leaves the signal blocked, and a blocked one would stay pending after raise
    // instead of ending the program.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);  // not reached: the default action ends the program
}

}  // namespace cli
