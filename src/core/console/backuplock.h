#pragma once
// The server's backup lock on a database file (nbackup -L, ALTER DATABASE
// BEGIN BACKUP, or one that a kill or a server restart cut off): while it
// lasts the newest pages are in the delta file, not in the database file.
// A copy of the database file alone lacks them, and a file put back beside
// the delta would be read with the delta's pages over it.  Every step that
// copies a database file or puts one back asks here first, from the file's
// header page, so the answer needs neither the server nor an attachment.

#include "core/ibx/dbheader.h"

#include <QString>
#include <optional>

namespace steps {

struct BackupLock {
    ibx::BackupState state = ibx::BackupState::Stalled;  // never Normal
    QString delta;                                       // the file that holds the newest pages
};

// The backup lock of the database file at `file` (a plain path), read
// through `fd` when the caller holds the file open, else from the file.
// Empty when the file is in none, or when it holds no Firebird 3 header or
// cannot be read: the copy that follows deals with such a file as before.
std::optional<BackupLock> BackupLockOf(const QString& file, int fd = -1);

// The delta file the server uses for the database file at `file`, whether
// or not it is in a lock: the one its header names, else (also for a file
// without a readable header) the path and ".delta".
QString DeltaFileOf(const QString& file);

// For the log, when the file at `path` (a plain path) is no Firebird 3
// database by its header page ("...ではありません。") or cannot be read
// ("...を読み込めません。 - " and why); empty for a database.  A step that
// would stop the service for it or put it in a database's place asks first.
QString NotADatabaseText(const QString& path);

// For the log: which file is in the lock, where its newest changes are, and
// how the lock is ended before trying again.
QString BackupLockText(const QString& file, const BackupLock& lock);

}  // namespace steps
