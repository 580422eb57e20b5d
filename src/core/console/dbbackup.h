#pragma once
// Database backup: one generation, "br_bk01.gdb" in the folder "backup_br"
// beside the database.

#include "core/console/stephost.h"

#include <cstdint>
#include <functional>

namespace steps {

struct BackupOptions {
    // Record the backup's size in bytes and digest (BackupRecord::BackupContent),
    // taken as the copy writes it.
    bool recordContent = false;
    // How long a database that another process still holds is waited for:
    // right after the service was stopped, the server may still be closing it.
    std::uint32_t holdWaitMs = 0;
    // Asked between the copy's chunks: true stops it, and the backup fails
    // (the program is asked to stop).
    std::function<bool()> cancelled = {};
};

// The step's field and how the backup is taken.
struct BackupInput {
    QString sourceText;  // the database ("元DB"): trimmed, a plain path
    BackupOptions options = {};
};

// Copies the database named by `input.sourceText` to the backup file and
// records it in `record` (which the restore after a failed run reads).  The database is held from its
// measurement to the end of the copy (platform::FileHold), so the server
// cannot attach it meanwhile and the backup is of one state.  True when the
// backup file was written; false is a failure that keeps an update's scripts
// from running (Maintenance::ErrorFlag).  A database
// that another process has open fails as a failed copy does, before
// anything is changed; one in the server's backup lock (backuplock.h) is
// refused through the host's error report, also before anything changed.  The size measurement's EInOutError (a file that
// cannot be opened for reading and writing) is not caught.
bool DBBackup(const BackupInput& input, StepHost& host, BackupRecord& record);

// Backup folder of a file: its folder part followed by "backup_br".
QString backupFolder(const QString& path);

// The backup folder, made when it is not there: said only once it is;
// else why it is not (a file of that name, a folder that cannot be written
// to, the reason in platform::lastError()), and false.
bool makeBackupFolder(const QString& folder, corelog::ProcessLog& log);

}  // namespace steps
