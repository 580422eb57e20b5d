#include "core/script/session.h"

#include <exception>

namespace script {

ScriptSession::ScriptSession() = default;

ScriptSession::~ScriptSession() {
    // The dataset and the statements go before the transactions they use.
    results_.reset();
}

void ScriptSession::Use(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction) {
    database_ = &database;
    transaction_ = &transaction;
}

void ScriptSession::Use(ibx::TIBDatabase& database, ibx::TIBTransaction& data, ibx::TIBTransaction& ddl) {
    database_ = &database;
    transaction_ = &data;
    defaultIndex_ = database.FindTransaction(&data);
    ddlIndex_ = database.FindTransaction(&ddl);
}

ibx::TIBDatabase& ScriptSession::Database() {
    if (!database_) {
        ownDatabase_ = std::make_unique<ibx::TIBDatabase>();
        database_ = ownDatabase_.get();
    }
    return *database_;
}

void ScriptSession::ensureTransactions(ibx::TIBDatabase& db) {
    if (transaction_) return;
    // Own transactions: one for DDL, one for data, in this order in the
    // database's list.
    transactions_.push_back(std::make_unique<ibx::TIBTransaction>());
    ibx::TIBTransaction* ddl = transactions_.back().get();
    transactions_.push_back(std::make_unique<ibx::TIBTransaction>());
    transaction_ = transactions_.back().get();
    ddlIndex_ = db.AddTransaction(ddl);
    defaultIndex_ = db.AddTransaction(transaction_);
    ddl->SetDefaultDatabase(&db);
    transaction_->SetDefaultDatabase(&db);
}

EngineSetup ScriptSession::engineSetup(const ScriptSource& script, const RunOptions& options, ibx::TIBDatabase& db) {
    EngineSetup setup;
    setup.Query = script;
    setup.Syntax = options.syntax;
    setup.Database = &db;
    setup.Dataset = results_.get();
    setup.DefaultTransIDX = defaultIndex_;
    setup.DDLTransIDX = ddlIndex_;
    setup.AutoDDL = autoDDL_;
    setup.Statistics = options.statistics;
    setup.Settings = &settings_;
    setup.ScriptFile = options.scriptFile;
    setup.OnStatement = options.onStatement;
    setup.StayOnDatabase = options.stayOnDatabase;
    setup.EchoFolder = options.echoFolder;
    setup.OnDataOutput = OnDataOutput;
    // The auto-DDL flag that a script leaves stays for the next scripts; no
    // other notice is used, so row counts are read only for the statistics.
    setup.RowCountNotices = false;
    setup.OnISQLEvent = [this](TSQLEvent event, TSQLSubEvent sub, const NoticeData& data, ibx::TIBDatabase*) {
        if (event == evAutoDDL && sub == seAutoDDL && std::holds_alternative<bool>(data))
            autoDDL_ = std::get<bool>(data);
    };
    return setup;
}

ScriptOutcome ScriptSession::Execute(const ScriptSource& script, const RunOptions& options) {
    ibx::TIBDatabase& db = Database();

    // A new result dataset for this run; the previous one goes.
    results_ = std::make_unique<ibx::TIBDataSet>();
    ensureTransactions(db);
    results_->SetTransaction(transaction_);
    TIBSQLObj engine(engineSetup(script, options, db));

    // However the run ends: the session keeps what the engine made, and the
    // transaction references follow the connection's list.
    auto keep = [&] {
        for (auto& t : engine.TakeCreatedTransactions()) transactions_.push_back(std::move(t));
        // The data transaction is the result dataset's (the one at the
        // default index when the script made none of its own).
        transaction_ = results_->Transaction();
    };

    ScriptOutcome outcome;
    try {
        engine.ExecuteScript();
        outcome.ok = true;
        outcome.statistics = engine.StatisticsList();
    } catch (const EISQLException& e) {
        outcome.failure = e;
    } catch (...) {
        keep();
        throw;
    }
    keep();
    return outcome;
}

void ScriptSession::EndTransactions(bool commit) {
    if (!database_) return;
    std::exception_ptr first;
    for (int i = 0; i < database_->TransactionCount(); ++i) {
        ibx::TIBTransaction* t = database_->Transactions(i);
        if (!t || !t->InTransaction()) continue;
        try {
            commit ? t->Commit() : t->Rollback();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace script
