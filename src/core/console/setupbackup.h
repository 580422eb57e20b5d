#pragma once
// Setup program backup and copy: a time-stamped copy of the old setup
// program in "backup_br" beside it, then the new setup program over the old.

#include "core/console/stephost.h"

#include <QDateTime>
#include <functional>

namespace steps {

using Clock = std::function<QDateTime()>;

// The texts of the step's fields.
struct SetupBackupInput {
    QString oldSetupText;  // the installed setup program ("元SETUP")
    QString newSetupText;  // the one that replaces it ("新SETUP")
    Clock now = {};        // the time for the backup name (the local clock by default)
};

// True when the backup was written and the new program copied over the old
// one.
bool SetupBackupCopy(const SetupBackupInput& input, StepHost& host);

// "YYYYMMDD_hhmmss_setup.exe" for `time`.
QString setupBackupName(const QDateTime& time);

}  // namespace steps
