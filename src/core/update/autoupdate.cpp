#include "core/update/autoupdate.h"

#include "core/ibx/ibx.h"
#include "core/platform/blocking.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/service/servicemanager.h"
#include "core/service/systemservices.h"
#include "core/console/backuplock.h"
#include "core/console/copyprogress.h"
#include "core/console/dbrestore.h"
#include "core/update/updatejournal.h"
#include "core/console/updatelock.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <optional>

namespace steps {

namespace {

const QString kCallSupport = QStringLiteral("担当者へご連絡ください。");

QString reason() { return platform::lastErrorText().trimmed(); }

bool stopRequested(const AutoUpdateInput& input) { return input.interrupted && input.interrupted->load(); }

// The wait for the service after its start, counted down on the busy
// window's detail line; a request to stop ends it early.
void waitForService(StepHost& host, const AutoUpdateInput& input) {
    const std::uint32_t slice = 100;
    for (std::uint32_t waited = 0; waited < input.serviceWaitMs && !stopRequested(input); waited += slice) {
        if (waited % 1000 == 0)
            SetDetailFromAnyThread(host, QStringLiteral("ＤＢサービスの開始を待っています（あと %1 秒）")
                                             .arg((input.serviceWaitMs - waited + 999) / 1000));
        platform::sleepMs(std::min(slice, input.serviceWaitMs - waited));
    }
}

QString shownTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QStringLiteral("不明");
}

// Other programs' attachments to the run's database, by ID, as the server
// lists them now (its own cache writer and garbage collector left out).
QList<std::uint64_t> otherAttachments(ibx::TIBDatabase& database) {
    ibx::TIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.Params() = {"read", "concurrency", "nowait"};
    ibx::TIBSQL attachments;
    attachments.SetDatabase(&database);
    attachments.SetTransaction(&transaction);
    attachments.SetSQLText(
        "select MON$ATTACHMENT_ID from MON$ATTACHMENTS "
        "where MON$SYSTEM_FLAG = 0 and MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    transaction.StartTransaction();
    QList<std::uint64_t> ids;
    for (attachments.ExecQuery(); !attachments.Eof(); attachments.Next())
        ids << static_cast<std::uint64_t>(attachments.Fields(0).AsInt64());
    attachments.Close();
    transaction.Commit();
    return ids;
}

// What became of an update that an earlier one left unfinished.
enum class Recovery {
    PutBack,  // its backup is back and its journal gone
    Kept,     // none of its work was in the database: its journal gone, nothing put back
    Refused,  // nothing changed: the database may hold work of others since
    Failed,   // the put-back (or the journal's removal) failed
};

// One update run of the sequence: what it reports and the journal it keeps.
class UpdateRun {
public:
    UpdateRun(Maintenance& maintenance, const AutoUpdateInput& input)
        : maintenance_(maintenance),
          host_(maintenance.Host()),
          database_(platform::trimBlanks(input.databasePath)),
          journalPath_(UpdateJournalPath(database_)) {}

    // A failure the host reports; the update goes no further.
    void Fail(const QString& report) {
        host_.AbortWithError(report);
        maintenance_.SetErrorFlag(true);
    }

    // The journal an interrupted update left behind, when its backup is still
    // the one it describes; otherwise the report that stops this update.
    std::optional<UpdateJournal> CheckLeftBehind(QString& report) {
        corelog::BusyScope busy(host_.Busy(), QStringLiteral("更新前バックアップの確認中"));
        host_.SetDetail(QStringLiteral("更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]の確認中・・・"));
        const QString cannotGoBack =
            QStringLiteral("\r\nデータベースを更新前に戻せないため、更新を中止します。") + kCallSupport;
        QString problem;
        const std::optional<UpdateJournal> journal = ReadUpdateJournal(journalPath_, problem);
        if (!journal) {
            report = QStringLiteral("▲前回の更新の中断を示す更新ジャーナル[ ") + journalPath_ +
                     QStringLiteral(" ]を読み込めません。 - ") + problem + cannotGoBack;
            return std::nullopt;
        }
        // An update that ended but could not remove its journal: its backup
        // is no longer what the journal is about.
        if (journal->ended) return journal;
        QString why;
        switch (platform::runBlockingResult([&] { return CheckBackup(*journal); })) {
        case BackupMatch::Matches:
            if (!BackupLockOf(journal->backupFile)) return journal;
            why = QStringLiteral(" ]は、バックアップロック中のデータベースのコピーで、最新の変更を含んでいません。");
            break;
        case BackupMatch::Missing:
            why = QStringLiteral(" ]が存在しません。");
            break;
        case BackupMatch::SizeDiffers:
            why = QStringLiteral(" ]の容量が更新ジャーナルの記録と異なっています。");
            break;
        case BackupMatch::ContentDiffers:
            why = QStringLiteral(" ]の内容が更新ジャーナルの記録と異なっています。");
            break;
        case BackupMatch::Unreadable:
            why = QStringLiteral(" ]を読み込めません。 - ") + reason();
            break;
        }
        report = QStringLiteral("▲前回の更新が中断されていますが、更新前のバックアップ[ ") + journal->backupFile + why +
                 cannotGoBack + QStringLiteral("\r\n（更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]）");
        return std::nullopt;
    }

    // With the service stopped: the interrupted update's backup goes back
    // only when nothing but that update has attached the database since
    // (or when `putBackAnyway`); a refusal leaves everything as it is.
    Recovery Recover(const UpdateJournal& journal, bool putBackAnyway) {
        std::optional<DatabaseNow> now;
        {
            corelog::BusyScope busy(host_.Busy(), QStringLiteral("データベースの確認中"));
            host_.SetDetail(QStringLiteral("ＤＢ[ ") + database_ + QStringLiteral(" ]の確認中・・・"));
            // The server was just stopped and may still be closing the file.
            now =
                platform::runBlockingResult([&] { return ReadDatabaseNow(database_, service::waitBounds().totalMs); });
        }
        if (!now) {
            Fail(Interruption(journal) + QStringLiteral("データベース[ ") + database_ +
                 QStringLiteral(" ]の状態を確かめられないため、更新を中止します。 - ") + reason() +
                 QStringLiteral("\r\n") + kCallSupport);
            return Recovery::Refused;
        }
        const SinceInterruption since = AssessSinceInterruption(journal, *now);
        if (since == SinceInterruption::NoScriptBegan) {
            host_.Log().WriteInfo(
                QStringLiteral("前回の更新はスクリプトを実行する前に中断されていたため、データベース[ ") + database_ +
                QStringLiteral(" ]は戻さずに、そのまま更新します。"));
            if (!platform::deleteFileDurably(journalPath_)) {
                Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を削除できません。 - ") +
                     reason() + QStringLiteral("\r\n更新を中止します。") + kCallSupport);
                return Recovery::Refused;
            }
            return Recovery::Kept;
        }
        if (since != SinceInterruption::OnlyTheUpdate) {
            if (!putBackAnyway) {
                Fail(Refusal(journal, *now, since));
                return Recovery::Refused;
            }
            host_.Log().WriteError(QStringLiteral("▲指定により、前回の更新が中断されたあとデータベース[ ") + database_ +
                                   QStringLiteral(" ]で行われた作業（") + shownTime(LastWritten(journal)) +
                                   QStringLiteral(" 以降）を失っても、更新前のバックアップ[ ") + journal.backupFile +
                                   QStringLiteral(" ]から戻します。"));
        }
        return PutBack(journal) ? Recovery::PutBack : Recovery::Failed;
    }

    // After this update's backup, before any script: the journal naming it,
    // with the size and digest its copy took and where the database stood.
    void WriteJournal() {
        host_.SetDetail(QStringLiteral("更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]の作成中・・・"));
        const BackupRecord& backup = maintenance_.Backup();
        if (backup.BackupContent) {
            journal_ = JournalOf(backup.BackupFileName, *backup.BackupContent);
            // The backup is the database as it was copied, header and all.
            journal_.atBackup = platform::runBlockingResult([&] { return PositionOfFile(backup.BackupFileName); });
            journalWritten_ = platform::runBlockingResult([&] { return WriteUpdateJournal(journalPath_, journal_); });
        }
        if (!journalWritten_) {
            const QString why = reason();
            // A journal whose write failed only at its flush may be in place:
            // the update stops before its scripts, so it describes nothing.
            if (UpdateJournalExists(journalPath_)) platform::deleteFileDurably(journalPath_);
            Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を作成できません。 - ") + why);
        }
    }

    // Just before a script runs: where the run's database stands, into the
    // journal.  The report that stops the run when it cannot be recorded.
    QString RecordScript(const QString& script) {
        if (!journalWritten_) return {};
        ibx::TIBDatabase& database = maintenance_.Db().ibdMain;
        RunEntry entry;
        entry.script = script;
        try {
            ibx::TIBDatabaseInfo info;
            info.SetDatabase(&database);
            const ibx::TIBDatabaseInfo::Counters at = info.Position();
            entry.position = {at.created, static_cast<std::uint64_t>(at.attachmentId),
                              static_cast<std::uint64_t>(at.nextTransaction)};
            entry.others = otherAttachments(database);
        } catch (const std::exception& e) {
            return QStringLiteral("▲更新ジャーナル[ ") + journalPath_ +
                   QStringLiteral(" ]に記録するデータベースの状態を読み取れません。 - ") + messageOf(e);
        }
        UpdateJournal next = journal_;
        next.run = entry;
        if (!platform::runBlockingResult([&] { return WriteUpdateJournal(journalPath_, next); }))
            return QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を更新できません。 - ") +
                   reason();
        journal_ = next;
        return {};
    }

    // After the scripts: the journal goes when the database is updated, put
    // back, or untouched by any script.  It stays after a restore that could
    // not be done or was cut off, so that the next update puts the backup
    // back first.  How the update ended is written into it before it goes:
    // should the removal fail, the next update reads that, removes it and
    // does not take it for an interrupted update.  False when it should have
    // gone and neither went nor says so.
    bool CloseJournal(bool stepFailed, bool updated) {
        if (!journalWritten_) return true;
        const RestoreOutcome restore = maintenance_.LastRestore();
        if (restore == RestoreOutcome::NotRestored || (stepFailed && restore != RestoreOutcome::Restored)) {
            host_.Log().WriteInfo(QStringLiteral("更新ジャーナル[ ") + journalPath_ +
                                  QStringLiteral(" ]を残します。次回の更新は、データベースを更新前のバックアップ[ ") +
                                  maintenance_.Backup().BackupFileName + QStringLiteral(" ]から戻してから行います。"));
            return true;
        }
        UpdateJournal end = journal_;
        end.ended = restore == RestoreOutcome::Restored ? UpdateEnd::PutBack
                    : updated                           ? UpdateEnd::Updated
                                                        : UpdateEnd::Untouched;
        const bool endWritten = platform::runBlockingResult([&] { return WriteUpdateJournal(journalPath_, end); });
        if (platform::deleteFileDurably(journalPath_)) return true;
        const QString why = reason();
        if (endWritten) {
            host_.Log().WriteInfo(QStringLiteral("更新ジャーナル[ ") + journalPath_ +
                                  QStringLiteral(" ]を削除できませんでした。 - ") + why +
                                  QStringLiteral("\r\n更新は終了しています。ジャーナルには終了したことを記録しました。"
                                                 "次回の更新はこのジャーナルを削除してから行います。"));
            return true;
        }
        Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を削除できません。 - ") + why +
             QStringLiteral("\r\nこのままでは次回の更新でデータベースが今回の更新前に戻ります。") + kCallSupport);
        return false;
    }

