#pragma once
// Database backup: one generation, "br_bk01.gdb" in the folder "backup_br"
// beside the database.

#include "core/steps/stephost.h"

namespace steps {

// Copies the database named by `sourceText` (trimmed; a plain path) to the
// backup file and records it in `record`.  True when the backup file was
// written; on failure the error flag is set.  The size measurement's
// EInOutError is not caught.
bool DBBackup(const QString& sourceText, StepHost& host, BackupRecord& record, bool& errorFlag);

// Backup folder of a file: its folder part followed by "backup_br".
QString backupFolder(const QString& path);

}  // namespace steps
