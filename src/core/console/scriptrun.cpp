// The update-script run: per product of the update list, the database
// version is checked and every newer script is run and committed; a failure
// after connecting hands over to the restore.

#include "core/platform/textfile.h"
#include "core/console/maintenance.h"
#include "core/console/scriptrun.h"
#include "core/ibx/databasename.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/interrupted.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/script/messagetext.h"
#include "core/console/scriptrun_text.h"
#include "core/console/updatelock.h"

#include <QFile>
#include <cerrno>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <stdexcept>

namespace steps {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kScriptFailure = QStringLiteral("▲スクリプト実行に失敗しました。 - ");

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

// One product's record of the update list (at least five fields): its name,
// script list, script folder, version table and version field.
struct ProductLine {
    QString name;
    QString scriptList;
    QString scriptFolder;
    QString versionTable;
    QString versionField;
};

ProductLine productLine(const QStringList& field, const QString& programFolder) {
    return {field[0], underProgramFolder(programFolder, field[1]), underProgramFolder(programFolder, field[2]),
            field[3], field[4]};
}

// The version value of the first row of the version table, as text (empty
// when the table has no row or the value is null).
QString readVersionValue(MaintenanceDatabase& db, const QString& table, const QString& field) {
    db.ibqSelect.Close();
    db.ibqSelect.SQL() = {"select * from " + platform::toCp932(table)};
    db.ibqSelect.Open();
    QString value;
    if (!db.ibqSelect.Eof())
        value = platform::displayBytes(db.ibqSelect.FieldByName(platform::toCp932(field)).AsString());
    db.ibqSelect.Close();
    return value;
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

// A failure that ends the run, and how it is told: in an error box (which
// logs it too) or only as a red log entry.  The refusals over the update
// list, a product's missing files and a version not set, invalid or below
// the minimum are followed by the script failure entry with their reason:
// the error of the file call that failed, taken when it failed, or what is
// wrong with the version (a platform error left from earlier would name
// another cause).
struct RunFailure {
    enum class Told { Box, BoxAndLastError, LogOnly };
    QString report;
    Told told = Told::Box;
    QString reason = {};  // BoxAndLastError: the text after the script failure entry's " - "
};

// The reason of a file that is not there.
QString noSuchFile() { return platform::errorText(ENOENT).trimmed(); }
// How a part of the run went: empty when it went through.
using Outcome = std::optional<RunFailure>;

RunFailure missingFile(const QString& path, RunFailure::Told told) {
    return {QStringLiteral("[ ") + path + QStringLiteral(" ]が存在しません。処理を中止します。"), told, noSuchFile()};
}

// An error in a product's processing that is none of the run's own refusals.
RunFailure productError(const QString& product, const QString& message) {
    return {QStringLiteral("Orvaneシリーズ[ ") + product +
            QStringLiteral(" ]の処理中にエラーが発生しました。処理を中止します。") + kCrLf + message};
}

// The refusal of a version that does not let a product's scripts run.
RunFailure versionRefusal(const QString& product, const QString& value, const VersionCheck& check) {
    const QString series = QStringLiteral("Orvaneシリーズ[ ") + product;
    const QString older = series + QStringLiteral(" ]は現ＤＢバージョン「") + check.version + QStringLiteral("」が「") +
                          check.required + QStringLiteral("」より古いため処理を中止します。");
    switch (check.problem) {
    case VersionProblem::NotSet:
        return {series + QStringLiteral(" ]の現ＤＢバージョンが未設定です。処理を中止します。"),
                RunFailure::Told::BoxAndLastError, QStringLiteral("現ＤＢバージョンが未設定です。")};
    case VersionProblem::Invalid:
        return {series + QStringLiteral(" ]の現ＤＢバージョン「") + value +
                    QStringLiteral("」が不正な値です。処理を中止します。"),
                RunFailure::Told::BoxAndLastError,
                QStringLiteral("現ＤＢバージョン「") + value + QStringLiteral("」が不正な値です。")};
    case VersionProblem::NotANumber:
        return productError(product, QStringLiteral("'%1' is not a valid floating point value").arg(value.mid(2)));
    case VersionProblem::BelowMinimum:
        return {older, RunFailure::Told::BoxAndLastError,
                QStringLiteral("現ＤＢバージョン「") + check.version + QStringLiteral("」が「") + check.required +
                    QStringLiteral("」より古いため処理できません。")};
    case VersionProblem::BelowBase:
    case VersionProblem::None:
        break;
    }
    return {older + kCrLf + QStringLiteral("最新の差分アップデートプログラムを先に実行してください。")};
}

// One update-script run on the maintenance's connection: the update list,
// the connection, each product's scripts, and the closing actions.  The
// parts hand a failure back; ScriptRun tells it and ends the run.
class ScriptRunPass {
public:
    ScriptRunPass(Maintenance& maintenance, const ScriptRunInput& input)
        : maintenance_(maintenance),
          host_(maintenance.Host()),
          log_(host_.Log()),
          db_(maintenance.Db()),
          input_(input),
          dbPath_(platform::trimBlanks(input.databasePath)) {}

    // Refuses a field left empty, naming it (the console's "DB" and
    // "スクリプト"), before anything is taken or opened.
    Outcome CheckFields() const {
        const auto empty = [](const QString& field) {
            return RunFailure{
                MissingFileText(QString(), QStringLiteral("スクリプト実行の「") + field + QStringLiteral("」")),
                RunFailure::Told::BoxAndLastError, noSuchFile()};
        };
        if (dbPath_.isEmpty()) return empty(QStringLiteral("DB"));
        if (platform::trimBlanks(input_.updateListPath).isEmpty()) return empty(QStringLiteral("スクリプト"));
        return {};
    }

    // Reads the update list's product records; refuses a list that is
    // missing, unreadable or without a record.
    Outcome ReadUpdateList() {
        const QString listPath = platform::trimBlanks(input_.updateListPath);
        const auto refusal = [&](const QString& why, const QString& reason) {
            return RunFailure{QStringLiteral("[ ") + listPath + QStringLiteral(" ]") + why,
                              RunFailure::Told::BoxAndLastError, reason};
        };
        if (!platform::fileExists(listPath)) return refusal(QStringLiteral("が存在しません。"), noSuchFile());
        bool loaded = false;
        QString reason;
        try {
            loaded = platform::loadTextLines(listPath, records_);
            if (!loaded) reason = platform::lastErrorText().trimmed();
        } catch (const std::exception&) {
            reason = QStringLiteral("コードページ932のテキストではありません。");
        }
        if (!loaded) return refusal(QStringLiteral("の読込に失敗しました。"), reason);
        records_ = productRecords(records_);
        if (records_.isEmpty())
            return refusal(QStringLiteral("にデータが存在しません。"),
                           QStringLiteral("更新リストに製品の行がありません。"));
        return {};
    }

    // Connects the database, starts the script transaction and hands both to
    // the script session.
    Outcome Connect() {
        host_.SetDetail(QStringLiteral("ＤＢ[ ") + dbPath_ + QStringLiteral(" ]の接続中・・・"));
        try {
            log_.WriteText(QStringLiteral("ＤＢ[ ") + dbPath_ + QStringLiteral(" ]の設定。"));
            db_.ibdMain.SetDatabaseName(ibx::databaseName(dbPath_));
            log_.WriteText(QStringLiteral("ＤＢ[ ") + dbPath_ + QStringLiteral(" ]の接続。"));
            db_.ibdMain.Open();
            log_.WriteText(QStringLiteral("ＤＢ[ ") + dbPath_ + QStringLiteral(" ]のトランザクション開始。"));
            db_.ibtTransaction.StartTransaction();
        } catch (const ibx::EIBError& e) {
            return RunFailure{steps::messageOf(e)};
        }
        maintenance_.Session().Use(db_.ibdMain, db_.ibtTransaction);
        return {};
    }

    // Every product of the update list in turn, up to the first failure.
    Outcome RunProducts() {
        for (const QString& record : records_)
            if (Outcome failure = RunRecord(record)) return failure;
        return {};
    }

    // Tells a failure as its kind says.
    void Tell(const RunFailure& failure) {
        if (failure.told == RunFailure::Told::LogOnly)
            log_.WriteError(failure.report);
        else
            host_.AbortWithError(failure.report);
        if (failure.told == RunFailure::Told::BoxAndLastError) log_.WriteError(kScriptFailure + failure.reason);
    }

    // Closing actions, however the run ended: the progress window goes (after
    // a failure has been told), the transaction is rolled back, the database
    // closed.
    void Close() {
        progress_.reset();
        try {
            if (db_.ibtTransaction.InTransaction()) db_.ibtTransaction.Rollback();
        } catch (const std::exception& e) {
            log_.WriteError(steps::messageOf(e));
        }
        try {
            db_.ibdMain.Close();
        } catch (const std::exception& e) {
            log_.WriteError(steps::messageOf(e));
        }
    }

private:
    // One record of the update list.  An error from below (the database, a
    // file that cannot be read) ends the product with its message, once the
    // product's progress window is gone.
    Outcome RunRecord(const QString& record) {
        QStringList field;
        try {
            field = steps::commaText(record);
            host_.Busy().SetTitle(QStringLiteral("Brellicのスクリプト実行中"));
            log_.WriteText(QStringLiteral("Brellicのマスタアップデート処理開始。"));
            if (field.size() < 5)
                return productError(field.value(0),
                                    QStringLiteral("更新リストの行に項目が足りません（5 項目が必要、%1 項目）: %2")
                                        .arg(field.size())
                                        .arg(record));
            return RunProduct(productLine(field, input_.programFolder));
        } catch (const std::exception& e) {
            progress_.reset();
            return productError(field.value(0), steps::messageOf(e));
        }
    }

    // A product: its script list and folder, the initial script where its
    // version table is missing, the version check, then the newer scripts.
    Outcome RunProduct(const ProductLine& product) {
        if (!platform::fileExists(product.scriptList))
            return missingFile(product.scriptList, RunFailure::Told::BoxAndLastError);
        log_.WriteText(QStringLiteral("[ ") + product.scriptList + QStringLiteral(" ]中のスクリプトを実行します。（") +
                       dbPath_ + QStringLiteral("）"));
        log_.WriteText(QStringLiteral("[ ") + product.scriptList + QStringLiteral(" ]の読込。"));
        QStringList scripts;
        if (!platform::loadTextLines(product.scriptList, scripts))
            throw std::runtime_error(platform::toCp932Lossy(QStringLiteral("Cannot read file \"") + product.scriptList +
                                                            QStringLiteral("\". ") +
                                                            platform::lastErrorText().trimmed()));
        if (!platform::directoryExists(product.scriptFolder))
            return RunFailure{QStringLiteral("[ ") + product.scriptFolder +
                                  QStringLiteral(" ]フォルダが存在しません。処理を中止します。"),
                              RunFailure::Told::BoxAndLastError, noSuchFile()};

        if (!db_.TableExists(product.versionTable)) {
            const QString initial = product.scriptFolder + QStringLiteral("ML00000.sql");
            if (!platform::fileExists(initial)) return missingFile(initial, RunFailure::Told::BoxAndLastError);
            if (Outcome failure = RunScript(initial)) return failure;
        }

        const QString value = readVersionValue(db_, product.versionTable, product.versionField);
        const VersionCheck check = checkVersion(product.name, value, scripts.value(0));
        if (check.problem != VersionProblem::None) return versionRefusal(product.name, value, check);
        return RunNewerScripts(scripts, product.scriptFolder, check.version);
    }

    // The script list's entries newer than `version`, each committed, under
    // one progress window for the product.
    Outcome RunNewerScripts(const QStringList& scripts, const QString& folder, const QString& version) {
        const int total = static_cast<int>(scripts.size()) - 1;
        progress_ = host_.NewProgress(total, QString(), QStringLiteral("帳票データ更新中…"));
        for (int n = 1; n <= total; ++n) {
            if (!db_.ibtTransaction.InTransaction()) {
                try {
                    db_.ibtTransaction.StartTransaction();
                } catch (const ibx::EIBError& e) {
                    return RunFailure{steps::messageOf(e)};
                }
            }
            progress_->StepTo(n);
            if (!isPending(scripts[n], version)) continue;
            const QString path = folder + scripts[n];
            if (!platform::fileExists(path)) return missingFile(path, RunFailure::Told::Box);
            if (Outcome failure = RunScript(path)) return failure;
            if (db_.ibtTransaction.InTransaction()) db_.ibtTransaction.Commit();
        }
        progress_.reset();
        return {};
    }

    // One script file on the script database, unless the run is to stop or
    // the caller refuses it.
    Outcome RunScript(const QString& path) {
        if (input_.interrupted && input_.interrupted->load())
            return RunFailure{QStringLiteral("▲中断の指示を受けたため、スクリプト[ ") + path +
                                  QStringLiteral(" ]を実行せずに更新を中止します。"),
                              RunFailure::Told::LogOnly};
        if (input_.beforeScript) {
            const QString refusal = input_.beforeScript(path);
            if (!refusal.isEmpty()) return RunFailure{refusal};
        }
        log_.WriteInfo(QStringLiteral("[ ") + path + QStringLiteral(" ]を実行。"));
        host_.SetDetail(path + QStringLiteral("の実行中・・・"));
        std::vector<std::string> lines;
        if (!platform::loadLines(path, lines))
            throw std::runtime_error(platform::toCp932Lossy(QStringLiteral("Cannot open file \"") + path +
                                                            QStringLiteral("\". ") +
                                                            platform::lastErrorText().trimmed()));
        try {
            if (maintenance_.ExecuteScriptFile(lines, path)) return {};
        } catch (const ibx::EIBError& e) {
            return RunFailure{kScriptFailure + steps::messageOf(e) + kCrLf + path, RunFailure::Told::LogOnly};
        } catch (const platform::EInterrupted& e) {
            return RunFailure{QStringLiteral("▲中断の指示を受けたため、スクリプト実行を中止しました。 - ") + path +
                                  kCrLf + QString::fromStdString(e.where()) + QStringLiteral("で中止しました。"),
                              RunFailure::Told::LogOnly};
        }
        // The log says why the script failed (the engine's dialog is gone once
        // closed) and where, after its own text.
        const QStringList& at = maintenance_.LastFailurePosition();
        QString cause = maintenance_.LastFailureText();
        cause.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', kCrLf);
        return RunFailure{
            script::withPosition(kScriptFailure + path + (cause.isEmpty() ? QString() : kCrLf + cause), at),
            RunFailure::Told::LogOnly};
    }

    Maintenance& maintenance_;
    MaintenanceHost& host_;
    corelog::ProcessLog& log_;
    MaintenanceDatabase& db_;
    const ScriptRunInput& input_;
    const QString dbPath_;
    QStringList records_;
    // The running product's progress window: it stays up while the product's
    // failure is told.
    std::unique_ptr<corelog::ProgressIndicator> progress_;
};

}  // namespace

bool Maintenance::ScriptRun(const ScriptRunInput& input) {
    host_.Log().WriteText(QStringLiteral("▼スクリプト実行を開始します。"));
    const ScopedValue<const std::atomic<bool>*> interrupted(interrupted_, input.interrupted);
    const ScopedValue<bool> stayOnDatabase(stayOnDatabase_, input.stayOnDatabase);
    const ScopedValue<QString> echoFolder(echoFolder_, input.echoFolder);
    lastRunReachedDatabase_ = false;
    ScriptRunPass run(*this, input);

    if (const Outcome empty = run.CheckFields()) {
        run.Tell(*empty);
        return false;
    }

    // One update of a database at a time (a run on a copy changes only the
    // copy).  The automatic update holds the lock already; this shares it.
    std::optional<UpdateLock> lock;
    if (input.putBackOnFailure) {
        QString busy;
        lock = UpdateLock::Take(
            platform::splitHostPrefix(platform::databasePath(platform::trimBlanks(input.databasePath))).file, busy);
        if (!lock) {
            run.Tell(RunFailure{busy});
            return false;
        }
    }

    // Checks before anything is opened: no restore follows these.
    if (const Outcome refused = run.ReadUpdateList()) {
        run.Tell(*refused);
        return false;
    }

    lastRunReachedDatabase_ = true;
    Outcome failure;
    std::exception_ptr unexpected;
    try {
        failure = run.Connect();
        if (!failure) failure = run.RunProducts();
        if (failure) run.Tell(*failure);
    } catch (...) {
        unexpected = std::current_exception();
    }
    run.Close();
    if ((failure || unexpected) && input.putBackOnFailure) RestoreAfterFailure(input.restoreTarget);
    if (unexpected) std::rethrow_exception(unexpected);
    if (failure) return false;

    host_.Log().WriteText(QStringLiteral("▲スクリプト実行が正常に終了しました。"));
    host_.Log().WriteText(QStringLiteral("▲更新が正常に終了しました。"));
    return true;
}

QString NonRegularScriptFile(const ScriptRunInput& input) {
    std::optional<QString> found;
    const auto notRegular = [&found](const QString& path) {
        if (!found && QFileInfo::exists(platform::nativePath(path)) && !platform::isRegularFile(path)) found = path;
        return found.has_value();
    };
    const auto lines = [](const QString& path, QStringList& into) {
        try {
            return platform::loadTextLines(path, into);
        } catch (const std::exception&) {
            return false;
        }
    };
    const QString listPath = platform::trimBlanks(input.updateListPath);
    QStringList records;
    if (!notRegular(listPath) && lines(listPath, records)) {
        for (const QString& record : productRecords(records)) {
            const QStringList field = steps::commaText(record);
            if (field.size() < 5) continue;
            const ProductLine product = productLine(field, input.programFolder);
            QStringList scripts;
            if (notRegular(product.scriptList)) break;
            if (!lines(product.scriptList, scripts)) continue;
            if (notRegular(product.scriptFolder + QStringLiteral("ML00000.sql"))) break;
            for (qsizetype n = 1; n < scripts.size() && !found; ++n) notRegular(product.scriptFolder + scripts[n]);
            if (found) break;
        }
    }
    if (!found) return {};
    return QStringLiteral("▲[ ") + *found +
           QStringLiteral(
               " ]"
               "は通常のファイルではありません（デバイス、パイプ、ソケットまたはフォルダ）。何も変更せずに更新を中止し"
               "ます。");
}

std::vector<PendingScript> Maintenance::PendingScripts(const ScriptRunInput& input, bool* complete) {
    std::vector<PendingScript> pending;
    if (complete) *complete = false;
    QStringList records;
    try {
        if (!platform::loadTextLines(platform::trimBlanks(input.updateListPath), records)) return pending;
    } catch (const std::exception&) {
        return pending;
    }
    records = productRecords(records);
    if (records.isEmpty()) return pending;

    const QString dbPath = platform::trimBlanks(input.databasePath);
    db_.ibdMain.SetDatabaseName(ibx::databaseName(dbPath));
    db_.ibdMain.Open();
    std::exception_ptr failure;
    try {
        db_.ibtTransaction.StartTransaction();
        for (const QString& record : records) {
            const QStringList field = steps::commaText(record);
            // A product the run would refuse ends the run there.
            if (field.size() < 5) break;
            const ProductLine product = productLine(field, input.programFolder);
            QStringList scripts;
            try {
                if (!platform::fileExists(product.scriptList) || !platform::loadTextLines(product.scriptList, scripts))
                    break;
            } catch (const std::exception&) {
                break;
            }
            if (!platform::directoryExists(product.scriptFolder)) break;
            const auto entries = [&](bool afterInitial, auto&& wanted) {
                for (qsizetype n = 1; n < scripts.size(); ++n)
                    if (wanted(scripts[n]))
                        pending.push_back({product.name, product.scriptFolder + scripts[n], afterInitial});
            };
            if (!db_.TableExists(product.versionTable)) {
                const QString initial = product.scriptFolder + QStringLiteral("ML00000.sql");
                if (!platform::fileExists(initial)) break;
                pending.push_back({product.name, initial});
                entries(true, [](const QString&) { return true; });
                continue;
            }
            const VersionCheck check = checkVersion(
                product.name, readVersionValue(db_, product.versionTable, product.versionField), scripts.value(0));
            if (check.problem != VersionProblem::None) break;
            entries(false, [&](const QString& entry) { return isPending(entry, check.version); });
            if (&record == &records.back() && complete) *complete = true;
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
