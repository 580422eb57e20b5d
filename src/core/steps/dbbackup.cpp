/*
 * Copies a database file to a single backup file in a subfolder beside it and notes the file's
 * name and size in the caller's record. RestoreGuard later relies on that record to decide whether
 * the backup may be put back.
 */
#include "core/steps/dbbackup.h"
#include "core/platform/text.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

namespace steps {

// "/data/main.gdb" gives "/data/backup_br/"; the closing slash lets a file name be appended
// directly.
QString backupFolder(const QString& path) {
    return platform::extractFilePath(path) + QStringLiteral("backup_br/");
}

bool DBBackup(const QString& sourceText, StepHost& host, BackupRecord& record, bool& errorFlag) {
    corelog::ProcessLog& log = host.Log();
    log.WriteText(QStringLiteral("▼バックアップ開始します。"));
    const QString source = platform::trimBlanks(sourceText);

    if (!platform::fileExists(source)) {
        log.WriteError(QStringLiteral("[ ") + source + QStringLiteral(" ]が存在しません。"));
        log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
        // The flag is only ever raised here, so clearing it is up to the caller. The record still
        // holds its earlier values on this path.
        errorFlag = true;
        return false;
    }

    // Measured on the source before copying, so a backup cut short shows up later as a size
    // mismatch.
    record.BackupSizeKB = platform::fileSizeKB(source);

    const QString folder = backupFolder(source);
    if (!platform::directoryExists(folder)) {
        platform::forceDirectories(folder);
        log.WriteInfo(QStringLiteral("[ ") + folder + QStringLiteral(" ]が存在しませんでした。作成しました。"));
    }

    host.SetDetail(QStringLiteral("バックアップ履歴の更新中・・・"));
    // One generation: the previous one goes before the new one is written,
    // so the record never names a backup older than this attempt.
    const QString generation = folder + QStringLiteral("br_bk01.gdb");
    if (platform::fileExists(generation)) platform::deleteFile(generation);

    // Named before the copy runs: after a failed copy the record may point to a file that doesn't
    // exist, which RestoreGuard checks for.
    record.BackupFileName = generation;
    host.SetDetail(QStringLiteral("バックアップ[ ") + record.BackupFileName + QStringLiteral(" ]の作成中・・・"));

    const bool copied =
        platform::runBlockingResult([&] { return platform::copyFile(source, record.BackupFileName); });
    if (!copied) {
        log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
        errorFlag = true;
        return false;
    }
    log.WriteInfo(QStringLiteral("[ ") + record.BackupFileName + QStringLiteral(" ]作成しました。"));
    log.WriteText(QStringLiteral("▲バックアップ完了しました。"));
    return true;
}

}  // namespace steps
