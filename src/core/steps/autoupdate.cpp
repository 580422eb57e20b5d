#include "core/steps/autoupdate.h"

#include "core/config/EConfigFile.h"
#include "core/config/conffile.h"
#include "core/platform/blocking.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/platform/textfile.h"
#include "core/platform/process.h"
#include "core/service/service.h"
#include "core/service/servicemanager.h"
#include "core/service/systemservices.h"
#include "core/steps/dbrestore.h"
#include "core/steps/updatejournal.h"

#include <QFileInfo>
#include <exception>
#include <optional>

namespace steps {

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1:");

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

}  // namespace

QString WizardFolderPart(const QString& path) {
    const qsizetype last = platform::lastDelimiter(path);
    if (last < 0) return {};
    QString folder = path.left(last + 1);
    if (isSeparator(folder.back()) && folder.size() > 1) {
        const QChar before = folder[folder.size() - 2];
        if (!isSeparator(before) && before != u':') folder.chop(1);
    }
    return folder;
}

WizardPaths ReadWizardPaths(bool productFolderLayout, const QString& programFolder) {
    WizardPaths paths;
    paths.configFile = config::configFilePath(productFolderLayout, programFolder);
    QString fileName, folder, hostPrefix;
    try {
        const QString dbName = config::readDbName(paths.configFile);
        fileName = platform::extractFileName(dbName);
        folder = WizardFolderPart(dbName);
        if (!platform::directoryExists(folder)) {
            const qsizetype colon = dbName.indexOf(u':');
            hostPrefix = dbName.left(colon + 1);
            folder = WizardFolderPart(dbName.mid(colon + 1));
            if (!platform::directoryExists(folder))
                paths.messages << QStringLiteral("登録中のデータベースフォルダ[ ") + folder + QStringLiteral(" ]が存在しません。");
        }
    } catch (const std::exception& e) {
        // A missing file leaves the values empty and the wizard reports it
        // when shown.  A file that is there but cannot be read is said here,
        // once, with what is wrong with it; the values stay empty all the same.
        if (QFileInfo::exists(paths.configFile)) {
            const auto* bad = dynamic_cast<const config::EConfigFile*>(&e);
            paths.messages << QStringLiteral("設定ファイル[ ") + paths.configFile +
                                  QStringLiteral(" ]を読み込めません。\r\n") +
                                  (bad ? bad->reason() : QString::fromUtf8(e.what()));
        }
    }
    paths.databasePath = folder.isEmpty() ? QStringLiteral("/") + fileName : platform::joinPath(folder, fileName);
    paths.scriptConnection = (hostPrefix.isEmpty() ? kLocalHost : hostPrefix) + paths.databasePath;
    paths.updateList = platform::joinPath(programFolder, QStringLiteral("差分Orvaneシリーズ.txt"));

    const QString screenText = platform::joinPath(programFolder, QStringLiteral("画面表示内容.txt"));
    if (platform::fileExists(screenText)) {
        QStringList lines;
        try {
            if (platform::loadTextLines(screenText, lines)) paths.screenText = lines;
        } catch (const platform::ECodePage&) {
            // A file that is not Shift-JIS text: the design-time text stays.
        }
    }
    return paths;
}

QString PrepareAutoUpdate(bool productFolderLayout, const QString& configFile, const QString& path) {
    if (!productFolderLayout) {
        try {
            config::writeDbName(configFile, platform::trimBlanks(path));
        } catch (const std::exception& e) {
            // The path could not be kept; the wizard says so and stays open.
            return QString::fromUtf8(e.what());
        }
    }
    if (!platform::directoryExists(WizardFolderPart(path))) return QStringLiteral("データベースフォルダが存在しません。");
    if (!platform::fileExists(path)) return QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。");
    return {};
}

namespace {

const QString kCallSupport = QStringLiteral("担当者へご連絡ください。");

QString reason() { return platform::lastErrorText().trimmed(); }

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
        QString why;
        switch (platform::runBlockingResult([&] { return CheckBackup(*journal); })) {
        case BackupMatch::Matches:
            return journal;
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

    // With the service stopped: the database back from the interrupted
    // update's backup, then the journal gone, so that this update's own
    // backup starts from the state before the interrupted one.  A failure
    // sets the error flag.
    void PutBack(const UpdateJournal& journal) {
        corelog::ProcessLog& log = host_.Log();
        corelog::BusyScope busy(host_.Busy(), QStringLiteral("データベース復元中"));
        host_.SetDetail(QStringLiteral("ＤＢの復元中・・・"));
        log.WriteText(QStringLiteral("▼ＤＢの復元を開始します。"));
        // The server was just stopped and may still be closing the file; the
        // copy also checks that it puts back the content the journal names.
        const platform::ContentDigest content = journal.content();
        if (!CopyBackupOver(journal.backupFile, database_, service::waitBounds().totalMs, &content)) {
            Fail(QStringLiteral("▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ ") +
                 journal.backupFile + QStringLiteral(" ]から戻そうとしましたが、失敗しました。 - ") + reason() +
                 QStringLiteral("\r\n更新を中止します。") + kCallSupport);
            return;
        }
        // Red: whatever was entered since the interrupted update is gone.
        log.WriteError(QStringLiteral("▲前回の更新が中断されていたため、データベースを更新前のバックアップ[ ") +
                       journal.backupFile + QStringLiteral(" ]から戻しました。"));
        if (!platform::deleteFileDurably(journalPath_))
            Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を削除できません。 - ") + reason() +
                 QStringLiteral("\r\n更新を中止します。") + kCallSupport);
    }