    // A journal whose update ended, left behind because its removal failed:
    // removed now.  Should that fail again, this update's own journal
    // replaces it.
    void RemoveEndedJournal() {
        if (platform::deleteFileDurably(journalPath_)) {
            host_.Log().WriteInfo(QStringLiteral("前回の更新は終了していましたが、その更新ジャーナル[ ") +
                                  journalPath_ + QStringLiteral(" ]が残っていたため、削除しました。"));
            return;
        }
        host_.Log().WriteInfo(QStringLiteral("前回の更新は終了していますが、その更新ジャーナル[ ") + journalPath_ +
                              QStringLiteral(" ]を削除できません。 - ") + reason() +
                              QStringLiteral("\r\n今回の更新のジャーナルで置き換えます。"));
    }

    const QString& Database() const { return database_; }

    const QString& JournalPath() const { return journalPath_; }

    // Before the service is stopped: a database in the server's backup lock
    // is refused, as its backup would lack the newest changes, and the
    // service goes on serving it.  After an interrupted update the recovery
    // decides first, as a put-back replaces the file and its delta; the
    // backup's own check refuses a lock that is still there then.
    bool RefuseBackupLock() {
        const std::optional<BackupLock> lock = BackupLockOf(database_);
        if (!lock) return false;
        Fail(QStringLiteral("▲") + BackupLockText(database_, *lock) +
             QStringLiteral("\r\nＤＢサービスは停止せず、何も変更せずに更新を中止します。"));
        return true;
    }

private:
    // With the service stopped: the database back from the interrupted
    // update's backup, then the journal gone, so that this update's own
    // backup starts from the state before the interrupted one.  A failure
    // sets the error flag.
    bool PutBack(const UpdateJournal& journal) {
        corelog::ProcessLog& log = host_.Log();
        corelog::BusyScope busy(host_.Busy(), QStringLiteral("データベース復元中"));
        host_.SetDetail(QStringLiteral("ＤＢの復元中・・・"));
        log.WriteText(QStringLiteral("▼ＤＢの復元を開始します。"));
        // The copy also checks that it puts back the content the journal names.
        const platform::ContentDigest content = journal.content();
        StaleDelta delta;
        if (!CopyBackupOver(journal.backupFile, database_, service::waitBounds().totalMs, &content, &delta)) {
            Fail(QStringLiteral("▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ ") +
                 journal.backupFile + QStringLiteral(" ]から戻そうとしましたが、失敗しました。 - ") + reason() +
                 QStringLiteral("\r\n更新を中止します。") + kCallSupport);
            return false;
        }
        // Red: an update was cut off, which the person in charge should know.
        log.WriteError(QStringLiteral("▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ ") +
                       journal.backupFile + QStringLiteral(" ]から戻しました。"));
        ReportStaleDelta(log, database_, delta);
        if (!platform::deleteFileDurably(journalPath_)) {
            Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を削除できません。 - ") +
                 reason() + QStringLiteral("\r\n更新を中止します。") + kCallSupport);
            return false;
        }
        return true;
    }

    // When the interrupted update's journal was last written: as recorded,
    // or (an older journal) the file's own time.
    QDateTime LastWritten(const UpdateJournal& journal) const {
        return journal.written.isValid() ? journal.written : QFileInfo(journalPath_).lastModified();
    }

    // The first line of a refusal: which update was cut off, and where.
    static QString Interruption(const UpdateJournal& journal) {
        if (!journal.run)
            return QStringLiteral("▲前回の更新が中断されています（実行中のスクリプトは記録されていません）。\r\n");
        return QStringLiteral("▲前回の更新は、スクリプト[ ") + journal.run->script +
               QStringLiteral(" ]の実行中に中断されています。\r\n");
    }

    QString Refusal(const UpdateJournal& journal, const DatabaseNow& now, SinceInterruption since) const {
        QString why;
        switch (since) {
        case SinceInterruption::OtherAttachments:
            why = QStringLiteral("その後、データベース[ ") + database_ +
                  QStringLiteral(" ]に他のプログラムが接続しています。");
            break;
        case SinceInterruption::NotTheDatabase:
            why =
                QStringLiteral("データベース[ ") + database_ +
                QStringLiteral(
                    " ]"
                    "は、中断された更新が使っていたデータベースではありません（別のファイルに置き換えられています）。");
            break;
        default:
            why = journal.atBackup
                      ? QStringLiteral("データベース[ ") + database_ +
                            QStringLiteral(" ]のヘッダを読み取れないため、その後の作業の有無を確かめられません。")
                      : QStringLiteral("更新ジャーナルに、その後の作業の有無を確かめるための記録がありません。");
            break;
        }
        return Interruption(journal) + why +
               QStringLiteral("\r\nその後の作業を失わないよう、データベースは戻さずに更新を中止します。") +
               QStringLiteral("\r\n更新ジャーナルの最終記録: ") + shownTime(LastWritten(journal)) +
               QStringLiteral("\r\nデータベースの最終更新: ") + shownTime(now.modified) +
               QStringLiteral("\r\n更新前のバックアップ: [ ") + journal.backupFile + QStringLiteral(" ]") +
               QStringLiteral("\r\n") + kCallSupport +
               QStringLiteral(
                   "担当者は、ＤＢサービスを停止してバックアップを手作業でデータベースに戻すことができますが、"
                   "更新ジャーナルの最終記録より後の作業は失われます。その作業を残すには、先にその作業を移してください"
                   "。"
                   "戻したあとは更新ジャーナル[ ") +
               journalPath_ + QStringLiteral(" ]を削除してから、更新をやり直してください。");
    }

    Maintenance& maintenance_;
    MaintenanceHost& host_;
    const QString database_;
    const QString journalPath_;
    UpdateJournal journal_;
    bool journalWritten_ = false;
};

