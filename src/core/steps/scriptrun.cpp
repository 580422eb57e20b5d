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

// A path under the program folder from a relative path of the update list
// (which begins with "\\"), written with the native separator.
QString underProgramFolder(const QString& programFolder, const QString& relative) {
    return QString(programFolder + relative).replace(u'\\', u'/');
}

// The update list's records: blank lines name no product (a list that ends
// in one, as edited by hand, must not make a finished update fail).
QStringList productRecords(QStringList lines) {
    lines.removeIf([](const QString& record) { return platform::trimBlanks(record).isEmpty(); });
    return lines;
}

// The version value of the first row of the version table, as text (empty
// when the table has no row or the value is null).
QString readVersionValue(MaintenanceDatabase& db, const QString& table, const QString& field) {
    db.ibqSelect.Close();
    db.ibqSelect.SQL() = {"select * from " + platform::toCp932(table)};
    db.ibqSelect.Open();
    QString value;
    if (!db.ibqSelect.Eof()) value = script::displayText(db.ibqSelect.FieldByName(platform::toCp932(field)).AsString());
    db.ibqSelect.Close();
    return value;
}

// Whether a database version lets a product's scripts run, and the version
// normalised.
enum class VersionProblem { None, NotSet, Invalid, NotANumber, BelowMinimum, BelowBase };
struct VersionCheck {
    QString version;
    VersionProblem problem = VersionProblem::None;
};

const QString kAlvexMinimum = QStringLiteral("ML00864");

VersionCheck checkVersion(const QString& product, const QString& value, const QString& baseVersion) {
    if (platform::trimBlanks(value).isEmpty()) return {{}, VersionProblem::NotSet};
    if (value.size() < 5 || !value.startsWith(QStringLiteral("ML"))) return {{}, VersionProblem::Invalid};
    const std::optional<QString> normalised = steps::normaliseVersion(value);
    if (!normalised) return {{}, VersionProblem::NotANumber};
    if (product == QStringLiteral("AlvexOrvane") && steps::versionLess(*normalised, kAlvexMinimum))
        return {*normalised, VersionProblem::BelowMinimum};
    if (steps::versionLess(*normalised, baseVersion)) return {*normalised, VersionProblem::BelowBase};
    return {*normalised, VersionProblem::None};
}

// A script list entry that brings the database past `version`.
bool isPending(const QString& entry, const QString& version) {
    return steps::versionLess(version, steps::scriptVersion(entry));
}

// Holds a value for one scope and puts the old one back.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& target, T value) : target_(target), old_(target) { target_ = value; }
    ~ScopedValue() { target_ = old_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target_;
    T old_;
};

}  // namespace

