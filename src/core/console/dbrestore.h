#pragma once
// Restore after a failed update run: the database file is put back from
// this run's backup, while the database service is stopped.

#include "core/console/stephost.h"

#include <cstdint>
#include <functional>

namespace steps {

// The database service stopped and started around the file copy.
inline const QString kDatabaseService = QStringLiteral("InterBaseGuardian");

// Decides between putting the backup back and refusing: the backup must
// exist and have the size in kilobytes the database had at backup time, and,
// where the record holds the backup's content (the automatic update), that
// content, which the copy checks before the database is replaced.  Every
// outcome is reported with the host's error report.  True when the backup
// was put back.  The size measurement's EInOutError is not caught.
bool RestoreGuard(const BackupRecord& record, const QString& targetText, StepHost& host);

// Copies the backup over the database file at `databaseText` (trimmed),
// with the service stopped.  The database file must be free of every
// attachment: one still held after the stop is waited for within the
// service wait bound (a stopping server needs a moment to close it), and
// then the restore fails.  The file is replaced only once the copy is
// complete (and, with the record's content, checked), and keeps the owner
// and mode of the file it replaces.  True when the backup is in place;
// otherwise false with lastError() the copy's reason (kErrorContentDiffers
// for a backup whose content is not the recorded one: no failure box then,
// the caller refuses).  A backup in the server's backup lock is refused
// (kErrorBackupLocked) before the service is stopped.
bool DBRestore(const QString& databaseText, const BackupRecord& record, StepHost& host);

// The delta file beside a database that a put-back replaced: left by the
// replaced database's backup lock (an administrator's, or one a failed
// update's script began).  The file put back is in no lock, so the server
// never reads it, but it would pass for a lock that still lasts.
struct StaleDelta {
    QString path;   // empty: there was none
    int error = 0;  // 0: removed; otherwise why it could not be
};

// The copy of DBRestore alone, for a caller that has stopped the service
// itself: the backup file over the database file (`database` as it stands),
// both held as database files (platform::FileHold; one held by another
// process is waited for up to `holdWaitMs`), replaced only once complete,
// and, with `expected`, only with that content; keeping the owner and mode
// of the file it replaces.  A backup in the server's backup lock is refused
// (kErrorBackupLocked).  Once the backup is in place, the replaced
// database's delta goes, as `delta` tells.  False (with lastError()) when
// the database file is as it was.  `progress`, when given, is told the bytes
// copied as the copy goes (CopyProgress).
bool CopyBackupOver(const QString& backupFile, const QString& database, std::uint32_t holdWaitMs = 0,
                    const platform::ContentDigest* expected = nullptr, StaleDelta* delta = nullptr,
                    const std::function<void(std::uint64_t)>& progress = {});

// The log entry for a delta that a put-back found (none when it found none):
// support should know that the database was in a backup lock.
void ReportStaleDelta(corelog::ProcessLog& log, const QString& database, const StaleDelta& delta);

}  // namespace steps