// With the service stopped: what became of the interrupted update, as the
// result of this one when it stops there.  A refusal or a failed put-back
// sets the error flag, and the sequence then only starts the service again.
AutoUpdateResult recoverInterrupted(UpdateRun& run, const UpdateJournal& interrupted, bool putBackAnyway) {
    switch (run.Recover(interrupted, putBackAnyway)) {
    case Recovery::PutBack:
        return AutoUpdateResult::PutBack;
    case Recovery::Failed:
        return AutoUpdateResult::NotPutBack;
    case Recovery::Kept:
    case Recovery::Refused:
        break;
    }
    return AutoUpdateResult::Refused;
}

// This update's backup, then its journal.  The backup records its content
// for the journal, and waits for a server that is still closing the
// database after the stop.
void backUp(Maintenance& maintenance, UpdateRun& run, const AutoUpdateInput& input) {
    BackupOptions backup;
    backup.recordContent = true;
    backup.holdWaitMs = service::waitBounds().totalMs;
    if (input.interrupted) backup.cancelled = [&] { return stopRequested(input); };
    maintenance.RunStep(Step::DBBackup, [&] {
        if (maintenance.DBBackup(input.databasePath, backup)) run.WriteJournal();
    });
}

void startServiceAndWait(MaintenanceHost& host, const AutoUpdateInput& input) {
    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを開始します。"));
    service::ServiceStart(QString(), kDatabaseService);
    corelog::BusyScope busy(host.Busy(), QStringLiteral("ＤＢサービス開始待機中"));
    platform::runBlocking([&] { waitForService(host, input); });
}

