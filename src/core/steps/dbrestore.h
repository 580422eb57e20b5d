#pragma once
// Restore after a failed update run: the database file is put back from
// this run's backup, while the database service is stopped.

#include "core/steps/stephost.h"

namespace steps {

// The database service stopped and started around the file copy.
inline const QString kDatabaseService = QStringLiteral("InterBaseGuardian");

// Decides between putting the backup back and refusing: the backup must
// exist and have the size in kilobytes the database had at backup time.
// Every outcome is reported with the host's error report.  True when the
// backup was put back.  The size measurement's EInOutError is not caught.
bool RestoreGuard(const BackupRecord& record, const QString& targetText, StepHost& host);

// Copies the backup over the database file at `databaseText` (trimmed).
// The file is replaced only once the copy is complete, and keeps the owner
// and mode of the file it replaces.  True when the backup is in place.
bool DBRestore(const QString& databaseText, const BackupRecord& record, StepHost& host);

// The copy of DBRestore alone, for a caller that has stopped the service
// itself: the backup file over the database file (`database` as it stands),
// replaced only once complete, keeping the owner and mode of the file it
// replaces.  False (with lastError()) when the database file is as it was.
bool CopyBackupOver(const QString& backupFile, const QString& database);

}  // namespace steps
