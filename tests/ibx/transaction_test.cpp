// TIBTransaction: how each way of ending shows to other connections, the
// parameter lines, the refusals, and what ending does to open queries.

#include "expect_error.h"
#include "ibxtest.h"

#include <gtest/gtest.h>

using namespace ibx;
using ibxtest::scalarOn;

namespace {

// Checks transactions from both sides: the component's own state, and what a separate connection
// can see. The fixture leaves its transaction unstarted, so a test can set parameter lines first;
// run() then starts it when a statement needs it. After the work is ended in one way or another,
// countSeenByOthers() opens a new connection with its own transaction, so it counts committed rows
// and none that are still pending.
class Transactions : public ibxtest::Connected {
protected:
    Transactions() : Connected({"create table T (ID integer)"}) {}
    std::string countSeenByOthers() { return scalarOn(scratch.path(), "select count(*) from T"); }
};

struct EndCase {
    const char* name;
    // A member pointer, so that the four ways of ending run through one test body.
    void (TIBTransaction::*end)();
    // The row count as text, since scalarOn() returns a string.
    const char* seenByOthers;
    bool stillActive;
};

class TransactionEnd : public Transactions, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TransactionEnd, ShowsOrDropsTheWork) {
    run("insert into T values (1)");
    EXPECT_EQ(countSeenByOthers(), "0") << "not yet ended";
    (transaction.*GetParam().end)();
    EXPECT_EQ(countSeenByOthers(), GetParam().seenByOthers);
    EXPECT_EQ(transaction.InTransaction(), GetParam().stillActive);
    if (GetParam().stillActive) {
        // run() finds the transaction active and does not start another, so this row joins the
        // retained one.
        run("insert into T values (2)");  // the same transaction goes on
        transaction.Commit();
        // The second row adds to what the first ending left: 1 + 1 = 2 after a retaining commit, 0
        // + 1 = 1 after a retaining rollback.
        EXPECT_EQ(countSeenByOthers(), std::string(GetParam().seenByOthers) == "1" ? "2" : "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Transaction, TransactionEnd,
                         ::testing::Values(EndCase{"commit", &TIBTransaction::Commit, "1", false},
                                           EndCase{"commit_retaining", &TIBTransaction::CommitRetaining, "1", true},
                                           EndCase{"rollback", &TIBTransaction::Rollback, "0", false},
                                           EndCase{"rollback_retaining", &TIBTransaction::RollbackRetaining, "0",
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameter lines as the server sees them: MON$ISOLATION_MODE (1 snapshot,
// 2 read committed with record versions) and MON$LOCK_TIMEOUT (-1 wait, 0 nowait).
struct TpbCase {
    const char* name;
    std::vector<std::string> params;
    // Both numbers joined by a space, in the form the query below builds them: "2 10" is mode 2
    // with a timeout of 10.
    const char* isolationAndTimeout;
};

class TransactionParams : public Transactions, public ::testing::WithParamInterface<TpbCase> {};

TEST_P(TransactionParams, ReachTheServer) {
    // The lines are read when the transaction starts, so they have to be in place before that.
    transaction.Params() = GetParam().params;
    transaction.StartTransaction();
    TIBSQL statement;
    // No database is set on the statement; it reaches the server through the transaction's default
    // database.
    statement.SetTransaction(&transaction);
    statement.SetSQLText(
        "select mon$isolation_mode || ' ' || mon$lock_timeout from mon$transactions "
        "where mon$transaction_id = current_transaction");
    statement.ExecQuery();
    EXPECT_EQ(statement.Fields(0).AsString(), GetParam().isolationAndTimeout);
}

// With no lines the result is snapshot and wait, "1 -1". The last case shows that the isc_tpb_
// prefix and upper case are accepted; its "write" does not show in the two numbers compared.
INSTANTIATE_TEST_SUITE_P(
    Transaction, TransactionParams,
    ::testing::Values(TpbCase{"server_default", {}, "1 -1"},
                      TpbCase{"console_settings", {"read_committed", "rec_version", "nowait"}, "2 0"},
                      TpbCase{"script_settings", {"read_committed", "rec_version", "wait", "lock_timeout=10"}, "2 10"},
                      TpbCase{"prefixed_upper_case", {"ISC_TPB_CONCURRENCY", "isc_tpb_nowait", "write"}, "1 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transactions, ReadOnlyParameterIsEnforced) {
    transaction.Params() = {"read", "concurrency"};
    // run() starts the transaction with these lines, and the insert is then refused with the
    // server's own code.
    EXPECT_IB_ERROR(run("insert into T values (1)"), isc_read_only_trans);
}

TEST_F(Transactions, RefusesWhatCannotBeDone) {
    TIBTransaction unbound;
    EXPECT_IB_ERROR_TEXT(unbound.StartTransaction(), 0, "Transaction has no database");
    EXPECT_IB_ERROR_TEXT(unbound.Commit(), 0, "Transaction is not active");

    // Assigning an unknown line is accepted; the refusal comes at the start, and its message names
    // the line.
    transaction.Params() = {"read_committed", "dirty_read"};
    try {
        transaction.StartTransaction();
        FAIL() << "accepted an unknown parameter";
    } catch (const EIBError& error) {
        EXPECT_NE(std::string(error.what()).find("dirty_read"), std::string::npos) << error.what();
    }
    // The lines stay set after a failed start, so without this the next start would be refused for
    // the same reason. That it then succeeds also shows that the failure left the transaction
    // inactive.
    transaction.Params().clear();

    transaction.StartTransaction();
    EXPECT_IB_ERROR_TEXT(transaction.StartTransaction(), 0, "Transaction is already active");
    // Even a null database is refused while the transaction is active.
    EXPECT_IB_ERROR_TEXT(transaction.SetDefaultDatabase(nullptr), 0,
                         "Cannot change the database of an active transaction");
    transaction.Commit();

    database.Close();
    EXPECT_IB_ERROR_TEXT(transaction.StartTransaction(), 0, "Database is not open");
}

TEST_F(Transactions, EndingClosesOpenQueriesButRetainingKeepsThem) {
    run("insert into T values (1)");
    run("insert into T values (2)");
    TIBQuery query;
    query.SetTransaction(&transaction);
    query.SetSQLText("select ID from T order by ID");
    int closed = 0;
    query.AfterClose = [&](TIBCustomDataSet&) { ++closed; };
    query.Open();

    // The query stands on row 1 here. The retaining commit must keep both the cursor and its
    // position, so that Next() gives ID 2.
    transaction.CommitRetaining();
    ASSERT_TRUE(query.Active());
    query.Next();
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 2) << "the cursor survives a retaining commit";

    transaction.Commit();
    EXPECT_FALSE(query.Active());
    // Exactly one closing: the full commit closed the query and fired AfterClose, the retaining
    // commit before it did not.
    EXPECT_EQ(closed, 1);
    query.Open();  // starts the transaction again
    EXPECT_TRUE(transaction.InTransaction());
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 1);
}

TEST_F(Transactions, DestructionCommits) {
    {
        TIBTransaction local;
        local.SetDefaultDatabase(&database);
        local.StartTransaction();
        // Declared after the transaction and so destroyed before it; the statement is gone by the
        // time the transaction's destructor commits.
        TIBSQL insert;
        insert.SetTransaction(&local);
        insert.SetSQLText("insert into T values (1)");
        insert.ExecQuery();
        // Index 0 belongs to the fixture's transaction, which was bound in SetUp(), so this one is
        // at 1.
        EXPECT_EQ(database.FindTransaction(&local), 1);
    }
    // Destruction also takes the transaction off the database's list, which leaves nothing at
    // index 1.
    EXPECT_EQ(database.Transactions(1), nullptr);
    EXPECT_EQ(countSeenByOthers(), "1");
}

}  // namespace

// COMMIT and ROLLBACK sent as SQL end the transaction on the server; the
// component then knows it ended and starts a new one for the next statement.
TEST_F(Transactions, EndedBySqlTextIsEndedHereToo) {
    // The order matters. The first pass commits one row, so others see 1; the second deletes that
    // row and rolls back, so they still see 1.
    for (const auto& [end, seen] : {std::pair{"commit", "1"}, std::pair{"rollback", "1"}}) {
        SCOPED_TRACE(end);
        if (std::string(end) == "rollback")
            run("delete from T");
        else
            run("insert into T values (1)");
        run(end);
        EXPECT_FALSE(transaction.InTransaction());
        EXPECT_EQ(countSeenByOthers(), seen);
        // Would throw "Transaction is already active" if the component had missed the end made by
        // the SQL text.
        transaction.StartTransaction();
    }
    // Uses the transaction started at the end of the last pass; with the row kept from the first
    // pass the total is 2.
    run("insert into T values (2)");
    transaction.Commit();
    EXPECT_EQ(countSeenByOthers(), "2");
}
