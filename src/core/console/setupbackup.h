#pragma once
// Setup program backup and copy: a time-stamped copy of the old setup
// program in "backup_br" beside it, then the new setup program over the old.

#include "core/console/stephost.h"

#include <QDateTime>
#include <functional>

namespace steps {

using Clock = std::function<QDateTime()>;

// True when the backup was written and the new program copied over the old
// one.  `now` gives the time for the backup name (the local clock by default).
bool SetupBackupCopy(const QString& oldSetupText, const QString& newSetupText, StepHost& host,
                     const Clock& now = {});

// "YYYYMMDD_hhmmss_setup.exe" for `time`.
QString setupBackupName(const QDateTime& time);

}  // namespace steps
