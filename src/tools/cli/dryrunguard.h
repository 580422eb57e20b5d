#pragma once
// The interrupts of a program that has a dry run, and the life of the dry
// run's copy in its confined run, on top of catchInterrupts.  The program
// that makes the copy passes a signal on to the confined run while that
// runs; the confined run removes the copy on a signal (the real database
// left its backup lock when the copy was made, and nothing of the copy is
// kept) before the program ends.

#include <QString>

#include <atomic>
#include <functional>

namespace cli {

// catchInterrupts(flag) for the whole program: the flag is set, then a
// signal goes to the dry run's confined run while one runs
// (platform::forwardToConfinedChild) and no further.  Otherwise, in the
// confined run once guardDryRunCopy has named the copy, the copy and the
// delta file that a backup lock on it left are removed and
// `onCopyRemoved(signal)` ends the program; without a copy, `onSignal`.
// Throws as catchInterrupts does.
void catchDryRunInterrupts(std::atomic<bool>& flag, std::function<void(int)> onSignal = {},
                           std::function<void(int)> onCopyRemoved = {});

// From now on a signal removes the copy at `copy` (catchDryRunInterrupts).
void guardDryRunCopy(const QString& copy);

// Ends the program through `signal` with its default action, so that the
// program waiting for it sees it ended by that signal (128 + signal).
[[noreturn]] void endBySignal(int signal);

}  // namespace cli
