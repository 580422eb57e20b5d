#include "core/console/maintenance.h"

#include "core/platform/cp932.h"
#include "core/platform/cp932bytes.h"
#include "core/platform/interrupted.h"
#include "core/script/messagetext.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "core/console/gencontrol.h"
#include "core/console/setupbackup.h"

#include <QFile>
#include <exception>

namespace steps {

namespace {

struct StepInfo {
    QString title;      // busy window's title line while the step runs
    QString skipEntry;  // red entry when the step's check box is clear
};

StepInfo stepInfo(Step step) {
    switch (step) {
    case Step::SetupBackup:
        return {QStringLiteral("SETUPバックアップ＆コピー中"),
                QStringLiteral("●SETUPバックアップ＆コピースキップしました。")};
    case Step::DBBackup:
        return {QStringLiteral("データベースバックアップ中"),
                QStringLiteral("●データベースバックアップスキップしました。")};
    case Step::DataCopy:
        return {QStringLiteral("データベースコピー中"), QStringLiteral("●データベースコピースキップしました。")};
    case Step::Gen:
        return {QStringLiteral("ジェネレータ設定中"), QStringLiteral("●ジェネレータ設定スキップしました。")};
    case Step::Script:
        return {QStringLiteral("スクリプト実行中"), QStringLiteral("●スクリプト実行スキップしました。")};
    }
    return {};
}

}  // namespace

MaintenanceDatabase::MaintenanceDatabase() {
    ibx::useProgramLogin(ibdMain);
    ibdMain.SetDefaultTransaction(&ibtTransaction);
    ibtTransaction.SetDefaultDatabase(&ibdMain);
    ibtTransaction.Params() = script::scriptTransactionParams();
    ibsqlExe.SetDatabase(&ibdMain);
    ibsqlExe.SetTransaction(&ibtTransaction);
    ibsqlExe.SetParamCheck(true);
    ibqSelect.SetDatabase(&ibdMain);
    ibqSelect.SetTransaction(&ibtTransaction);
    ibqSelect.SetBufferChunks(1000);
    ibqTableList.SetDatabase(&ibdMain);
    ibqTableList.SetTransaction(&ibtTransaction);
    ibqTableList.SetBufferChunks(1000);
    ibqTableList.SQL() = ibx::userTablesSql();
}

bool MaintenanceDatabase::TableExists(const QString& name) {
    ibqTableList.Close();
    ibqTableList.Open();
    const std::string wanted = platform::toCp932(name);
    bool found = false;
    for (; !found && !ibqTableList.Eof(); ibqTableList.Next())
        found = platform::trimBytes(ibqTableList.FieldByName("TABLE_NAME").AsString()) == wanted;
    ibqTableList.Close();
    return found;
}

Maintenance::Maintenance(MaintenanceHost& host) : host_(host) { session_.Use(db_.ibdMain, db_.ibtTransaction); }

void Maintenance::RunStep(Step step, const std::function<void()>& operation) {
    const StepInfo info = stepInfo(step);
    if (!unattended_) host_.Log().ClearLog();

    std::exception_ptr failure;
    try {
        if (!host_.StepChecked(step)) {
            host_.Log().WriteError(info.skipEntry);
        } else {
            host_.SetWorking(true);
            try {
                corelog::BusyScope busy(host_.Busy(), info.title);
                operation();
            } catch (...) {
                host_.SetWorking(false);
                throw;
            }
            host_.SetWorking(false);
        }
    } catch (...) {
        failure = std::current_exception();
        LogFailure(failure);
    }

    if (!unattended_) host_.ShowLog();
    host_.StepFinished(step);
    if (failure) std::rethrow_exception(failure);
}

void Maintenance::LogFailure(const std::exception_ptr& failure) {
    // Once: a step's failure passes out through the sequence that ran it.
    if (!failure || failure == loggedFailure_) return;
    loggedFailure_ = failure;
    // In the log (and so in its file) before any box shows it: support
    // reads the log, often long after the box was closed.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        host_.Log().WriteError(QStringLiteral("▲エラーが発生したため、処理を中止しました。 - ") +
                               platform::messageOf(e));
    } catch (...) {
        host_.Log().WriteError(QStringLiteral("▲エラーが発生したため、処理を中止しました。"));
    }
}

bool Maintenance::SetupBackupCopy(const QString& oldSetup, const QString& newSetup) {
    return steps::SetupBackupCopy({oldSetup, newSetup}, host_);
}

bool Maintenance::DBBackup(const QString& source, const BackupOptions& options) {
    const bool written = steps::DBBackup({source, options}, host_, backup_);
    if (!written) errorFlag_ = true;
    return written;
}

bool Maintenance::GenControl(const QString& database) {
    return steps::GenControl({database, db_.ibdMain, db_.ibtTransaction, db_.ibqSelect, db_.ibsqlExe}, host_);
}

void Maintenance::RestoreAfterFailure(const QString& target) {
    lastRestore_ = RestoreOutcome::NotRestored;
    if (steps::RestoreGuard(backup_, target, host_)) lastRestore_ = RestoreOutcome::Restored;
}

bool Maintenance::ExecuteScriptFile(const std::vector<std::string>& lines, const QString& scriptFile) {
    host_.ScriptStarting(lines);
    lastFailurePosition_.clear();
    lastFailureText_.clear();
    script::ScriptOutcome outcome;
    script::RunOptions options;
    options.scriptFile = QFile::encodeName(scriptFile).toStdString();
    options.stayOnDatabase = stayOnDatabase_;
    if (!echoFolder_.isEmpty()) options.echoFolder = QFile::encodeName(echoFolder_).toStdString();
    options.onStatement = [this](const script::StatementProgress& p) {
        // Between statements the run can stop without leaving one half done.
        if (interrupted_ && interrupted_->load())
            throw platform::EInterrupted((QFile::decodeName(p.at.file.c_str()) + QStringLiteral(" の ") +
                                          QString::number(p.at.line) + QStringLiteral(" 行目の文の前"))
                                             .toStdString());
        host_.StatementStarting(p);
    };
    try {
        outcome = session_.Execute(lines, options);
    } catch (...) {
        host_.ScriptEnded(script::ScriptOutcome{});
        throw;
    }
    if (outcome.failure) {
        lastFailurePosition_ = script::failurePosition(*outcome.failure);
        lastFailureText_ = script::TidyMessage(platform::displayBytes(script::failureText(*outcome.failure)));
    }
    host_.ScriptEnded(outcome);
    return outcome.ok;
}

}  // namespace steps
