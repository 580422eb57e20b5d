#include "core/console/dbrestore.h"
#include "core/console/copyprogress.h"
#include "core/platform/text.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/service/service.h"
#include "core/service/servicemanager.h"
#include "core/console/backuplock.h"

#include <QFileInfo>
#include <algorithm>

namespace steps {

namespace {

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
    const bool exists = !record.BackupFileName.isEmpty() && platform::fileExists(record.BackupFileName);
    QString contentLine;
    if (exists && platform::fileSizeKB(record.BackupFileName) == record.BackupSizeKB) {
        if (DBRestore(targetText, record, host)) {
            host.AbortWithError(
                QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。"));
            return true;
        }
        if (platform::lastError() != platform::kErrorContentDiffers) {
            // After the restore's own failure box: why the database is not back.
            host.AbortWithError(QStringLiteral("[ ") + platform::trimBlanks(targetText) +
                                QStringLiteral(" ]をバックアップ[ ") + record.BackupFileName +
                                QStringLiteral(" ]から戻せませんでした。 - ") + platform::lastErrorText());
            return false;
        }
        // Another backup of the same size: refused as one of another size.
        contentLine = QStringLiteral("\r\n（容量は同じですが、内容がバックアップ時と異なっています。）");
    }
    if (!exists)
        host.AbortWithError(QStringLiteral("バックアップ[ ") + record.BackupFileName +
                            QStringLiteral(" ]が存在しません。ＤＢの復元を中止します。"));
    else
        host.AbortWithError(QStringLiteral("[ ") + record.BackupFileName +
                            QStringLiteral(" ]がバックアップ時の容量と異なっています。ＤＢの復元を中止します。") +
                            contentLine);
    host.AbortWithError(QStringLiteral("▲更新に失敗しました。担当者へご連絡ください。"));
    return false;
}

bool DBRestore(const QString& databaseText, const BackupRecord& record, StepHost& host) {
    WaitCursor cursor(host);
    corelog::ProcessLog& log = host.Log();
    const QString database = platform::trimBlanks(databaseText);

    host.SetDetail(QStringLiteral("ＤＢの復元中・・・"));
    if (BackupLockOf(record.BackupFileName)) {
        host.AbortWithError(QStringLiteral("▲ＤＢの復元に失敗しました。担当者へご連絡ください。"));
        platform::setLastError(platform::kErrorBackupLocked);
        return false;
    }
    log.WriteInfo(QStringLiteral("ＤＢサービスを停止します。"));
    service::ServiceStop(QString(), kDatabaseService);
    log.WriteText(QStringLiteral("▼ＤＢの復元を開始します。"));

    StaleDelta delta;
    const bool copied = CopyBackupOver(
        record.BackupFileName, database, service::waitBounds().totalMs,
        record.BackupContent ? &*record.BackupContent : nullptr, &delta,
        CopyProgress(host, QStringLiteral("ＤＢの復元中・・・"),
                     static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(record.BackupFileName).size()))));
    const int reason = platform::lastError();
    if (copied) {
        log.WriteText(QStringLiteral("▲ＤＢの復元に成功しました。"));
        ReportStaleDelta(log, database, delta);
    } else if (reason != platform::kErrorContentDiffers)
        host.AbortWithError(QStringLiteral("▲ＤＢの復元に失敗しました。担当者へご連絡ください。"));

    log.WriteInfo(QStringLiteral("ＤＢサービスを開始します。"));
    service::ServiceStart(QString(), kDatabaseService);
    platform::setLastError(reason);
    return copied;
}

bool CopyBackupOver(const QString& backupFile, const QString& database, std::uint32_t holdWaitMs,
                    const platform::ContentDigest* expected, StaleDelta* delta,
                    const std::function<void(std::uint64_t)>& progress) {
    if (delta) *delta = {};
    if (BackupLockOf(backupFile)) {
        platform::setLastError(platform::kErrorBackupLocked);
        return false;
    }
    // Read before the copy replaces the header that may name it.
    const QString replacedDelta = DeltaFileOf(database);
    // The database file is not deleted beforehand: the copy replaces it only
    // once the backup has been written in full, so a failed copy leaves the
    // database file as it was instead of leaving none.
    platform::CopyOptions options;
    options.keepTargetOwnership = true;
    options.holdFiles = true;
    options.holdWaitMs = holdWaitMs;
    options.expected = expected;
    options.progress = progress;
    if (!platform::runBlockingResult([&] { return platform::copyFile(backupFile, database, options); })) return false;
    // A name the header holds relative to the server's working folder is
    // out of reach here.
    if (QFileInfo(replacedDelta).isAbsolute() && QFileInfo::exists(replacedDelta)) {
        StaleDelta stale{replacedDelta, 0};
        if (!platform::deleteFileDurably(replacedDelta)) stale.error = platform::lastError();
        if (delta) *delta = stale;
    }
    return true;
}

void ReportStaleDelta(corelog::ProcessLog& log, const QString& database, const StaleDelta& delta) {
    if (delta.path.isEmpty()) return;
    if (delta.error == 0)
        log.WriteInfo(
            QStringLiteral("戻す前のデータベース[ ") + database + QStringLiteral(" ]の差分ファイル[ ") + delta.path +
            QStringLiteral(
                " ]（バックアップロックで作られたもの）は、戻したデータベースでは使われないため、削除しました。"));
    else
        log.WriteError(QStringLiteral("▲戻す前のデータベース[ ") + database + QStringLiteral(" ]の差分ファイル[ ") +
                       delta.path + QStringLiteral(" ]を削除できません。 - ") +
                       platform::errorText(delta.error).trimmed() +
                       QStringLiteral("\r\n戻したデータベースでは使われないファイルです。削除してください。"));
}

}  // namespace steps
