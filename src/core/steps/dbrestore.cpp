/*
 * Puts a database back from its recorded backup after a failed update. RestoreGuard first compares
 * the backup with the record, then DBRestore stops the database service, has CopyBackupOver
 * replace the file and starts the service again. Failures are reported through the host and
 * returned as false.
 */
#include "core/steps/dbrestore.h"
#include "core/platform/text.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/service/service.h"

namespace steps {

namespace {

// Ties the wait cursor to a scope, so it is reset on an exception too. Copying is disabled because
// a second destructor would reset it early.
class WaitCursor {
public:
    explicit WaitCursor(StepHost& host) : host_(host) { host_.SetWaitCursor(true); }
    ~WaitCursor() { host_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    StepHost& host_;
};

}  // namespace

bool RestoreGuard(const BackupRecord& record, const QString& targetText, StepHost& host) {
    // An empty name, meaning no backup was recorded, counts as a missing file.
    const bool exists = !record.BackupFileName.isEmpty() && platform::fileExists(record.BackupFileName);
    // With 2048 recorded and 1024 found, the restore is refused before the service or the database
    // is touched.
    if (exists && platform::fileSizeKB(record.BackupFileName) == record.BackupSizeKB) {
        const bool restored = DBRestore(targetText, record, host);
        // Only success is reported here, since DBRestore has already reported a failed copy.
        if (restored)
            host.AbortWithError(
                QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。"));
        return restored;
    }
    if (!exists)
        host.AbortWithError(QStringLiteral("バックアップ[ ") + record.BackupFileName +
                            QStringLiteral(" ]が存在しません。ＤＢの復元を中止します。"));
    else
        host.AbortWithError(QStringLiteral("[ ") + record.BackupFileName +
                            QStringLiteral(" ]がバックアップ時の容量と異なっています。ＤＢの復元を中止します。"));
    host.AbortWithError(QStringLiteral("▲更新に失敗しました。担当者へご連絡ください。"));
    return false;
}

bool DBRestore(const QString& databaseText, const BackupRecord& record, StepHost& host) {
    WaitCursor cursor(host);
    corelog::ProcessLog& log = host.Log();
    const QString database = platform::trimBlanks(databaseText);

    host.SetDetail(QStringLiteral("ＤＢの復元中・・・"));
    log.WriteInfo(QStringLiteral("ＤＢサービスを停止します。"));
    // The copy must come after this stop, as a running server could still have the database open.
    service::ServiceStop(QString(), kDatabaseService);
    log.WriteText(QStringLiteral("▼ＤＢの復元を開始します。"));

    const bool copied = CopyBackupOver(record.BackupFileName, database);
    if (!copied)
        host.AbortWithError(QStringLiteral("▲ＤＢの復元に失敗しました。担当者へご連絡ください。"));
    else
        log.WriteText(QStringLiteral("▲ＤＢの復元に成功しました。"));

    // Reached after a failed copy as well, so the service isn't left stopped.
    log.WriteInfo(QStringLiteral("ＤＢサービスを開始します。"));
    service::ServiceStart(QString(), kDatabaseService);
    return copied;
}

bool CopyBackupOver(const QString& backupFile, const QString& database) {
    // The database file is not deleted beforehand: the copy replaces it only
    // once the backup has been written in full, so a failed copy leaves the
    // database file as it was instead of leaving none.
    platform::CopyOptions options;
    // The replaced file keeps its owner and mode, so the server can still open it.
    options.keepTargetOwnership = true;
    return platform::runBlockingResult([&] { return platform::copyFile(backupFile, database, options); });
}

}  // namespace steps
