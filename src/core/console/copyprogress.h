#pragma once
// What a long file copy shows while it runs (a backup, a restore, the data
// migration's replacement of the product database): the bytes done and
// the total, the rate and the time left, after the step's own detail text,
// in the busy window's detail line (the terminal's status line for the
// command-line programs).  A copy of 256 MB or less shows its detail text
// alone: it is done in a moment.

#include "core/console/stephost.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace steps {

// Copies above this size show their progress.
inline constexpr std::uint64_t kCopyProgressFrom = 256ull * 1024 * 1024;

// "1.20 GB / 6.00 GB（20%）  250 MB/秒  残り 0:00:19": `done` of `total`
// bytes after `elapsedMs`; the rate and the time left once a moment has
// passed.
QString CopyProgressText(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMs);

// A progress callback for platform::CopyOptions: shows `detail` and the
// progress of a copy of `total` bytes on `host`, at most every 400 ms (so
// at least twice a second while bytes move), and at the end.  It may be
// called on the thread that runs the copy (platform::runBlocking): the
// detail line is then set on the program's main thread.  Empty (nothing to
// call) for a copy of kCopyProgressFrom bytes or less.
std::function<void(std::uint64_t)> CopyProgress(StepHost& host, const QString& detail, std::uint64_t total);

// Sets the detail line from any thread: at once on the main thread (or
// without an application), otherwise queued to it.
void SetDetailFromAnyThread(StepHost& host, const QString& text);

}  // namespace steps
