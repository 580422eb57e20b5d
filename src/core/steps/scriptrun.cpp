// The update-script run: per product of the update list, the database
// version is checked and every newer script is run and committed; a failure
// after connecting hands over to the restore.

#include "core/platform/textfile.h"
#include "core/steps/maintenance.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/script/messagetext.h"
#include "core/steps/scriptrun_text.h"

#include <QFile>
#include <memory>
#include <stdexcept>

namespace steps {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Ends the run's connected part with its report; the closing actions follow.
struct RunFailed {};

}  // namespace

bool Maintenance::ScriptRun(const ScriptRunInput& input) {
    corelog::ProcessLog& log = host_.Log();
    const QString scriptFailure = QStringLiteral("▲スクリプト実行に失敗しました。 - ");
    log.WriteText(QStringLiteral("▼スクリプト実行を開始します。"));
    const QString dbPath = platform::trimBlanks(input.databasePath);
    const QString listPath = platform::trimBlanks(input.updateListPath);
    // A path under the program folder from a relative path of the update
    // list (which begins with "\\"), written with the native separator.
    auto underProgramFolder = [&](const QString& relative) {
        return QString(input.programFolder + relative).replace(u'\\', u'/');
    };

    // Checks before anything is opened: no restore follows these.
    if (!platform::fileExists(listPath)) {
        host_.AbortWithError(QStringLiteral("[ ") + listPath + QStringLiteral(" ]が存在しません。"));
        log.WriteError(scriptFailure + platform::lastErrorText());
        return false;
    }
    QStringList records;
    bool loaded = false;
    try {
        loaded = platform::loadTextLines(listPath, records);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        host_.AbortWithError(QStringLiteral("[ ") + listPath + QStringLiteral(" ]の読込に失敗しました。"));
        log.WriteError(scriptFailure + platform::lastErrorText());
        return false;
    }
    // Blank lines name no product: a list that ends in one (as edited by
    // hand) must not make a finished update fail and be restored.
    records.removeIf([](const QString& record) { return platform::trimBlanks(record).isEmpty(); });
    if (records.isEmpty()) {
        host_.AbortWithError(QStringLiteral("[ ") + listPath + QStringLiteral(" ]にデータが存在しません。"));
        log.WriteError(scriptFailure + platform::lastErrorText());
        return false;
    }

    bool failed = false;
    bool done = false;
    auto failWith = [&](const QString& report, bool scriptFailureEntry, bool box = true) {
        failed = true;
        if (box)
            host_.AbortWithError(report);
        else
            log.WriteError(report);
        if (scriptFailureEntry) log.WriteError(scriptFailure + platform::lastErrorText());
        throw RunFailed{};
    };

    // Runs one script file on the script database.
    auto runScript = [&](const QString& path) {
        if (input.beforeScript) {
            const QString refusal = input.beforeScript(path);
            if (!refusal.isEmpty()) failWith(refusal, false);
        }
        log.WriteInfo(QStringLiteral("[ ") + path + QStringLiteral(" ]を実行。"));
        host_.SetDetail(path + QStringLiteral("の実行中・・・"));
        std::vector<std::string> lines;
        if (!platform::loadLines(path, lines))
            throw std::runtime_error(("Cannot open file \"" + path + "\". " + platform::lastErrorText().trimmed()).toStdString());
        bool ok = false;
        try {
            ok = ExecuteScriptFile(lines, path);
        } catch (const ibx::EIBError& e) {
            failWith(scriptFailure + steps::messageOf(e) + kCrLf + path, false, false);
        }
        if (!ok) {
            // The log says where in the script it failed, after its own text.
            const QStringList& at = LastFailurePosition();
            failWith(scriptFailure + path + (at.isEmpty() ? QString() : kCrLf + at.join(kCrLf)), false, false);
        }
    };

    std::exception_ptr unexpected;
    try {
        // Connect.
        host_.SetDetail(QStringLiteral("ＤＢ[ ") + dbPath + QStringLiteral(" ]の接続中・・・"));
        try {
            log.WriteText(QStringLiteral("ＤＢ[ ") + dbPath + QStringLiteral(" ]の設定。"));
            db_.ibdMain.SetDatabaseName(QFile::encodeName(platform::databasePath(dbPath)).toStdString());
            log.WriteText(QStringLiteral("ＤＢ[ ") + dbPath + QStringLiteral(" ]の接続。"));
            db_.ibdMain.Open();
            log.WriteText(QStringLiteral("ＤＢ[ ") + dbPath + QStringLiteral(" ]のトランザクション開始。"));
            db_.ibtTransaction.StartTransaction();
        } catch (const ibx::EIBError& e) {
            failWith(steps::messageOf(e), false);
        }
        session_.Use(db_.ibdMain, db_.ibtTransaction);

        for (const QString& record : records) {
            QStringList field;
            try {
                field = steps::commaText(record);
                host_.Busy().SetTitle(QStringLiteral("Brellicのスクリプト実行中"));
                log.WriteText(QStringLiteral("Brellicのマスタアップデート処理開始。"));
                if (field.size() < 5)
                    throw std::runtime_error(
                        QStringLiteral("更新リストの行に項目が足りません（5 項目が必要、%1 項目）: %2")
                            .arg(field.size())
                            .arg(record)
                            .toStdString());

                const QString listFile = underProgramFolder(field[1]);
                if (!platform::fileExists(listFile))
                    failWith(QStringLiteral("[ ") + listFile + QStringLiteral(" ]が存在しません。処理を中止します。"), true);
                log.WriteText(QStringLiteral("[ ") + listFile + QStringLiteral(" ]中のスクリプトを実行します。（") + dbPath +
                              QStringLiteral("）"));
                log.WriteText(QStringLiteral("[ ") + listFile + QStringLiteral(" ]の読込。"));
                QStringList scripts;
                if (!platform::loadTextLines(listFile, scripts))
                    throw std::runtime_error(("Cannot read file \"" + listFile + "\". " +
                                              platform::lastErrorText().trimmed()).toStdString());

                const QString scriptFolder = underProgramFolder(field[2]);
                if (!platform::directoryExists(scriptFolder))
                    failWith(QStringLiteral("[ ") + scriptFolder + QStringLiteral(" ]フォルダが存在しません。処理を中止します。"),
                             true);

                db_.ibqTableList.Close();
                db_.ibqTableList.Open();
                if (!db_.TableExists(field[3])) {
                    const QString initial = scriptFolder + QStringLiteral("ML00000.sql");
                    if (!platform::fileExists(initial))
                        failWith(QStringLiteral("[ ") + initial + QStringLiteral(" ]が存在しません。処理を中止します。"), true);
                    runScript(initial);
                }

                const QString baseVersion = scripts.value(0);

                db_.ibqSelect.Close();
                db_.ibqSelect.SQL() = {"select * from " + platform::toCp932(field[3])};
                db_.ibqSelect.Open();
                QString value;
                if (!db_.ibqSelect.Eof()) value = script::displayText(db_.ibqSelect.FieldByName(platform::toCp932(field[4])).AsString());
                db_.ibqSelect.Close();

                const QString product = QStringLiteral("Orvaneシリーズ[ ") + field[0];
                if (platform::trimBlanks(value).isEmpty())
                    failWith(product + QStringLiteral(" ]の現ＤＢバージョンが未設定です。処理を中止します。"), true);
                if (value.size() < 5 || !value.startsWith(QStringLiteral("ML")))
                    failWith(product + QStringLiteral(" ]の現ＤＢバージョン「") + value +
                                 QStringLiteral("」が不正な値です。処理を中止します。"),
                             true);
                const std::optional<QString> normalised = steps::normaliseVersion(value);
                if (!normalised)
                    throw std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(value.mid(2)).toStdString());
                const QString version = *normalised;

                if (field[0] == QStringLiteral("AlvexOrvane") && steps::versionLess(version, QStringLiteral("ML00864")))
                    failWith(product + QStringLiteral(" ]は現ＤＢバージョン「") + version + QStringLiteral("」が「") +
                                 QStringLiteral("ML00864") + QStringLiteral("」より古いため処理を中止します。"),
                             true);
                if (steps::versionLess(version, baseVersion))
                    failWith(product + QStringLiteral(" ]は現ＤＢバージョン「") + version + QStringLiteral("」が「") +
                                 baseVersion + QStringLiteral("」より古いため処理を中止します。") + kCrLf +
                                 QStringLiteral("最新の差分アップデートプログラムを先に実行してください。"),
                             false);

                const int total = static_cast<int>(scripts.size()) - 1;
                // One progress window per product, released once however
                // the product's processing ends.
                const std::unique_ptr<corelog::ProgressIndicator> progress =
                    host_.NewProgress(total, QString(), QStringLiteral("帳票データ更新中…"));
                for (int n = 1; n <= total; ++n) {
                    const QString& entry = scripts[n];
                    if (!db_.ibtTransaction.InTransaction()) {
                        try {
                            db_.ibtTransaction.StartTransaction();
                        } catch (const ibx::EIBError& e) {
                            failWith(steps::messageOf(e), false);
                        }
                    }
                    progress->StepTo(n);
                    if (steps::versionLess(version, steps::scriptVersion(entry))) {
                        const QString path = scriptFolder + entry;
                        if (!platform::fileExists(path))
                            failWith(QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。処理を中止します。"), false);
                        runScript(path);
                        if (db_.ibtTransaction.InTransaction()) db_.ibtTransaction.Commit();
                    }
                }
            } catch (const RunFailed&) {
                throw;
            } catch (const std::exception& e) {
                failWith(QStringLiteral("Orvaneシリーズ[ ") + field.value(0) +
                             QStringLiteral(" ]の処理中にエラーが発生しました。処理を中止します。") + kCrLf +
                             steps::messageOf(e),
                         false);
            }
        }
        done = true;
    } catch (const RunFailed&) {
    } catch (...) {
        failed = true;
        unexpected = std::current_exception();
    }

    // Closing actions, however the run ended.
    try {
        if (db_.ibtTransaction.InTransaction()) db_.ibtTransaction.Rollback();
    } catch (const std::exception& e) {
        log.WriteError(steps::messageOf(e));
    }
    try {
        db_.ibdMain.Close();
    } catch (const std::exception& e) {
        log.WriteError(steps::messageOf(e));
    }
    if (failed) RestoreAfterFailure(input.restoreTarget);
    if (unexpected) std::rethrow_exception(unexpected);
    if (!done) return false;

    log.WriteText(QStringLiteral("▲スクリプト実行が正常に終了しました。"));
    log.WriteText(QStringLiteral("▲更新が正常に終了しました。"));
    return true;
}

}  // namespace steps
