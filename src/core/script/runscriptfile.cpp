#include "core/script/runscriptfile.h"

#include "core/ibx/databasename.h"
#include "core/ibx/ibx.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/script/messagetext.h"
#include "core/script/session.h"
#include "core/script/settings.h"

#include <QFile>

namespace script {

namespace {

// As the update-script run sets things up: one transaction, first in the
// connection's list, for data and DDL statements; the session's result
// dataset in it receives the rows of queries.  With isql's syntax, as isql
// does: its default transaction for data, DDL in a transaction of its own.
void setUp(ScriptSession& session, ibx::TIBTransaction& transaction, ibx::TIBTransaction& ddlTransaction,
           const ScriptFileRun& run) {
    const bool isqlSyntax = run.syntax == ScriptSyntax::Isql;
    ibx::TIBDatabase& db = session.Database();
    transaction.Params() = isqlSyntax ? isqlTransactionParams() : scriptTransactionParams();
    ddlTransaction.Params() = transaction.Params();
    ibx::useProgramLogin(db, session.Settings().value(keys::DefaultDialect).toInt());
    transaction.SetDefaultDatabase(&db);
    if (isqlSyntax) {
        ddlTransaction.SetDefaultDatabase(&db);
        session.Use(db, transaction, ddlTransaction);
    } else {
        session.Use(db, transaction);
    }
    session.SetAutoDDL(run.autoDDL || isqlSyntax);
}

QString errorText(const std::exception& e) { return platform::displayBytes(e.what()); }

}  // namespace

ScriptFileOutcome RunScriptFile(ScriptText& text, const QString& scriptPath, const ScriptFileRun& run) {
    ScriptSession session;
    ibx::TIBTransaction transaction, ddlTransaction;
    setUp(session, transaction, ddlTransaction, run);
    ibx::TIBDatabase& db = session.Database();

    ScriptFileOutcome result;
    ScriptOutcome outcome;
    bool failed = false;
    try {
        if (!run.databaseName.isEmpty()) {
            db.SetDatabaseName(ibx::databaseName(run.databaseName));
            db.Open();
            // The transaction starts with the first statement that needs it:
            // a script that begins with CONNECT or CREATE DATABASE leaves
            // this database with nothing open.
        }
        RunOptions options;
        options.statistics = run.statistics;
        options.scriptFile = QFile::encodeName(platform::nativePath(scriptPath)).toStdString();
        options.stayOnDatabase = run.stayOnDatabase;
        options.echoFolder = run.echoFolder;
        options.syntax = run.syntax;
        options.onStatement = run.onStatement;
        outcome = session.Execute(ScriptSource::Text(text), options);
        if (outcome.ok) {
            if (db.Connected()) session.EndTransactions(true);
        } else {
            const QString detail = TidyMessage(platform::displayBytes(failureText(*outcome.failure)));
            result.failure << dialogSummary(outcome.failure->MessageNumber(), detail)
                           << withPosition(detail, failurePosition(*outcome.failure));
            failed = true;
        }
    } catch (const std::exception& e) {
        result.failure << errorText(e);
        failed = true;
    }
    if (failed && db.Connected()) {
        try {
            session.EndTransactions(false);
        } catch (const std::exception& e) {
            result.failure << errorText(e);
        }
    }
    result.statistics = outcome.statistics;
    try {
        if (session.Results()) session.Results()->Close();
        if (db.Connected()) db.Close();
    } catch (const std::exception& e) {
        result.closeFailure << errorText(e);
    }
    result.ok = !failed && result.closeFailure.isEmpty();
    return result;
}

}  // namespace script
