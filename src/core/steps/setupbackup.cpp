#include "core/steps/setupbackup.h"
#include "core/platform/text.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/steps/dbbackup.h"

namespace steps {

QString setupBackupName(const QDateTime& time) {
    // The name resolves to whole seconds: 5 March 2024, 14:07:09 gives
    // "20240305_140709_setup.exe", and a second call within that second gives the same name.
    return time.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_setup.exe");
}

bool SetupBackupCopy(const QString& oldSetupText, const QString& newSetupText, StepHost& host, const Clock& now) {
    corelog::ProcessLog& log = host.Log();
    const Clock clock = now ? now : Clock([] { return QDateTime::currentDateTime(); });
    const QString failed = QStringLiteral("▲バックアップ＆コピーに失敗しました。 - ");

    log.WriteText(QStringLiteral("▼バックアップ開始します。"));
    const QString oldSetup = platform::trimBlanks(oldSetupText);
    const QString newSetup = platform::trimBlanks(newSetupText);

    if (!platform::fileExists(oldSetup)) {
        log.WriteError(MissingFileText(oldSetup, QStringLiteral("ＳＥＴＵＰバックアップ＆コピーの「元SETUP」")));
        log.WriteError(failed + platform::lastErrorText());
        return false;
    }
    // Clears a read-only state so the old program can be overwritten below.
    platform::setArchiveOnly(oldSetup);

    if (!platform::fileExists(newSetup)) {
        log.WriteError(MissingFileText(newSetup, QStringLiteral("ＳＥＴＵＰバックアップ＆コピーの「新SETUP」")));
        log.WriteError(failed + platform::lastErrorText());
        return false;
    }

    const QString folder = backupFolder(oldSetup);
    if (!platform::directoryExists(folder)) {
        // Said only once it is there; else why it is not (a file of that
        // name, a folder that cannot be written to).
        if (!platform::forceDirectories(folder)) {
            log.WriteError(QStringLiteral("[ ") + folder + QStringLiteral(" ]を作成できませんでした。"));
            log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
            return false;
        }
        log.WriteInfo(QStringLiteral("[ ") + folder + QStringLiteral(" ]が存在しませんでした。作成しました。"));
    }

    // A free name from the clock; at most 101 attempts.
    int attempt = 0;
    QString backupName = folder + setupBackupName(clock());
    while (platform::fileExists(backupName)) {
        if (++attempt > 100) return false;
        backupName = folder + setupBackupName(clock());
    }

    if (!platform::runBlockingResult([&] { return platform::copyFile(oldSetup, backupName); })) {
        log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
        return false;
    }
    log.WriteInfo(QStringLiteral("[ ") + backupName + QStringLiteral(" ]作成しました。"));

    if (!platform::runBlockingResult([&] { return platform::copyFile(newSetup, oldSetup); })) {
        log.WriteError(QStringLiteral("▲新ＳＥＴＵＰコピーに失敗しました。 - ") + platform::lastErrorText());
        return false;
    }
    log.WriteInfo(QStringLiteral("[ ") + newSetup + QStringLiteral(" ]コピーしました。"));
    log.WriteText(QStringLiteral("▲バックアップ＆コピー完了しました。"));
    return true;
}

}  // namespace steps