    // After this update's backup, before any script: the journal naming it,
    // with the size and digest its copy took.
    void WriteJournal() {
        host_.SetDetail(QStringLiteral("更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]の作成中・・・"));
        const BackupRecord& backup = maintenance_.Backup();
        journalWritten_ = backup.BackupContent &&
                          platform::runBlockingResult([&] {
                              return WriteUpdateJournal(journalPath_, JournalOf(backup.BackupFileName, *backup.BackupContent));
                          });
        if (!journalWritten_)
            Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を作成できません。 - ") + reason());
    }

    // After the scripts: the journal goes when the database is updated, put
    // back, or untouched by any script.  It stays after a restore that could
    // not be done or was cut off, so that the next update puts the backup
    // back first.
    void CloseJournal(bool stepFailed) {
        if (!journalWritten_) return;
        const RestoreOutcome restore = maintenance_.LastRestore();
        if (restore == RestoreOutcome::NotRestored || (stepFailed && restore != RestoreOutcome::Restored)) {
            host_.Log().WriteInfo(QStringLiteral("更新ジャーナル[ ") + journalPath_ +
                                  QStringLiteral(" ]を残します。次回の更新は、データベースを更新前のバックアップ[ ") +
                                  maintenance_.Backup().BackupFileName + QStringLiteral(" ]から戻してから行います。"));
            return;
        }
        if (!platform::deleteFileDurably(journalPath_))
            Fail(QStringLiteral("▲更新ジャーナル[ ") + journalPath_ + QStringLiteral(" ]を削除できません。 - ") + reason() +
                 QStringLiteral("\r\nこのままでは次回の更新でデータベースが今回の更新前に戻ります。") + kCallSupport);
    }

    const QString& JournalPath() const { return journalPath_; }

private:
    Maintenance& maintenance_;
    MaintenanceHost& host_;
    const QString database_;
    const QString journalPath_;
    bool journalWritten_ = false;
};

}  // namespace

void AutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input) {
    MaintenanceHost& host = maintenance.Host();
    maintenance.SetUnattended(true);
    maintenance.SetErrorFlag(false);
    host.Log().ClearLog();
    UpdateRun run(maintenance, input);

    // A journal left behind: an update was cut off after its backup, and the
    // database may be half-updated.  Its backup is checked before anything
    // is touched; when it is not the one the journal describes, the update
    // stops with the database, the backup and the journal as they are.
    std::optional<UpdateJournal> interrupted;
    if (UpdateJournalExists(run.JournalPath())) {
        QString report;
        interrupted = run.CheckLeftBehind(report);
        if (!interrupted) {
            run.Fail(report);
            return;
        }
    }

    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを停止します。"));
    service::ServiceStop(QString(), kDatabaseService);

    if (interrupted) run.PutBack(*interrupted);

    if (!maintenance.ErrorFlag()) {
        // The backup records its content for the journal, and waits for a
        // server that is still closing the database after the stop.
        BackupOptions backup;
        backup.recordContent = true;
        backup.holdWaitMs = service::waitBounds().totalMs;
        maintenance.RunStep(Step::DBBackup, [&] {
            if (maintenance.DBBackup(input.databasePath, backup)) run.WriteJournal();
        });
    }

    host.Log().WriteInfo(QStringLiteral("ＤＢサービスを開始します。"));
    service::ServiceStart(QString(), kDatabaseService);

    {
        corelog::BusyScope busy(host.Busy(), QStringLiteral("ＤＢサービス開始待機中"));
        platform::runBlocking([] { platform::sleepMs(kServiceWaitMs); });
    }

    if (!maintenance.ErrorFlag()) {
        maintenance.ClearLastRestore();
        std::exception_ptr failure;
        try {
            maintenance.RunStep(Step::Script, [&] {
                maintenance.ScriptRun({input.scriptConnection, input.updateListPath, input.programFolder, input.databasePath});
            });
        } catch (...) {
            failure = std::current_exception();
        }
        run.CloseJournal(failure != nullptr);
        if (failure) std::rethrow_exception(failure);
    } else {
        host.AbortWithError(QStringLiteral("▲エラーが発生したため、更新を中止します。"));
    }

    // "net start InterBaseServer": the mapped local service, started as a
    // new process without a shell; not waited for, its result not used.
    QString program;
    QStringList arguments;
    if (service::serviceStartCommand(QStringLiteral("InterBaseServer"), program, arguments))
        platform::startProcess(program, arguments);
}

}  // namespace steps
