#pragma once
// Processes and time.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace platform {

// Starts `program` with `arguments` as a new process, without a shell and
// without waiting for it, its standard streams on /dev/null.  False (with
// lastError()) when it cannot be started.
bool startProcess(const QString& program, const QStringList& arguments);

// Test hook: while set, startProcess() calls it instead of starting
// anything (and returns its result).  Empty restores the real start.
void setProcessStarterForTesting(std::function<bool(const QString&, const QStringList&)> starter);

// For a child process, between its fork and its exec: no signal blocked,
// and SIGINT, SIGTERM, SIGHUP and SIGPIPE back at their defaults, whatever
// this process blocks or ignores (a command-line program blocks them in
// every thread and waits for them in one of its own).  A server that a
// child starts must stop when it is told to.  Async-signal-safe.
void resetSignalsForChild() noexcept;

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t tickCount();

// Blocks the calling thread.
void sleepMs(std::uint32_t ms);

}  // namespace platform
