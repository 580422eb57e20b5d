// TIBDatabase: connecting embedded and through the server, parameter lines,
// errors of the server, dialect rules, database creation, the transaction
// list, and what Close() does to the work still open.

#include "expect_error.h"
#include "ibxtest.h"

#include "core/settings/connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ibx;
using ibxtest::connect;
using ibxtest::scalar;

namespace {

// Drives TIBDatabase through its whole life, from connecting to losing the server. The
// parameterized suites run one test body over several routes or parameter lines, while the other
// tests build their own components around a scratch database; the transaction list test alone
// opens no connection. Where the component's own report proves too little, a query or a separate
// connection reads the result back from the server. Tests that expect a failure also check the
// state left behind, since the object must stay usable after an error.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The same checks embedded and through the server.
struct Route {
    const char* name;
    bool server;
    const char* protocol;  // MON$REMOTE_PROTOCOL of the attachment ("" embedded)
};

class Connection : public ::testing::TestWithParam<Route> {
protected:
    // Turns a plain path into the name for the current route. Only the name given to TIBDatabase
    // changes; checks on the file itself keep using the plain path.
    std::string nameOf(const std::string& path) const { return GetParam().server ? fbtest::serverName(path) : path; }
    fbtest::ScratchDatabase scratch;
};

TEST_P(Connection, OpensRunsCallbacksAndCloses) {
    TIBDatabase database;
    int connects = 0, disconnects = 0;
    // The handlers are set before connect() because the opening itself must fire AfterConnect.
    database.AfterConnect = [&] { ++connects; };
    database.AfterDisconnect = [&] { ++disconnects; };
    connect(database, nameOf(scratch.path()));
    ASSERT_TRUE(database.Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(database.DBSQLDialect(), 3);
    // The attachment asks the server about itself, so the route is proved by what the server
    // recorded and not by the name passed in. The trim matters because trailing blanks would break
    // the comparison with "TCPv4".
    EXPECT_EQ(scalar(database,
                     "select trim(mon$remote_protocol) from mon$attachments "
                     "where mon$attachment_id = current_connection"),
              GetParam().protocol);

    database.Close();
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(disconnects, 1);
    database.Close();
    EXPECT_EQ(disconnects, 1) << "closing a closed connection does nothing";
}

TEST_P(Connection, CreatesAndDropsADatabase) {
    // A new name in the scratch folder: the fixture's own database already exists, and creation
    // needs a file that does not.
    const std::string path = scratch.folder().file("created.fdb");
    settings::Login login = settings::databaseLogin();
    TIBDatabase database;
    database.SetDatabaseName(nameOf(path));
    // For creation the parameter text holds SQL clauses such as USER '...' and PAGE_SIZE 8192, not
    // the name=value lines that Open() takes. The login values are put between quotes as they are.
    database.SetParamsText("USER '" + login.user + "' PASSWORD '" + login.password + "'\nPAGE_SIZE 8192\n" +
                           "DEFAULT CHARACTER SET NONE\n");
    database.CreateDatabase();
    ASSERT_TRUE(database.Connected());
    EXPECT_TRUE(fileExists(path));
    // Reading 8192 back shows that the clauses after the login line took effect too.
    EXPECT_EQ(scalar(database, "select mon$page_size from mon$database"), "8192");

    database.DropDatabase();
    // Dropping also ends the connection, so no Close() is needed, and a second drop has nothing to
    // work on.
    EXPECT_FALSE(database.Connected());
    EXPECT_FALSE(fileExists(path));
    EXPECT_IB_ERROR_TEXT(database.DropDatabase(), 0, "Database is not open") << "nothing attached to drop";
}

TEST_P(Connection, MissingFileGivesTheServersIOError) {
    const std::string path = scratch.folder().file("missing.fdb");
    TIBDatabase database;
    // A try block instead of the macro, because both codes and the text of one error are checked.
    // FAIL() leaves the test at once if the open succeeds.
    try {
        connect(database, nameOf(path));
        FAIL() << "opened a missing database";
    } catch (const EIBError& error) {
        EXPECT_EQ(error.IBErrorCode(), isc_io_error);
        // A wrong password gives the same SQL code -902, so only the IB code checked above tells
        // the two failures apart.
        EXPECT_EQ(error.SQLCode(), -902);
        EXPECT_NE(std::string(error.what()).find("missing.fdb"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(database.Connected());
}

INSTANTIATE_TEST_SUITE_P(Database, Connection,
                         ::testing::Values(Route{"embedded", false, ""}, Route{"server", true, "TCPv4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameter lines and what the server makes of them.
struct DpbCase {
    const char* name;
    // Added after the two login lines in the order given; some cases depend on what follows what.
    std::vector<std::string> lines;  // besides the login
    // Must give a single value, which is compared with the expected one as text.
    const char* query;
    const char* expected;
};

class DpbLines : public ::testing::TestWithParam<DpbCase> {
protected:
    void SetUp() override {
        // Runs for every case on a fresh database. The role must exist and be granted before the
        // test connects, because the connection names it while attaching.
        fbtest::execute(scratch.path(), {"create role CORVEL_CLERK", "grant CORVEL_CLERK to SYSDBA"});
    }
    fbtest::ScratchDatabase scratch;
};

TEST_P(DpbLines, ReachTheServer) {
    TIBDatabase database;
    settings::Login login = settings::databaseLogin();
    database.SetDatabaseName(scratch.path());
    // The two login lines are spelled differently on purpose of the check: upper case without a
    // prefix, and lower case with isc_dpb_. Every case therefore covers both forms.
    database.Params() = {"USER_NAME=" + login.user, "isc_dpb_password=" + login.password};
    for (const auto& line : GetParam().lines) database.Params().push_back(line);
    database.Open();
    EXPECT_EQ(scalar(database, GetParam().query), GetParam().expected);
}

// Gives the character set of the asking attachment as a number: the cases expect 0 with no
// lc_ctype, 53 for WIN1252 and 5 for SJIS_0208.
const char* const kCharset =
    "select mon$character_set_id from mon$attachments where mon$attachment_id = current_connection";

// The value 321 does not fit one byte (1 * 256 + 65), so the num_buffers case needs a number of
// several bytes with the right length before lc_ctype can be read. The empty line in the
// sql_dialect case must be skipped without losing the line after it. Case names become test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Database, DpbLines,
    ::testing::Values(
        DpbCase{"user_name_upper_case", {}, "select current_user from rdb$database", "SYSDBA"},
        DpbCase{"no_lc_ctype_is_none", {}, kCharset, "0"}, DpbCase{"lc_ctype", {"lc_ctype=WIN1252"}, kCharset, "53"},
        DpbCase{"lc_ctype_with_prefix", {"ISC_DPB_LC_CTYPE=SJIS_0208"}, kCharset, "5"},
        DpbCase{"role", {"SQL_ROLE_NAME=CORVEL_CLERK"}, "select current_role from rdb$database", "CORVEL_CLERK"},
        // The server keeps its own cache size and dialect rules: what shows
        // that these numbers are encoded right is the item after them.
        DpbCase{"num_buffers", {"NUM_BUFFERS=321", "lc_ctype=WIN1252"}, kCharset, "53"},
        DpbCase{"sql_dialect", {"isc_dpb_sql_dialect=3", "", "lc_ctype=WIN1252"}, kCharset, "53"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseErrors, WrongPasswordGivesTheServersTextAndCode) {
    fbtest::ScratchDatabase scratch;
    TIBDatabase database;
    // Goes through the server because an embedded attachment does not check the password and would
    // open.
    database.SetDatabaseName(scratch.remote());
    database.Params() = {"user_name=SYSDBA", "password=NotThePassword7"};
    try {
        database.Open();
        FAIL() << "opened with a wrong password";
    } catch (const EIBError& error) {
        EXPECT_EQ(error.IBErrorCode(), isc_login);
        EXPECT_EQ(error.SQLCode(), -902);
        EXPECT_NE(std::string(error.what()).find("password"), std::string::npos) << error.what();
        // The message may speak of a password, but the value that was tried must not appear in it.
        EXPECT_EQ(std::string(error.what()).find("NotThePassword7"), std::string::npos);
    }
    EXPECT_FALSE(database.Connected());
}

TEST(DatabaseErrors, BadParameterLineNamesTheParameterButNeverAPassword) {
    fbtest::ScratchDatabase scratch;
    TIBDatabase database;
    database.SetDatabaseName(scratch.path());
    // Two kinds of bad line: a name that is not known, and a known name whose value is not a
    // number.
    for (const std::string& bad : {std::string("colour=blue"), std::string("num_buffers=many")}) {
        // The whole list is replaced each round, so the bad line of the first round cannot cause
        // the error of the second.
        database.Params() = {"user_name=SYSDBA", "password=Hidden-Secret-1", bad};
        try {
            database.Open();
            FAIL() << "accepted " << bad;
        } catch (const EIBError& error) {
            std::string text = error.what();
            // Looks for the part before "=", which is "colour" in the first round and
            // "num_buffers" in the second.
            EXPECT_NE(text.find(bad.substr(0, bad.find('='))), std::string::npos) << text;
            EXPECT_EQ(text.find("Hidden-Secret-1"), std::string::npos) << text;
        }
    }
    // A line without any "=" is accepted as well. The made-up password does no harm here because
    // the connection is embedded.
    database.Params() = {"user_name=SYSDBA", "password", "password=a=b"};  // a value may hold "="
    EXPECT_NO_THROW(database.Open());
}

TEST(DatabaseDialect, FollowsTheDatabaseAndIsUsedToPrepare) {
    fbtest::ScratchDatabase scratch3;
    fbtest::ScratchDatabase scratch1({.dialect = 1});
    TIBDatabase database;
    // The value is refused even with no connection open, and the former dialect 3 stays in place.
    EXPECT_IB_ERROR_TEXT(database.SetSQLDialect(0), 0, "SQL dialect 0 is not valid");
    EXPECT_EQ(database.SQLDialect(), 3);

    // The component still asks for dialect 3 when it meets a dialect 1 database; opening must
    // lower the setting instead of failing.
    connect(database, scratch1.path());
    EXPECT_EQ(database.DBSQLDialect(), 1);
    EXPECT_EQ(database.SQLDialect(), 1) << "lowered to the database's dialect";
    EXPECT_IB_ERROR_TEXT(database.SetSQLDialect(3), 0, "is not supported by this database");
    EXPECT_EQ(scalar(database, "select 1/2 from rdb$database"), "0.5") << "dialect 1 divides as floating point";
    database.Close();

    // The same call was refused a moment ago. With the connection closed there is no database to
    // limit the dialect, so it is accepted again.
    database.SetSQLDialect(3);
    database.SetDatabaseName(scratch3.path());
    database.Open();
    EXPECT_EQ(scalar(database, "select 1/2 from rdb$database"), "0");
    // A dialect 3 database accepts the lower dialect while open. The next statement prepared uses
    // it, so 1/2 changes from 0 to 0.5 without reconnecting.
    database.SetSQLDialect(1);
    EXPECT_EQ(scalar(database, "select 1/2 from rdb$database"), "0.5");
}

TEST(DatabaseName, IsRefusedWhileOpen) {
    fbtest::ScratchDatabase scratch;
    TIBDatabase database;
    connect(database, scratch.path());
    try {
        database.SetDatabaseName("/tmp/other.fdb");
        FAIL() << "renamed an open connection";
    } catch (const EIBError& error) {
        EXPECT_STREQ(error.what(), "Cannot perform operation -- DB is currently open");
    }
    EXPECT_IB_ERROR_TEXT(database.CheckInactive(), 0, "DB is currently open");
    // The refused call must leave the old name, not half apply the new one.
    EXPECT_EQ(database.DatabaseName(), scratch.path());
    EXPECT_IB_ERROR_TEXT(database.CreateDatabase(), 0, "DB is currently open");
    database.Close();
    EXPECT_NO_THROW(database.CheckInactive());
    // Accepted once closed. Setting a name opens nothing, so the file need not exist.
    database.SetDatabaseName("/tmp/other.fdb");
}

TEST(DatabaseTransactions, ListKeepsIndexesStable) {
    // Neither database is opened: the list is kept by the objects alone. The transactions are
    // declared after the databases and so are destroyed before them.
    TIBDatabase database, other;
    TIBTransaction a, b, c;
    EXPECT_EQ(database.AddTransaction(&a), 0);
    EXPECT_EQ(a.DefaultDatabase(), &database) << "adding gives a transaction without one its database";
    // The link can be made from either side; setting the default database enters b in the list at
    // index 1.
    b.SetDefaultDatabase(&database);
    EXPECT_EQ(database.FindTransaction(&b), 1);
    EXPECT_EQ(database.AddTransaction(&b), 1) << "adding again gives the same index";
    EXPECT_EQ(database.FindTransaction(&c), -1);

    // Removal empties the slot instead of shifting the rest, so the list is now [none, b] and b
    // stays at index 1.
    database.RemoveTransaction(0);
    EXPECT_EQ(database.Transactions(0), nullptr);
    EXPECT_EQ(database.Transactions(1), &b) << "the others keep their index";
    EXPECT_EQ(a.DefaultDatabase(), nullptr);
    EXPECT_EQ(database.AddTransaction(&c), 0) << "the empty slot is used again";
    // The list is [c, b], so 2 is the first index past its end. An empty slot inside the list
    // gives null instead of an error.
    EXPECT_IB_ERROR_TEXT(database.Transactions(2), 0, "Transaction index out of range");

    // Moving b to another database takes it out of the first list, which becomes [c, none].
    b.SetDefaultDatabase(&other);
    EXPECT_EQ(database.FindTransaction(&b), -1);
    EXPECT_EQ(other.FindTransaction(&b), 0);
    // Making a the default transaction also enters it in the list. It takes the slot b left, at
    // index 1.
    database.SetDefaultTransaction(&a);
    EXPECT_EQ(database.FindTransaction(&a), 1);
    {
        TIBTransaction temporary;
        // No slot is empty now, so the list grows and the new entry gets index 2.
        temporary.SetDefaultDatabase(&database);
        EXPECT_EQ(database.FindTransaction(&temporary), 2);
    }
    EXPECT_EQ(database.Transactions(2), nullptr) << "a destroyed transaction leaves the list";
    // The count includes empty slots: [c, a, none] is 3.
    EXPECT_EQ(database.TransactionCount(), 3);
}

// Close: open datasets close (AfterClose runs), active transactions commit.
class DatabaseClose : public ibxtest::Connected {
protected:
    DatabaseClose() : Connected({"create table T (ID integer)"}) {}
};

TEST_F(DatabaseClose, ClosesQueriesAndCommitsActiveTransactions) {
    run("insert into T values (1)");
    // A second transaction on the same connection, so that Close() has more than one to commit.
    TIBTransaction second;
    second.SetDefaultDatabase(&database);
    second.StartTransaction();
    TIBSQL insert;
    insert.SetDatabase(&database);
    insert.SetTransaction(&second);
    insert.SetSQLText("insert into T values (2)");
    insert.ExecQuery();

    TIBQuery query;
    query.SetTransaction(&transaction);
    query.SetSQLText("select ID from T");
    std::vector<std::string> events;
    // Records the state seen inside the handler: "closed" means the dataset was already inactive
    // when AfterClose ran.
    query.AfterClose = [&](TIBCustomDataSet& closed) { events.push_back(closed.Active() ? "open" : "closed"); };
    database.AfterDisconnect = [&] { events.push_back("disconnected"); };
    query.Open();

    // Row 2 and its transaction are left pending on purpose, so only this call can commit them.
    database.Close();
    // The handler refers to the local events list, but the fixture's database outlives it and is
    // opened again below. A later disconnect would write to a destroyed list.
    database.AfterDisconnect = nullptr;
    EXPECT_EQ(events, (std::vector<std::string>{"closed", "disconnected"}));
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(transaction.InTransaction());
    EXPECT_FALSE(second.InTransaction());
    EXPECT_FALSE(insert.Prepared());
    // Read by path and not through the closed connection. Both rows must be there, so a rollback
    // of either transaction would show as a lower count.
    EXPECT_EQ(ibxtest::scalarOn(scratch.path(), "select count(*) from T"), "2");

    // Reopening the connection does not restart the transactions that Close() ended.
    database.Open();
    EXPECT_IB_ERROR_TEXT(insert.ExecQuery(), 0, "Transaction is not active")
        << "the transaction ended with the connection";
}

// The server ends the attachment under the connection (as a restart would).
TEST(DatabaseLost, CloseStillEndsEverything) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), {"create table T (ID integer)"});
    TIBDatabase victim;
    connect(victim, scratch.remote());
    TIBTransaction work;
    work.SetDefaultDatabase(&victim);
    TIBQuery query;
    query.SetTransaction(&work);
    query.SetSQLText("select * from T");
    query.Open();
    // Must be asked through victim itself, since current_connection names the attachment that runs
    // the query.
    const std::string id = scalar(victim, "select current_connection from rdb$database");
    int disconnects = 0;
    victim.AfterDisconnect = [&] { ++disconnects; };

    TIBDatabase admin;
    connect(admin, scratch.remote());
    TIBTransaction kill;
    kill.SetDefaultDatabase(&admin);
    kill.StartTransaction();
    TIBSQL sql;
    sql.SetTransaction(&kill);
    sql.SetSQLText("delete from mon$attachments where mon$attachment_id = " + id);
    sql.ExecQuery();
    // The deletion is finished on the admin side before victim tries to close.
    kill.Commit();

    // Close() reports the error, but only after finishing its work: the checks below want the
    // connection, transaction and dataset all ended and the handler called once.
    EXPECT_IB_ERROR(victim.Close(), isc_att_shutdown) << "the commit at close cannot reach the attachment";
    EXPECT_FALSE(victim.Connected());
    EXPECT_FALSE(work.InTransaction());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(disconnects, 1);
    // The same object must hold nothing of the lost attachment that would hinder a new one.
    connect(victim, scratch.remote());  // and it can connect again
    EXPECT_EQ(scalar(victim, "select count(*) from T"), "0");
}

TEST_F(DatabaseClose, DestructionCommitsLikeClose) {
    // Lives outside the block because the handler runs while the block's objects are being
    // destroyed.
    int afterClose = 0;
    {
        TIBTransaction work;
        TIBSQL insert;
        TIBQuery open;
        TIBDatabase local;  // declared last, destroyed first: the others outlive it
        connect(local, scratch.path());
        work.SetDefaultDatabase(&local);
        work.StartTransaction();
        insert.SetDatabase(&local);
        insert.SetTransaction(&work);
        insert.SetSQLText("insert into T values (3)");
        insert.ExecQuery();
        open.SetTransaction(&work);
        open.SetSQLText("select * from T");
        open.AfterClose = [&](TIBCustomDataSet&) { ++afterClose; };
        open.Open();
    }
    EXPECT_EQ(afterClose, 1);
    // The table starts empty for this test, so 1 means the pending insert was committed; a
    // rollback would give 0.
    EXPECT_EQ(ibxtest::scalarOn(scratch.path(), "select count(*) from T"), "1");
}

}  // namespace
