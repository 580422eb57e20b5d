#pragma once
// Processes and time.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace platform {

// Starts `program` with `arguments` as a new process, without a shell and
// without waiting for it.  False (with lastError()) when it cannot be started.
bool startProcess(const QString& program, const QStringList& arguments);

// Test hook: while set, startProcess() calls it instead of starting
// anything (and returns its result).  Empty restores the real start.
void setProcessStarterForTesting(std::function<bool(const QString&, const QStringList&)> starter);

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t tickCount();

// Blocks the calling thread.
void sleepMs(std::uint32_t ms);

}  // namespace platform
