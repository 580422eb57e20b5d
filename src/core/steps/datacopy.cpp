#include "core/steps/datacopy.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/steps/backuplock.h"
#include "core/steps/copyprogress.h"
#include "core/steps/updatelock.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <optional>

namespace steps {

namespace {

// The file of a database path: the text after its host prefix.
QString fileOf(const QString& path) { return platform::splitHostPrefix(path).file; }

// Whether the table list names at least one table of the work database;
// when it does not (or either cannot be read), says so.
bool namesAWorkTable(corelog::ProcessLog& log, CopyToolControl& tool, const QString& workDb, const QString& tableList) {
    const QString failed = QStringLiteral("▲データコピーに失敗しました。 - ");
    try {
        if (tool.ListedTables(workDb, tableList) > 0) return true;
    } catch (const std::exception& e) {
        log.WriteError(failed + messageOf(e));
        return false;
    }
    log.WriteError(QStringLiteral("[ ") + tableList + QStringLiteral(" ]は[ ") + workDb +
                   QStringLiteral(" ]のテーブルを1つも指定していません。"));
    log.WriteError(failed + QStringLiteral("コピーするテーブルがありません。"));
    return false;
}

}  // namespace

bool DBCopy(const DataCopyInput& input, StepHost& host, CopyToolControl& tool) {
    corelog::ProcessLog& log = host.Log();
    const QString newDb = platform::trimBlanks(input.newDatabase);
    const QString productDb = platform::trimBlanks(input.productDatabase);
    const QString workDb = platform::trimBlanks(input.workDatabase);
    const QString tableList = platform::trimBlanks(input.tableList);
    auto copyFailed = [&] {
        log.WriteError(QStringLiteral("▲データコピーに失敗しました。 - ") + platform::lastErrorText());
        return false;
    };
    auto missing = [&](const QString& path, const QString& field) {
        log.WriteError(MissingFileText(path, QStringLiteral("データコピーの「") + field + QStringLiteral("」")));
        return copyFailed();
    };

    log.WriteText(QStringLiteral("▼データコピーを開始します。"));
    // Replacing the product's database is an update of it: never beside
    // another one.
    QString busy;
    const std::optional<UpdateLock> lock = UpdateLock::Take(fileOf(productDb), busy);
    if (!lock) {
        log.WriteError(busy);
        return false;
    }
    // Every input is checked before the product's database is replaced: a
    // missing work database or table list must not leave the product with
    // an empty database.
    if (!platform::fileExists(fileOf(newDb))) return missing(newDb, QStringLiteral("新DB"));
    if (!platform::fileExists(fileOf(workDb))) return missing(workDb, QStringLiteral("DATA"));
    if (!platform::fileExists(tableList)) return missing(tableList, QStringLiteral("スクリプト"));
    // The new database takes the product's place: a file that is none (a
    // wrong pick) must not.
    if (const QString notADatabase = NotADatabaseText(fileOf(newDb)); !notADatabase.isEmpty()) {
        log.WriteError(QStringLiteral("▲データコピーに失敗しました。 - ") + notADatabase);
        return false;
    }
    // Neither the new database nor the product's may be in the server's
    // backup lock: a copy of the new one would lack its newest pages, and
    // the product's (whose backup precedes this step) would be replaced
    // under someone's running backup, its delta left behind.
    for (const QString& database : {newDb, productDb}) {
        if (const std::optional<BackupLock> lock = BackupLockOf(fileOf(database))) {
            host.AbortWithError(QStringLiteral("▲データコピーに失敗しました。 - ") + BackupLockText(database, *lock));
            return false;
        }
    }
    if (!namesAWorkTable(log, tool, workDb, tableList)) return false;

    // The replaced file keeps its owner and mode, so the server can still open
    // it.  Both databases are held while the file is copied and replaced: a
    // product database that the server or a program has attached is not
    // replaced under it (the step fails, nothing changed).
    platform::CopyOptions options;
    options.keepTargetOwnership = true;
    options.holdFiles = true;
    options.progress = CopyProgress(host, QStringLiteral("新DB [ ") + productDb + QStringLiteral(" ]の作成中・・・"),
                                    static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(fileOf(newDb)).size())));
    if (!platform::runBlockingResult([&] { return platform::copyFile(fileOf(newDb), fileOf(productDb), options); }))
        return copyFailed();
    log.WriteInfo(QStringLiteral("新DB [ ") + productDb + QStringLiteral(" ] 作成しました。"));
    // A read-only new database must not give a read-only product database.
    if (!platform::setArchiveOnly(fileOf(productDb))) {
        log.WriteError(QStringLiteral("[ ") + productDb + QStringLiteral(" ]属性の変更に失敗。"));
        return false;
    }

    tool.SetDatabasePaths(workDb, productDb);
    tool.SelectDBUpdate();
    tool.SetLogOutput(false);
    tool.SetGinkoMove(input.ginkoMove);

    // From the first press on, the window is closed at the end whatever happens.
    std::exception_ptr failure;
    try {
        tool.PressClear();
        tool.PressSourceConnect();
        tool.PressTargetConnect();
        tool.LoadCheckedList(tableList);
        tool.SetSilent(true);
        tool.SetVerify(true);
        tool.ShowTool();
        tool.LetMessagesRun();
        tool.PressCreate();
        tool.LetMessagesRun();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        tool.CloseTool();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);

    const QStringList notCopied = tool.TablesNotCopied();
    if (!notCopied.isEmpty())
        log.WriteError(QStringLiteral("▲次のテーブルは正しく移行できませんでした： ") + notCopied.join(QStringLiteral("、")) +
                       QStringLiteral("。移行前のデータは製品DBのバックアップにあります。"));
    log.WriteText(QStringLiteral("▲データコピーを完了しました。"));
    return true;
}

}  // namespace steps
