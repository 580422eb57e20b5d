#include "core/console/datacopy.h"

#include "core/copy/checklist.h"
#include "core/copy/sqlnames.h"

#include "core/platform/blocking.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/console/backuplock.h"
#include "core/console/copyprogress.h"
#include "core/console/updatelock.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>
#include <QStringList>

namespace steps {

namespace {

// The file of a database path: the text after its host prefix.
QString fileOf(const QString& path) { return platform::splitHostPrefix(path).file; }

// The table list's lines when they name at least one table of the work
// database; when they do not (or either cannot be read), says so.
std::optional<std::vector<std::string>> listedWorkTables(corelog::ProcessLog& log, const QString& workDb,
                                                         const QString& tableList) {
    const QString failed = QStringLiteral("▲データコピーに失敗しました。 - ");
    try {
        std::vector<std::string> lines = copy::ReadCheckList(tableList);
        if (copy::listedTableCount(workDb, lines) > 0) return lines;
    } catch (const std::exception& e) {
        log.WriteError(failed + messageOf(e));
        return std::nullopt;
    }
    log.WriteError(QStringLiteral("[ ") + tableList + QStringLiteral(" ]は[ ") + workDb +
                   QStringLiteral(" ]のテーブルを1つも指定していません。"));
    log.WriteError(failed + QStringLiteral("コピーするテーブルがありません。"));
    return std::nullopt;
}

// The copy tool's run on the replaced product database: both connections
// opened as its connect buttons open them, the listed tables ticked, the
// run without a question.  The tool is closed whatever happens.
std::vector<std::string> RunCopyTool(const DataCopyInput& input, const QString& workDb, const QString& productDb,
                                     const std::vector<std::string>& lines, copy::CopyConnections& connections,
                                     copy::CopyHost& tool) {
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.silent = true;
    request.ginkoMove = input.ginkoMove;
    request.verify = true;
    copy::CopyEngine engine(connections, tool);
    std::exception_ptr failure;
    try {
        tool.ClearOutput();
        connections.Toggle(copy::Side::Source, workDb);
        connections.Toggle(copy::Side::Target, productDb);
        const std::vector<bool> ticked = copy::TickedEntries(tool.SourceTables(), lines);
        tool.ShowRun({workDb, productDb, request, ticked});
        tool.Pump();
        engine.Run(request);
        tool.Pump();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        tool.CloseRun();
        connections.CloseAll();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return engine.NotCopiedTables();
}

// The product's database replaced by a copy of the new one; a failure said.
bool ReplaceProductDatabase(const QString& newDb, const QString& productDb, StepHost& host) {
    corelog::ProcessLog& log = host.Log();
    // The replaced file keeps its owner and mode, so the server can still open
    // it.  Both databases are held while the file is copied and replaced: a
    // product database that the server or a program has attached is not
    // replaced under it (the step fails, nothing changed).
    platform::CopyOptions options;
    options.keepTargetOwnership = true;
    options.holdFiles = true;
    options.progress = CopyProgress(host, QStringLiteral("新DB [ ") + productDb + QStringLiteral(" ]の作成中・・・"),
                                    static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(fileOf(newDb)).size())));
    if (!platform::runBlockingResult([&] { return platform::copyFile(fileOf(newDb), fileOf(productDb), options); })) {
        log.WriteError(QStringLiteral("▲データコピーに失敗しました。 - ") + platform::lastErrorText());
        return false;
    }
    log.WriteInfo(QStringLiteral("新DB [ ") + productDb + QStringLiteral(" ] 作成しました。"));
    // A read-only new database must not give a read-only product database.
    if (!platform::setArchiveOnly(fileOf(productDb))) {
        log.WriteError(QStringLiteral("[ ") + productDb + QStringLiteral(" ]属性の変更に失敗。"));
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Every input is checked before the product's database is replaced: a
// missing work database or table list must not leave the product with an
// empty database, nor a file that is no database take its place.
bool inputsReady(const QString& newDb, const QString& productDb, const QString& workDb, const QString& tableList,
                 StepHost& host) {
    corelog::ProcessLog& log = host.Log();
    auto missing = [&](const QString& path, const QString& field) {
        log.WriteError(MissingFileText(path, QStringLiteral("データコピーの「") + field + QStringLiteral("」")));
        log.WriteError(QStringLiteral("▲データコピーに失敗しました。 - ") + platform::lastErrorText());
        return false;
    };
    if (!platform::fileExists(fileOf(newDb))) return missing(newDb, QStringLiteral("新DB"));
    if (!platform::fileExists(fileOf(workDb))) return missing(workDb, QStringLiteral("DATA"));
    if (!platform::fileExists(tableList)) return missing(tableList, QStringLiteral("スクリプト"));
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
    return true;
}

}  // namespace

bool DBCopy(const DataCopyInput& input, StepHost& host, copy::CopyConnections& connections, copy::CopyHost& tool) {
    corelog::ProcessLog& log = host.Log();
    const QString newDb = platform::trimBlanks(input.newDatabase);
    const QString productDb = platform::trimBlanks(input.productDatabase);
    const QString workDb = platform::trimBlanks(input.workDatabase);
    const QString tableList = platform::trimBlanks(input.tableList);

    log.WriteText(QStringLiteral("▼データコピーを開始します。"));
    // Replacing the product's database is an update of it: never beside
    // another one.
    QString busy;
    const std::optional<UpdateLock> lock = UpdateLock::Take(fileOf(productDb), busy);
    if (!lock) {
        log.WriteError(busy);
        return false;
    }
    if (!inputsReady(newDb, productDb, workDb, tableList, host)) return false;
    const std::optional<std::vector<std::string>> lines = listedWorkTables(log, workDb, tableList);
    if (!lines) return false;

    if (!ReplaceProductDatabase(newDb, productDb, host)) return false;

    const std::vector<std::string> notCopied = RunCopyTool(input, workDb, productDb, *lines, connections, tool);
    if (!notCopied.empty()) {
        QStringList names;
        for (const std::string& table : notCopied) names << copy::nameText(table);
        log.WriteError(QStringLiteral("▲次のテーブルは正しく移行できませんでした： ") +
                       names.join(QStringLiteral("、")) +
                       QStringLiteral("。移行前のデータは製品DBのバックアップにあります。"));
    }
    log.WriteText(QStringLiteral("▲データコピーを完了しました。"));
    return true;
}

}  // namespace steps
