#include "core/console/dbbackup.h"
#include "core/platform/text.h"
#include "core/console/backuplock.h"
#include "core/console/copyprogress.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

namespace steps {

QString backupFolder(const QString& path) {
    const QString folder = platform::extractFilePath(path);
    return folder + QStringLiteral("backup_br") + platform::separatorOf(folder.isEmpty() ? path : folder);
}

namespace {

// The held database's `bytes` copied to the backup file the record names,
// its progress on the detail line and, when asked, its content recorded.
// False (with lastError()) when the copy failed.
bool copyHeldDatabase(const QString& source, platform::FileHold& database, std::uint64_t bytes,
                      const BackupOptions& options, StepHost& host, BackupRecord& record) {
    platform::ContentDigest content;
    platform::CopyOptions copy;
    copy.heldSource = &database;
    copy.holdFiles = true;
    copy.cancelled = options.cancelled;
    copy.progress = CopyProgress(
        host, QStringLiteral("バックアップ[ ") + record.BackupFileName + QStringLiteral(" ]の作成中・・・"), bytes);
    if (options.recordContent) copy.digest = &content;
    if (!platform::runBlockingResult([&] { return platform::copyFile(source, record.BackupFileName, copy); }))
        return false;
    if (options.recordContent) record.BackupContent = content;
    return true;
}

}  // namespace

bool DBBackup(const BackupInput& input, StepHost& host, BackupRecord& record) {
    const BackupOptions& options = input.options;
    corelog::ProcessLog& log = host.Log();
    log.WriteText(QStringLiteral("▼バックアップ開始します。"));
    const QString source = platform::trimBlanks(input.sourceText);
    const auto failed = [&] {
        log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
        return false;
    };

    if (!platform::fileExists(source)) {
        log.WriteError(MissingFileText(source, QStringLiteral("データベースバックアップの「元DB」")));
        return failed();
    }

    // The database is held from here until its copy is written: opened for
    // reading and writing, as the size measurement opens it, and locked as
    // the server locks it, so no server attaches it meanwhile and the size
    // recorded is the copy's.
    platform::FileHold database;
    if (!platform::runBlockingResult(
            [&] { return database.take(source, options.holdWaitMs, platform::FileHold::Access::ReadWrite); })) {
        if (platform::lastError() == platform::kErrorFileInUse) return failed();
        throw platform::inOutError(source, platform::lastError());
    }
    // Held, the file's backup lock cannot begin or end meanwhile: in one, the
    // newest pages are in its delta, and a copy of the file would lack them.
    if (const std::optional<BackupLock> lock = BackupLockOf(source, database.fd())) {
        host.AbortWithError(QStringLiteral("▲バックアップに失敗しました。 - ") + BackupLockText(source, *lock));
        return false;
    }
    const std::int64_t bytes = database.size();
    if (bytes < 0) throw platform::inOutError(source, platform::lastError());
    record.BackupSizeKB = static_cast<std::int32_t>(bytes / 1024);

    const QString folder = backupFolder(source);
    if (!makeBackupFolder(folder, log)) return failed();

    host.SetDetail(QStringLiteral("バックアップ履歴の更新中・・・"));
    // One generation: the previous one goes before the new one is written,
    // so the record never names a backup older than this attempt.
    const QString generation = folder + QStringLiteral("br_bk01.gdb");
    if (platform::fileExists(generation)) platform::deleteFile(generation);

    record.BackupFileName = generation;
    record.BackupContent.reset();
    host.SetDetail(QStringLiteral("バックアップ[ ") + record.BackupFileName + QStringLiteral(" ]の作成中・・・"));

    if (!copyHeldDatabase(source, database, static_cast<std::uint64_t>(bytes), options, host, record)) return failed();
    log.WriteInfo(QStringLiteral("[ ") + record.BackupFileName + QStringLiteral(" ]作成しました。"));
    log.WriteText(QStringLiteral("▲バックアップ完了しました。"));
    return true;
}

bool makeBackupFolder(const QString& folder, corelog::ProcessLog& log) {
    if (platform::directoryExists(folder)) return true;
    if (!platform::forceDirectories(folder)) {
        log.WriteError(QStringLiteral("[ ") + folder + QStringLiteral(" ]を作成できませんでした。"));
        return false;
    }
    log.WriteInfo(QStringLiteral("[ ") + folder + QStringLiteral(" ]が存在しませんでした。作成しました。"));
    return true;
}

}  // namespace steps