// After a backup that went through: the pending scripts, then the journal's
// end.  The result follows what the restore came to; `stopped` stands where
// the run stopped before it connected.  An exception of the step passes out
// once the journal is closed.
AutoUpdateResult runScripts(Maintenance& maintenance, UpdateRun& run, const AutoUpdateInput& input,
                            AutoUpdateResult stopped) {
    maintenance.ClearLastRestore();
    std::exception_ptr failure;
    bool updated = false;
    if (stopRequested(input)) {
        // Nothing has run since the backup: the journal goes below.
        maintenance.Host().Log().WriteError(
            QStringLiteral("▲中断の指示を受けたため、スクリプトを実行せずに更新を中止します。"));
    } else {
        try {
            maintenance.RunStep(Step::Script, [&] {
                ScriptRunInput scripts{input.scriptConnection, input.updateListPath, input.programFolder,
                                       input.databasePath};
                scripts.beforeScript = [&](const QString& script) { return run.RecordScript(script); };
                scripts.interrupted = input.interrupted;
                updated = maintenance.ScriptRun(scripts);
            });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    const bool journalClosed = run.CloseJournal(failure != nullptr, updated);
    if (failure) std::rethrow_exception(failure);
    AutoUpdateResult result = stopped;
    switch (maintenance.LastRestore()) {
    case RestoreOutcome::Restored:
        result = AutoUpdateResult::PutBack;
        break;
    case RestoreOutcome::NotRestored:
        result = AutoUpdateResult::NotPutBack;
        break;
    case RestoreOutcome::NotAttempted:
        // Stopped before it connected: nothing changed since the recovery.
        if (updated) result = AutoUpdateResult::Updated;
        break;
    }
    return journalClosed ? result : AutoUpdateResult::NotPutBack;
}

// Whether every product of the update list is at its newest version, as
// the database stands now; false also where that cannot be told.
bool NothingPending(Maintenance& maintenance, const AutoUpdateInput& input) {
    corelog::BusyScope busy(maintenance.Host().Busy(), QStringLiteral("更新内容の確認中"));
    bool complete = false;
    try {
        const std::vector<PendingScript> pending = maintenance.PendingScripts(
            {input.scriptConnection, input.updateListPath, input.programFolder, input.databasePath}, &complete);
        return complete && pending.empty();
    } catch (const std::exception&) {
        return false;
    }
}

// "net start InterBaseServer": the mapped local service, started as a new
// process without a shell; not waited for, its result not used.
void startDatabaseServer() {
    QString program;
    QStringList arguments;
    if (service::serviceStartCommand(QStringLiteral("InterBaseServer"), program, arguments))
        platform::startProcess(program, arguments);
}

}  // namespace

namespace {

// Before the service is stopped, with the update lock held: an update
// that an earlier one left unfinished (into `interrupted`), a request to
// stop, the backup lock, nothing to do, a script that is no regular file.
// The result when the update ends here, before anything changed.
std::optional<AutoUpdateResult> checkBeforeTheStop(Maintenance& maintenance, UpdateRun& run,
                                                   const AutoUpdateInput& input,
                                                   std::optional<UpdateJournal>& interrupted) {
    MaintenanceHost& host = maintenance.Host();

    // A journal left behind: an update was cut off after its backup, and the
    // database may be half-updated.  Its backup is checked before anything
    // is touched; when it is not the one the journal describes, the update
    // stops with the database, the backup and the journal as they are.
    if (UpdateJournalExists(run.JournalPath())) {
        QString report;
        interrupted = run.CheckLeftBehind(report);
        if (!interrupted) {
            run.Fail(report);
            return AutoUpdateResult::Refused;
        }
        if (interrupted->ended) {
            run.RemoveEndedJournal();
            interrupted.reset();
        }
    }

    if (stopRequested(input)) {
        host.Log().WriteError(QStringLiteral("▲中断の指示を受けたため、何も変更せずに更新を中止します。"));
        maintenance.SetErrorFlag(true);
        return AutoUpdateResult::Refused;
    }

    if (!interrupted && run.RefuseBackupLock()) return AutoUpdateResult::Refused;

    // Nothing to do: nothing is stopped or backed up for it.  Told only
    // where every product's version could be read (the database reachable
    // through the running service); otherwise the update goes on and its run
    // reports what it finds.
    if (!interrupted && NothingPending(maintenance, input)) {
        host.Log().WriteInfo(
            QStringLiteral("更新が必要なスクリプトはありません。ＤＢサービスの停止とバックアップは行いません。"));
        host.Log().WriteText(QStringLiteral("▲更新が正常に終了しました。"));
        return AutoUpdateResult::Updated;
    }

    // A script that is a pipe or a device would block the run or never end
    // once the service is stopped and the backup taken.
    const QString notAFile =
        NonRegularScriptFile({input.scriptConnection, input.updateListPath, input.programFolder, input.databasePath});
    if (!notAFile.isEmpty()) {
        run.Fail(notAFile);
        return AutoUpdateResult::Refused;
    }
    return std::nullopt;
}

AutoUpdateResult runAutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input) {
    MaintenanceHost& host = maintenance.Host();
    maintenance.SetUnattended(true);
    maintenance.SetErrorFlag(false);
    host.Log().ClearLog();
    UpdateRun run(maintenance, input);

    // One update of the database at a time, from before its journal is
    // read: a journal whose update still runs is no interrupted one.
    QString busy;
    const std::optional<UpdateLock> lock = UpdateLock::Take(run.Database(), busy);
    if (!lock) {
        run.Fail(busy);
        return AutoUpdateResult::Refused;
    }

    std::optional<UpdateJournal> interrupted;
    if (const std::optional<AutoUpdateResult> ended = checkBeforeTheStop(maintenance, run, input, interrupted))
        return *ended;

    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを停止します。"));
    service::ServiceStop(QString(), kDatabaseService);
    // What the update has changed so far, for its result when it stops.
    const AutoUpdateResult stopped =
        interrupted ? recoverInterrupted(run, *interrupted, input.putBackInterrupted) : AutoUpdateResult::Refused;
    if (!maintenance.ErrorFlag()) backUp(maintenance, run, input);
    startServiceAndWait(host, input);

    AutoUpdateResult result = stopped;
    if (!maintenance.ErrorFlag())
        result = runScripts(maintenance, run, input, stopped);
    else
        host.AbortWithError(QStringLiteral("▲エラーが発生したため、更新を中止します。"));
    startDatabaseServer();
    return result;
}

}  // namespace

AutoUpdateResult AutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input) {
    try {
        return runAutoUpdate(maintenance, input);
    } catch (...) {
        maintenance.LogFailure(std::current_exception());
        throw;
    }
}

AutoUpdateResult ResultAfterError(const Maintenance& maintenance, const AutoUpdateInput& input) {
    switch (maintenance.LastRestore()) {
    case RestoreOutcome::Restored:
        return AutoUpdateResult::PutBack;
    case RestoreOutcome::NotRestored:
        return AutoUpdateResult::NotPutBack;
    case RestoreOutcome::NotAttempted:
        break;
    }
    return UpdateJournalExists(UpdateJournalPath(platform::trimBlanks(input.databasePath)))
               ? AutoUpdateResult::NotPutBack
               : AutoUpdateResult::Refused;
}

}  // namespace steps
