/*
 * Puts a new setup program in the place of the installed one, keeping a time-stamped copy of the
 * old. Both files are looked for before anything is copied; then the backup folder is made, a free
 * name is picked and the two copies run, backup first, so the old program is overwritten only once
 * its copy exists. The first failed check or copy ends the step with false.
 */
#include "core/console/setupbackup.h"
#include "core/platform/text.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/console/dbbackup.h"

namespace steps {

QString setupBackupName(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_setup.exe");
}

bool SetupBackupCopy(const SetupBackupInput& input, StepHost& host) {
    corelog::ProcessLog& log = host.Log();
    // The clock is asked again for each attempt at a name, so a clock passed in has to move on:
    // one that stands still gives up with false when its name is taken.
    const Clock clock = input.now ? input.now : Clock([] { return QDateTime::currentDateTime(); });
    const QString failed = QStringLiteral("▲バックアップ＆コピーに失敗しました。 - ");

    log.WriteText(QStringLiteral("▼バックアップ開始します。"));
    // A field of blanks becomes empty here, and MissingFileText then names the field instead of a
    // path.
    const QString oldSetup = platform::trimBlanks(input.oldSetupText);
    const QString newSetup = platform::trimBlanks(input.newSetupText);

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
    if (!makeBackupFolder(folder, log)) {
        log.WriteError(QStringLiteral("▲バックアップに失敗しました。 - ") + platform::lastErrorText());
        return false;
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

    // A failure from here on returns false although the backup has been written; it stays in the
    // folder.
    if (!platform::runBlockingResult([&] { return platform::copyFile(newSetup, oldSetup); })) {
        log.WriteError(QStringLiteral("▲新ＳＥＴＵＰコピーに失敗しました。 - ") + platform::lastErrorText());
        return false;
    }
    log.WriteInfo(QStringLiteral("[ ") + newSetup + QStringLiteral(" ]コピーしました。"));
    log.WriteText(QStringLiteral("▲バックアップ＆コピー完了しました。"));
    return true;
}

}  // namespace steps