bool Maintenance::ScriptRun(const ScriptRunInput& input) {
    corelog::ProcessLog& log = host_.Log();
    const QString scriptFailure = QStringLiteral("▲スクリプト実行に失敗しました。 - ");
    log.WriteText(QStringLiteral("▼スクリプト実行を開始します。"));
    const QString dbPath = platform::trimBlanks(input.databasePath);
    const QString listPath = platform::trimBlanks(input.updateListPath);
    const ScopedValue<const std::atomic<bool>*> interrupted(interrupted_, input.interrupted);
    const ScopedValue<bool> stayOnDatabase(stayOnDatabase_, input.stayOnDatabase);
    auto stopRequested = [&] { return input.interrupted && input.interrupted->load(); };
    lastRunReachedDatabase_ = false;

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
    records = productRecords(records);
    if (records.isEmpty()) {
        host_.AbortWithError(QStringLiteral("[ ") + listPath + QStringLiteral(" ]にデータが存在しません。"));
        log.WriteError(scriptFailure + platform::lastErrorText());
        return false;
    }

    lastRunReachedDatabase_ = true;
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
        if (stopRequested())
            failWith(QStringLiteral("▲中断の指示を受けたため、スクリプト[ ") + path +
                         QStringLiteral(" ]を実行せずに更新を中止します。"),
                     false, false);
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
        } catch (const EUpdateInterrupted& e) {
            failWith(QStringLiteral("▲中断の指示を受けたため、スクリプト実行を中止しました。 - ") + path + kCrLf + e.where() +
                         QStringLiteral("で中止しました。"),
                     false, false);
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

                const QString listFile = underProgramFolder(input.programFolder, field[1]);
                if (!platform::fileExists(listFile))
                    failWith(QStringLiteral("[ ") + listFile + QStringLiteral(" ]が存在しません。処理を中止します。"), true);
                log.WriteText(QStringLiteral("[ ") + listFile + QStringLiteral(" ]中のスクリプトを実行します。（") + dbPath +
                              QStringLiteral("）"));
                log.WriteText(QStringLiteral("[ ") + listFile + QStringLiteral(" ]の読込。"));
                QStringList scripts;
                if (!platform::loadTextLines(listFile, scripts))
                    throw std::runtime_error(("Cannot read file \"" + listFile + "\". " +
                                              platform::lastErrorText().trimmed()).toStdString());

                const QString scriptFolder = underProgramFolder(input.programFolder, field[2]);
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

                const QString value = readVersionValue(db_, field[3], field[4]);
                const QString product = QStringLiteral("Orvaneシリーズ[ ") + field[0];
                const VersionCheck check = checkVersion(field[0], value, baseVersion);
                switch (check.problem) {
                case VersionProblem::None:
                    break;
                case VersionProblem::NotSet:
                    failWith(product + QStringLiteral(" ]の現ＤＢバージョンが未設定です。処理を中止します。"), true);
                    break;
                case VersionProblem::Invalid:
                    failWith(product + QStringLiteral(" ]の現ＤＢバージョン「") + value +
                                 QStringLiteral("」が不正な値です。処理を中止します。"),
                             true);
                    break;
                case VersionProblem::NotANumber:
                    throw std::runtime_error(
                        QStringLiteral("'%1' is not a valid floating point value").arg(value.mid(2)).toStdString());
                case VersionProblem::BelowMinimum:
                    failWith(product + QStringLiteral(" ]は現ＤＢバージョン「") + check.version + QStringLiteral("」が「") +
                                 kAlvexMinimum + QStringLiteral("」より古いため処理を中止します。"),
                             true);
                    break;
                case VersionProblem::BelowBase:
                    failWith(product + QStringLiteral(" ]は現ＤＢバージョン「") + check.version + QStringLiteral("」が「") +
                                 baseVersion + QStringLiteral("」より古いため処理を中止します。") + kCrLf +
                                 QStringLiteral("最新の差分アップデートプログラムを先に実行してください。"),
                             false);
                    break;
                }
                const QString& version = check.version;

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
                    if (isPending(entry, version)) {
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
    if (failed && input.putBackOnFailure) RestoreAfterFailure(input.restoreTarget);
    if (unexpected) std::rethrow_exception(unexpected);
    if (!done) return false;

    log.WriteText(QStringLiteral("▲スクリプト実行が正常に終了しました。"));
    log.WriteText(QStringLiteral("▲更新が正常に終了しました。"));
    return true;
}

std::vector<PendingScript> Maintenance::PendingScripts(const ScriptRunInput& input) {
    std::vector<PendingScript> pending;
    QStringList records;
    try {
        if (!platform::loadTextLines(platform::trimBlanks(input.updateListPath), records)) return pending;
    } catch (const std::exception&) {
        return pending;
    }
    records = productRecords(records);
    if (records.isEmpty()) return pending;

    const QString dbPath = platform::trimBlanks(input.databasePath);
    db_.ibdMain.SetDatabaseName(QFile::encodeName(platform::databasePath(dbPath)).toStdString());
    db_.ibdMain.Open();
    std::exception_ptr failure;
    try {
        db_.ibtTransaction.StartTransaction();
        for (const QString& record : records) {
            const QStringList field = steps::commaText(record);
            // A product the run would refuse ends the run there.
            if (field.size() < 5) break;
            const QString listFile = underProgramFolder(input.programFolder, field[1]);
            const QString scriptFolder = underProgramFolder(input.programFolder, field[2]);
            QStringList scripts;
            try {
                if (!platform::fileExists(listFile) || !platform::loadTextLines(listFile, scripts)) break;
            } catch (const std::exception&) {
                break;
            }
            if (!platform::directoryExists(scriptFolder)) break;
            const auto entries = [&](bool afterInitial, auto&& wanted) {
                for (qsizetype n = 1; n < scripts.size(); ++n)
                    if (wanted(scripts[n])) pending.push_back({field[0], scriptFolder + scripts[n], afterInitial});
            };
            db_.ibqTableList.Close();
            db_.ibqTableList.Open();
            if (!db_.TableExists(field[3])) {
                const QString initial = scriptFolder + QStringLiteral("ML00000.sql");
                if (!platform::fileExists(initial)) break;
                pending.push_back({field[0], initial});
                entries(true, [](const QString&) { return true; });
                continue;
            }
            const VersionCheck check = checkVersion(field[0], readVersionValue(db_, field[3], field[4]), scripts.value(0));
            if (check.problem != VersionProblem::None) break;
            entries(false, [&](const QString& entry) { return isPending(entry, check.version); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        db_.ibqTableList.Close();
        if (db_.ibtTransaction.InTransaction()) db_.ibtTransaction.Rollback();
        db_.ibdMain.Close();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return pending;
}

}  // namespace steps
