#pragma once
// One place where scripts run: the connection they run on, the data and DDL
// transactions, the result dataset of the last run, the script settings,
// and the auto-DDL flag that a script's SET AUTODDL leaves for the scripts
// after it.  Each Execute runs one script through a new engine.  The update
// run, the console's script step and the command-line runner all run their
// scripts here; the session decides nothing about the open transactions,
// its user commits or rolls back (EndTransactions).

#include "core/ibx/ibx.h"
#include "core/script/settings.h"
#include "core/script/zluSQL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace script {

struct ScriptOutcome {
    bool ok = false;                        // every statement of the script ran
    std::optional<EISQLException> failure;  // the failure the engine stopped on
    std::vector<std::string> statistics;    // the ten summary lines; empty after a failure
};

struct RunOptions {
    bool statistics = true;                                     // gather the memory and page figures of data statements
    std::string scriptFile;                                     // the file the lines came from, when there is one
    std::function<void(const StatementProgress&)> onStatement;  // before each statement
    bool stayOnDatabase = false;                 // CONNECT, CREATE DATABASE and files beside the database are refused
    ScriptSyntax syntax = ScriptSyntax::Reader;  // interactive SQL's for scripts written for it
    std::string echoFolder = ".";                // where the echo file DEBUG.SQL goes
};

class ScriptSession {
public:
    ScriptSession();
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    ScriptSettings& Settings() { return settings_; }
    const ScriptSettings& Settings() const { return settings_; }

    // Scripts run on `database`, data and DDL statements in `transaction`
    // (which must be in the database's transaction list, at the index the
    // session uses for both: the update run's connection).  Without this
    // the session makes its own database object and two transactions, one
    // for data, one for DDL, at the first Execute.
    void Use(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction);
    // The same with DDL statements in a transaction of their own, `ddl`
    // (as interactive SQL runs DDL under SET AUTODDL ON); both must be in
    // the database's transaction list.
    void Use(ibx::TIBDatabase& database, ibx::TIBTransaction& data, ibx::TIBTransaction& ddl);
    ibx::TIBDatabase& Database();
    // The data transaction as it stands after the last run.
    ibx::TIBTransaction* Transaction() const { return transaction_; }
    // The rows of the last run's last query (open), or nullptr before a run.
    ibx::TIBDataSet* Results() const { return results_.get(); }

    bool AutoDDL() const { return autoDDL_; }
    void SetAutoDDL(bool on) { autoDDL_ = on; }

    // Scripts that ran to their end, as the caller showed them.

    // Text output of scripts; the engine hands it on but raises none itself.
    TDataOutput OnDataOutput;

    // Runs one script.  A failure of the engine is returned in the outcome;
    // other errors (a DROP DATABASE failure, for one) pass out.  Either way
    // the session keeps the transactions that the script's CONNECT or CREATE
    // DATABASE made, for as long as the connection may need them.
    ScriptOutcome Execute(const ScriptSource& script, const RunOptions& options = {});

    // Commits or rolls back every transaction still open on the session's
    // database.  The first error is thrown after all were tried.
    void EndTransactions(bool commit);

private:
    // The session's own data and DDL transactions, unless it was given some.
    void ensureTransactions(ibx::TIBDatabase& db);
    EngineSetup engineSetup(const ScriptSource& script, const RunOptions& options, ibx::TIBDatabase& db);

    ScriptSettings settings_ = defaultScriptSettings();
    ibx::TIBDatabase* database_ = nullptr;
    ibx::TIBTransaction* transaction_ = nullptr;
    int defaultIndex_ = 0;
    int ddlIndex_ = 0;
    bool autoDDL_ = false;
    // Owned objects: the database first, so it goes last; then the
    // transactions on it; the result dataset goes first of all.
    std::unique_ptr<ibx::TIBDatabase> ownDatabase_;
    std::vector<std::unique_ptr<ibx::TIBTransaction>> transactions_;
    std::unique_ptr<ibx::TIBDataSet> results_;
};

}  // namespace script
