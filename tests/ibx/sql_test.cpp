// TIBSQL: statement types and plans as the server reports them, rows
// affected, named parameters, the statement handle's life, and the errors.

#include "expect_error.h"
#include "ibxtest.h"

#include <gtest/gtest.h>

using namespace ibx;

namespace {

// Runs TIBSQL against a live server and compares what it reports with known answers. Tests built
// on Statements get a database of their own filled from this list, an open connection, a started
// transaction and a statement bound to both; most expected counts follow from its three rows with
// IDs 1 to 3. From there a test sets a text, prepares or executes it and reads the result through
// the same object. ParamCheck stands apart: it works on a TIBSQL with no database, since
// parameters are found from the text alone.
const std::vector<std::string> kSchema = {
    "create table T (ID integer not null primary key, NAME varchar(20), NOTE blob sub_type text)",
    "create generator G",
    "create procedure TWICE (X integer) returns (Y integer, TXT varchar(10)) as begin Y = X * 2; TXT = 'x' || X; end",
    "insert into T (ID, NAME) values (1, 'one')",
    "insert into T (ID, NAME) values (2, 'two')",
    "insert into T (ID, NAME) values (3, 'three')",
};

class Statements : public ibxtest::Connected {
protected:
    Statements() : Connected(kSchema) {}
    void SetUp() override {
        // Has to come first: it loads the schema, opens the database and binds the transaction to
        // it. Starting the transaction before that would be refused for want of a database.
        Connected::SetUp();
        // Tests call Prepare() directly, which is refused without an active transaction.
        transaction.StartTransaction();
        sql.SetDatabase(&database);
        sql.SetTransaction(&transaction);
    }
    // As a member of the derived class it is destroyed before the transaction and database in the
    // base, whose addresses it was given.
    TIBSQL sql;
};

struct TypeCase {
    const char* name;
    const char* text;
    int type;
};

// WithParamInterface rather than TestWithParam, because Connected already brings in
// ::testing::Test and a second copy of that base would make the fixture ambiguous.
class StatementType : public Statements, public ::testing::WithParamInterface<TypeCase> {};

// The text is prepared but not executed, so the commit and rollback cases leave the fixture's
// transaction running and the ddl case creates no table.
TEST_P(StatementType, IsTheServersCode) {
    sql.SetSQLText(GetParam().text);
    sql.Prepare();
    EXPECT_TRUE(sql.Prepared());
    EXPECT_EQ(sql.SQLType(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(SQL, StatementType,
                         ::testing::Values(TypeCase{"select", "select * from T", 1},
                                           TypeCase{"insert", "insert into T (ID) values (9)", 2},
                                           TypeCase{"update", "update T set NAME = 'x'", 3},
                                           TypeCase{"delete", "delete from T", 4},
                                           TypeCase{"ddl", "create table U (A integer)", 5},
                                           TypeCase{"exec_procedure", "execute procedure TWICE 2", 8},
                                           TypeCase{"set_transaction", "set transaction", 9},
                                           TypeCase{"commit", "commit", 10}, TypeCase{"rollback", "rollback", 11},
                                           TypeCase{"select_for_update", "select * from T for update", 12},
                                           TypeCase{"set_generator", "set generator G to 5", 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Statements, PlanIsTheServersTextOrEmpty) {
    sql.SetSQLText("select NAME from T where ID = 2");
    // rfind(prefix, 0) returns 0 only if the plan begins with the prefix. The rest of the index
    // name is generated by the server for the unnamed primary key, so it is left out. No Prepare()
    // comes before Plan(), which must therefore get the plan on demand.
    EXPECT_EQ(sql.Plan().rfind("PLAN (T INDEX (RDB$PRIMARY", 0), 0u) << sql.Plan();
    sql.SetSQLText("select NAME from T");
    EXPECT_EQ(sql.Plan(), "PLAN (T NATURAL)");
    // DDL has no access plan, and the plan of the previous text must not linger after the change.
    sql.SetSQLText("create table U (A integer)");
    EXPECT_EQ(sql.Plan(), "");
}

struct RowsCase {
    const char* name;
    const char* text;
    long long rows;
};

class RowsAffected : public Statements, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(RowsAffected, CountsWhatTheStatementDid) {
    EXPECT_EQ(sql.RowsAffected(), -1) << "nothing run yet";
    sql.SetSQLText(GetParam().text);
    // The loop after this reads to the end before the count is asked, so the select case covers
    // all three rows. An update is at Eof at once and skips the loop.
    sql.ExecQuery();
    while (!sql.Eof()) sql.Next();
    EXPECT_EQ(sql.RowsAffected(), GetParam().rows);
}

// The cases keep 0 and -1 apart: 0 is a statement that changes rows but matched none, -1 one that
// has no row count. For insert_select the three IDs become 101 to 103, so no key clashes and the
// count is 3; for update_some, ID > 1 matches rows 2 and 3.
INSTANTIATE_TEST_SUITE_P(SQL, RowsAffected,
                         ::testing::Values(RowsCase{"insert", "insert into T (ID) values (10)", 1},
                                           RowsCase{"insert_select", "insert into T (ID) select ID + 100 from T", 3},
                                           RowsCase{"update_some", "update T set NAME = 'x' where ID > 1", 2},
                                           RowsCase{"update_none", "update T set NAME = 'x' where ID > 99", 0},
                                           RowsCase{"delete_all", "delete from T", 3},
                                           RowsCase{"select", "select * from T", 3},
                                           RowsCase{"ddl", "create table U (A integer)", -1},
                                           RowsCase{"set_generator", "set generator G to 5", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ":name" is a parameter only outside literals, quoted names and comments.
struct ParamCase {
    const char* name;
    const char* text;
    // The distinct names expected; the size of this list is also the expected ParamCount().
    std::vector<std::string> params;
};

class ParamCheck : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParamCheck, FindsTheParameters) {
    TIBSQL sql;
    sql.SetSQLText(GetParam().text);
    ASSERT_EQ(sql.ParamCount(), static_cast<int>(GetParam().params.size()));
    // ParamByName() throws for a name it does not know, so not throwing proves that the name was
    // found, whatever its case in the text.
    for (const auto& name : GetParam().params) EXPECT_NO_THROW(sql.ParamByName(name)) << name;
    // Switching the check off takes effect on the text already set, without setting it again.
    sql.SetParamCheck(false);
    EXPECT_EQ(sql.ParamCount(), 0);
}

// In "repeated", :A and :a are one parameter, so three markers give two names. In "string_literal"
// the doubled quote does not end the literal, which keeps the second :no inside it. In "comments"
// the line comment stops at the newline, so the :yes after it counts. In "cp932_bytes_before_q"
// the second byte of the character, 0x51, is also the letter Q; read on its own before a quote it
// would open a q-literal and swallow :yes. A space after the colon leaves no name and so no
// parameter.
INSTANTIATE_TEST_SUITE_P(
    SQL, ParamCheck,
    ::testing::Values(ParamCase{"plain", "select * from T where ID = :ID and NAME = :Name", {"id", "NAME"}},
                      ParamCase{"repeated", "select :A, :b, :a from T", {"A", "B"}},
                      ParamCase{"string_literal", "select ':no', 'it''s :no' from T where ID = :yes", {"yes"}},
                      ParamCase{"quoted_name", "select \"A:B\" from T where ID = :yes", {"yes"}},
                      ParamCase{"comments", "select -- :no\n :yes /* :no\n :no */ from T", {"yes"}},
                      ParamCase{"q_literal", "select q'{:no}', :yes from T", {"yes"}},
                      ParamCase{
                          "cp932_bytes_before_q", "select '\x83\x51', \x83\x51'x' from T where ID = :yes", {"yes"}},
                      ParamCase{"no_name_after_colon", "select 1 from T where ID = : yes", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Statements, NamedParametersCarryTextAndNull) {
    sql.SetSQLText("insert into T (ID, NAME, NOTE) values (:ID, :NAME, :NOTE)");
    sql.ParamByName("id").SetAsString("20");
    sql.ParamByName("NAME").SetAsString("twenty");
    // 40000 characters are more than a varchar can hold, so the value has to travel as a blob.
    sql.ParamByName("NOTE").SetAsString(std::string(40000, 'n'));
    sql.ExecQuery();
    sql.ParamByName("ID").SetAsString("21");
    sql.ParamByName("NAME").SetIsNull(true);  // the same prepared statement again
    sql.ParamByName("NOTE").SetIsNull(true);
    sql.ExecQuery();
    EXPECT_IB_ERROR_TEXT(sql.ParamByName("MISSING"), 0, "MISSING: Parameter not found");

    // :ID occurs twice but is set once, giving the range 20 to 21, which is exactly the two rows
    // inserted above.
    sql.SetSQLText("select NAME, char_length(NOTE), NAME is null from T where ID between :ID and :ID + 1 order by ID");
    sql.ParamByName("ID").SetAsString("20");
    sql.ExecQuery();
    EXPECT_EQ(sql.FieldByName("NAME").AsString(), "twenty");
    EXPECT_EQ(sql.Fields(1).AsInteger(), 40000);
    sql.Next();
    EXPECT_TRUE(sql.FieldByName("name").IsNull());
    // Field 2 is the "NAME is null" column; a boolean reads as the text "True".
    EXPECT_EQ(sql.Fields(2).AsString(), "True");
    sql.Next();
    EXPECT_TRUE(sql.Eof());
}

TEST_F(Statements, ParamCheckOffSendsTheTextAsItIs) {
    // :V and :R are variables of the block itself. With V = 20 all three rows satisfy ID < :V, so
    // R is 3.
    const char* block =
        "execute block returns (R integer) as declare variable V integer = 20; begin "
        "select count(*) from T where ID < :V into :R; suspend; end";
    sql.SetSQLText(block);
    EXPECT_IB_ERROR_TEXT(sql.ExecQuery(), isc_dsql_error, "Token unknown") << ":V and :R are taken for parameters";
    // The text is not set again: after the failed run, changing the switch is enough for the next
    // ExecQuery() to send it unaltered.
    sql.SetParamCheck(false);
    sql.ExecQuery();
    EXPECT_EQ(sql.FieldByName("R").AsInteger(), 3);
}

TEST_F(Statements, PrepareNeedsAnActiveTransaction) {
    // Ends the transaction that SetUp() started.
    transaction.Commit();
    sql.SetSQLText("select * from T");
    try {
        sql.Prepare();
        FAIL() << "prepared without a transaction";
    } catch (const EIBError& error) {
        EXPECT_STREQ(error.what(), "Transaction is not active");
    }
    EXPECT_FALSE(sql.Prepared());
}

TEST_F(Statements, HandleFollowsTheText) {
    sql.SetSQLText("select NAME from T where ID = 1");
    sql.Prepare();
    // The lines are changed through SQL() instead of SetSQLText(), and the old handle must still
    // count as out of date; otherwise the next run would return row 1.
    sql.SQL() = {"select NAME", "from T where ID = 2"};
    EXPECT_FALSE(sql.Prepared()) << "a changed text needs preparing again";
    // Lines are joined with CR LF, with none after the last.
    EXPECT_EQ(sql.SQLText(), "select NAME\r\nfrom T where ID = 2");
    sql.ExecQuery();
    EXPECT_EQ(sql.Fields(0).AsString(), "two");

    // Drops the handle and the open cursor but keeps the text, so the next ExecQuery() can prepare
    // it anew.
    sql.FreeHandle();
    EXPECT_FALSE(sql.Prepared());
    EXPECT_FALSE(sql.Open());
    sql.ExecQuery();  // prepares again
    EXPECT_EQ(sql.Fields(0).AsString(), "two");
}

TEST_F(Statements, CursorAndProcedureRows) {
    sql.SetSQLText("select ID, NAME from T order by ID");
    sql.ExecQuery();
    std::vector<std::string> names;
    // ExecQuery() already stands on the first row, so the name is read before Next() is called.
    for (; !sql.Eof(); sql.Next()) names.push_back(sql.FieldByName("NAME").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(sql.FieldNames(), (std::vector<std::string>{"ID", "NAME"}));
    EXPECT_IB_ERROR_TEXT(sql.FieldByName("NOPE"), 0, "NOPE: Field not found");

    sql.SetSQLText("execute procedure TWICE 21");
    sql.ExecQuery();
    // A procedure's output values read like a cursor with a single row: Eof() is false until the
    // first Next(). For 21 the row holds 21 * 2 = 42 and 'x' joined with 21.
    ASSERT_FALSE(sql.Eof());
    EXPECT_EQ(sql.FieldByName("Y").AsInteger(), 42);
    EXPECT_EQ(sql.FieldByName("TXT").AsString(), "x21");
    sql.Next();
    EXPECT_TRUE(sql.Eof());

    sql.SetSQLText("update T set NAME = 'x'");
    sql.ExecQuery();
    EXPECT_TRUE(sql.Eof()) << "no rows from an update";
}

TEST_F(Statements, ServerErrorKeepsEveryLineSQLCodeAndErrorCode) {
    sql.SetSQLText("select * from MISSING_TABLE");
    try {
        sql.ExecQuery();
        FAIL() << "ran a query on a missing table";
    } catch (const EIBError& error) {
        // The server's message lines are joined with newlines. The column is counted from 1:
        // "select * from " takes 14 characters, so the table name starts at 15.
        EXPECT_EQ(std::string(error.what()),
                  "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nMISSING_TABLE\nAt line 1, column 15");
        EXPECT_EQ(error.SQLCode(), -204);
        // This is the general leading code of the error; the missing table shows in the SQL code
        // and the text.
        EXPECT_EQ(error.IBErrorCode(), isc_dsql_error);
    }

    // Runs in the same transaction, which the failed query left active. ID 1 is already taken by
    // the first row of the schema.
    sql.SetSQLText("insert into T (ID) values (1)");
    try {
        sql.ExecQuery();
        FAIL() << "inserted a duplicate key";
    } catch (const EIBError& error) {
        EXPECT_EQ(error.SQLCode(), -803);
        EXPECT_EQ(error.IBErrorCode(), isc_unique_key_violation);
        EXPECT_NE(std::string(error.what()).find("\n"), std::string::npos) << "all lines: " << error.what();
    }
}

}  // namespace
