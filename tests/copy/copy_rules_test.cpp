// The rules of a copy beyond plain values, each against real databases:
// binary values byte for byte, computed columns, quoted and colliding
// names, identity columns, the INSERT prepared for the first row, output
// lines that follow "ログ出力する" during the run, and a verification that
// neither misses a change nor raises a false alarm.

#include "copyhost.h"
#include "testdata.h"

#include <gtest/gtest.h>

using copytest::exactRows;

namespace {

class CopyRules : public copytest::CopyFixture {};

}  // namespace

// Binary values keep every byte, edge bytes and emptiness included, in the
// target and in the output lines (hex literals).
TEST_F(CopyRules, BinaryValuesArriveByteForByte) {
    const std::string table =
        "CREATE TABLE BIN (ID INTEGER, B BLOB SUB_TYPE 0, O VARCHAR(8) CHARACTER SET OCTETS, C CHAR(3) CHARACTER SET "
        "OCTETS)";
    fbtest::execute(source,
                    {table, "INSERT INTO BIN VALUES (1, x'20414220', x'2041', x'0041')",
                     "INSERT INTO BIN VALUES (2, x'00', x'00', x'000000')", "INSERT INTO BIN VALUES (3, x'', x'', x'')",
                     "INSERT INTO BIN VALUES (4, x'FF0D0AFF', x'FF20', x'202020')", "INSERT INTO BIN (ID) VALUES (5)"});
    fbtest::execute(target, {table});
    connect();
    host.ticked = {"BIN"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    EXPECT_TRUE(host.boxes.isEmpty() && host.errors.isEmpty()) << log();
    EXPECT_TRUE(host.log.contains(QStringLiteral("【BIN】 - 5件照合一致"))) << log();
    // Each value in hex, "-" for a null.
    std::vector<std::string> hex;
    for (const std::string& row : exactRows(fbtest::serverName(target), "select ID, B, O, C from BIN order by ID")) {
        std::string line;
        for (const QByteArray& part : QByteArray::fromStdString(row).split('|'))
            line +=
                (line.empty() ? "" : "|") + (part == "NULL" ? std::string("-") : part.toHex().toUpper().toStdString());
        hex.push_back(line);
    }
    EXPECT_EQ(hex, (std::vector<std::string>{"31|20414220|2041|004100", "32|00|00|000000", "33|||000000",
                                             "34|FF0D0AFF|FF20|202020", "35|-|-|-"}));
    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines[0], "insert into BIN (ID,B,O,C) values ('1',x'20414220',x'2041',x'004100');");
    EXPECT_EQ(host.lines[2], "insert into BIN (ID,B,O,C) values ('3',x'',x'',x'000000');");
    EXPECT_TRUE(run(copy::OutputKind::Csv, true));
    EXPECT_EQ(host.lines[5], "'5',null,null,null");
}

// A computed column shows in the field lists, and no INSERT names it.
TEST_F(CopyRules, AComputedColumnIsLeftOutOfEveryInsert) {
    const std::string table = "CREATE TABLE CALC (A INTEGER, TWICE COMPUTED BY (A * 2), B VARCHAR(5))";
    fbtest::execute(source, {table, "INSERT INTO CALC (A, B) VALUES (21, 'x')"});
    fbtest::execute(target, {table, "INSERT INTO CALC (A, B) VALUES (1, 'old')"});
    connect();
    host.ticked = {"CALC"};
    const std::vector<std::string> fields = copy::fieldsOf(c.ibqFieldList1, "CALC");
    EXPECT_EQ(fields.size(), 3u) << "the field list shows it";
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    EXPECT_TRUE(host.boxes.isEmpty()) << host.boxes.join('\n').toStdString();
    EXPECT_EQ(exactRows(fbtest::serverName(target), "select A, TWICE, B from CALC"),
              std::vector<std::string>{"21|42|x"});
    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines, std::vector<std::string>{"insert into CALC (A,B) values ('21','x');"});
    EXPECT_TRUE(run(copy::OutputKind::Csv, true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"'A','TWICE','B'", "'21','42','x'"})) << "CSV shows every field";
}

// A name that only a quoted identifier can write names its own table and
// column in every statement; ABC and "abc" stay apart.
TEST_F(CopyRules, QuotedAndCollidingNamesStayApart) {
    const std::vector<std::string> tables = {
        "CREATE TABLE ABC (ID INTEGER, X VARCHAR(10))", "CREATE TABLE \"abc\" (ID INTEGER)",
        "CREATE TABLE \"A B\" (ID INTEGER, \"Val\" VARCHAR(5), \"VALUE\" INTEGER, \"x\"\"y\" INTEGER)"};
    fbtest::execute(source, tables);
    fbtest::execute(source, {"INSERT INTO ABC VALUES (1, 'source')", "INSERT INTO \"abc\" VALUES (2)",
                             "INSERT INTO \"A B\" VALUES (3, 'v', 4, 5)"});
    fbtest::execute(target, tables);
    fbtest::execute(target, {"INSERT INTO ABC VALUES (1, 'keep me')"});
    connect();
    host.ticked = {"abc", "A B"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    EXPECT_TRUE(host.boxes.isEmpty() && host.errors.isEmpty()) << log() << host.boxes.join('\n').toStdString();
    const std::string t = fbtest::serverName(target);
    EXPECT_EQ(exactRows(t, "select ID, X from ABC"), std::vector<std::string>{"1|keep me"});
    EXPECT_EQ(exactRows(t, "select ID from \"abc\""), std::vector<std::string>{"2"});
    EXPECT_EQ(exactRows(t, "select * from \"A B\""), std::vector<std::string>{"3|v|4|5"});
    EXPECT_TRUE(host.log.contains(QStringLiteral("【abc】 - 1件照合一致")) &&
                host.log.contains(QStringLiteral("【A B】 - 1件照合一致")))
        << log();

    EXPECT_TRUE(run(copy::OutputKind::Insert, true));
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "insert into \"A B\" (ID,\"Val\",\"VALUE\",\"x\"\"y\") values ('3','v','4','5');",
                              "insert into \"abc\" (ID) values ('2');"}));
}

// After a table is copied, its identity column goes on after the highest
// value copied; a sequence that is already further stays where it is.
TEST_F(CopyRules, AnIdentityGoesOnAfterTheHighestCopiedValue) {
    fbtest::execute(source, {"CREATE TABLE IDS (ID INTEGER, N VARCHAR(5))", "CREATE TABLE AHEAD (ID INTEGER)",
                             "INSERT INTO IDS VALUES (1, 'a')", "INSERT INTO IDS VALUES (10, 'b')",
                             "INSERT INTO IDS VALUES (2, 'c')", "INSERT INTO AHEAD VALUES (3)"});
    fbtest::execute(target, {"CREATE TABLE IDS (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, N VARCHAR(5))",
                             "CREATE TABLE AHEAD (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)",
                             "ALTER TABLE AHEAD ALTER COLUMN ID RESTART WITH 100"});
    connect();
    host.ticked = {"IDS", "AHEAD"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate));
    EXPECT_TRUE(host.boxes.isEmpty()) << host.boxes.join('\n').toStdString();
    const std::string t = fbtest::serverName(target);
    fbtest::execute(t, {"INSERT INTO IDS (N) VALUES ('new')", "INSERT INTO AHEAD DEFAULT VALUES"});
    EXPECT_EQ(exactRows(t, "select ID from IDS where N = 'new'"), std::vector<std::string>{"11"});
    EXPECT_EQ(exactRows(t, "select max(ID) from AHEAD"), std::vector<std::string>{"101"});
}

// The INSERT is prepared when the first row needs it: one the server cannot
// prepare (no column in common) fails at row 1; an empty source table
// still empties the target table, without an error.
TEST_F(CopyRules, TheInsertIsPreparedForTheFirstRow) {
    fbtest::execute(
        source, {"CREATE TABLE FULLT (A INTEGER)", "CREATE TABLE EMPTYT (A INTEGER)", "INSERT INTO FULLT VALUES (1)"});
    fbtest::execute(target, {"CREATE TABLE FULLT (Z INTEGER)", "CREATE TABLE EMPTYT (Z INTEGER)",
                             "INSERT INTO FULLT VALUES (8)", "INSERT INTO EMPTYT VALUES (9)"});
    connect();
    host.ticked = {"FULLT", "EMPTYT"};
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate));
    EXPECT_EQ(host.boxes.size(), 1) << host.boxes.join('\n').toStdString();
    EXPECT_TRUE(host.failedWith(QStringLiteral("▲【FULLT】 - 1件処理終了"))) << log();
    EXPECT_FALSE(host.failedWith(QStringLiteral("▲【EMPTYT】 - 0件処理終了"))) << log();
    EXPECT_EQ(exactRows(fbtest::serverName(target), "select Z from FULLT"), std::vector<std::string>{"8"});
    EXPECT_TRUE(exactRows(fbtest::serverName(target), "select Z from EMPTYT").empty());
}

namespace {

// "ログ出力する" is ticked after the second row.
class TickedLater : public copytest::RecordingCopyHost {
public:
    using RecordingCopyHost::RecordingCopyHost;
    int asked = 0;
    bool OutputLinesWanted() override { return copying && ++asked > 2; }
};

}  // namespace

TEST_F(CopyRules, TickingLogOutputDuringARunCountsFromTheNextLine) {
    std::vector<std::string> setup = {"CREATE TABLE FIVE (X INTEGER)"};
    for (int i = 1; i <= 5; ++i) setup.push_back("INSERT INTO FIVE VALUES (" + std::to_string(i) + ")");
    fbtest::execute(source, setup);
    fbtest::execute(target, {"CREATE TABLE FIVE (X INTEGER)"});
    connect();
    TickedLater later(c);
    later.ticked = {"FIVE"};
    copy::CopyEngine engine(c, later);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    EXPECT_TRUE(engine.Run(request));
    EXPECT_EQ(later.lines.size(), 3u);
    EXPECT_EQ(testsupport::column(fbtest::serverName(target), "select count(*) from FIVE")[0], "5");
}

namespace {

struct CheckCase {
    const char* name;
    int sourceDialect;
    const char* sourceType;
    const char* targetType;
    const char* value;
    const char* trigger;  // a change the target makes on the way in, or nullptr
    // The report's line for the differing value after "列X、1行目：", or
    // nullptr when the copy is the same.
    const char* difference;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class Verification : public copytest::CopyFixture, public ::testing::WithParamInterface<CheckCase> {
protected:
    void SetUp() override { create(GetParam().sourceDialect); }
};

}  // namespace

// The verification compares each target value with the source value in
// the source's own type: a value that the target's type or trigger changed
// is reported with its column, row and both values; a value that converts
// back exactly is no difference.
TEST_P(Verification, FindsChangesAndOnlyChanges) {
    const CheckCase& v = GetParam();
    fbtest::execute(source, {std::string("CREATE TABLE V (ID INTEGER, X ") + v.sourceType + ")"}, v.sourceDialect);
    fbtest::execute(source, {std::string("INSERT INTO V VALUES (1, ") + v.value + ")"}, v.sourceDialect);
    fbtest::execute(target, {std::string("CREATE TABLE V (ID INTEGER, X ") + v.targetType + ")"});
    if (v.trigger)
        fbtest::execute(target,
                        {std::string("CREATE TRIGGER V_BI FOR V BEFORE INSERT AS BEGIN ") + v.trigger + " END"});
    connect();
    host.ticked = {"V"};
    copy::CopyEngine engine(c, host);
    copy::CopyRequest request;
    request.kind = copy::OutputKind::DBUpdate;
    request.verify = true;
    EXPECT_TRUE(engine.Run(request));
    EXPECT_TRUE(host.boxes.isEmpty()) << host.boxes.join('\n').toStdString();
    EXPECT_EQ(host.log.contains(QStringLiteral("【V】 - 1件照合一致")), !v.difference) << log();
    if (!v.difference) {
        EXPECT_TRUE(host.errors.isEmpty()) << log();
        return;
    }
    ASSERT_EQ(host.errors.size(), 1) << log();
    EXPECT_TRUE(host.errors[0].startsWith(QStringLiteral("▲【V】 - 照合不一致（元DB 1件、先DB 1件、異なる値 1件）")))
        << log();
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("列X、1行目：") + QString::fromUtf8(v.difference))) << log();
    EXPECT_EQ(engine.MismatchedTables(), std::vector<std::string>{"V"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Verification,
    ::testing::Values(
        CheckCase{"float_into_double", 3, "FLOAT", "DOUBLE PRECISION", "0.1", nullptr, nullptr},
        CheckCase{"d1_float_backed_numeric", 1, "NUMERIC(15,2)", "NUMERIC(15,2)", "1234.56", nullptr, nullptr},
        CheckCase{"d1_float_backed_numeric_rounded", 1, "NUMERIC(15,2)", "NUMERIC(15,2)", "1100.275", nullptr,
                  "元DB '1100.275'、先DB '1100.28'"},
        CheckCase{"d1_date_into_date", 1, "DATE", "DATE", "'2019-04-01'", nullptr, nullptr},
        CheckCase{"numeric_into_double", 3, "NUMERIC(18,4)", "DOUBLE PRECISION", "1.2345", nullptr, nullptr},
        CheckCase{"text_padded_is_no_change", 3, "VARCHAR(8)", "CHAR(12)", "' ab '", nullptr, nullptr},
        CheckCase{"blank_stays_blank", 3, "VARCHAR(8)", "VARCHAR(8)", "''", nullptr, nullptr},
        CheckCase{"numeric_18_4_into_18_2", 3, "NUMERIC(18,4)", "NUMERIC(18,2)", "1.2345", nullptr,
                  "元DB '1.2345'、先DB '1.23'"},
        CheckCase{"numeric_into_18_0", 3, "NUMERIC(18,2)", "NUMERIC(18,0)", "12.34", nullptr,
                  "元DB '12.34'、先DB '12'"},
        CheckCase{"double_into_integer", 3, "DOUBLE PRECISION", "INTEGER", "1.5", nullptr, "元DB '1.5'、先DB '2'"},
        CheckCase{"double_into_float", 3, "DOUBLE PRECISION", "FLOAT", "0.1", nullptr,
                  "元DB '0.1'、先DB '0.10000000149011612'"},
        CheckCase{"timestamp_into_time", 3, "TIMESTAMP", "TIME", "'2020-01-02 10:11:12'", nullptr,
                  "元DB '2020-01-02 10:11:12'、先DB '10:11:12'"},
        CheckCase{"text_into_integer", 3, "VARCHAR(8)", "INTEGER", "'0042'", nullptr, "元DB '0042'、先DB '42'"},
        CheckCase{"computed_in_the_target", 3, "INTEGER", "COMPUTED BY (ID * 2)", "5", nullptr, "元DB '5'、先DB '2'"},
        CheckCase{"binary_trimmed_on_the_way", 3, "VARCHAR(8) CHARACTER SET OCTETS", "VARCHAR(8) CHARACTER SET OCTETS",
                  "x'20414220'", "NEW.X = TRIM(BOTH x'20' FROM NEW.X);", "元DB x'20414220'、先DB x'4142'"},
        CheckCase{"number_changed_on_the_way", 1, "NUMERIC(9,2)", "NUMERIC(9,2)", "1100.27", "NEW.X = NEW.X + 0.01;",
                  "元DB '1100.27'、先DB '1100.28'"},
        CheckCase{"trigger_pads", 3, "VARCHAR(8)", "VARCHAR(8)", "'ab'", "NEW.X = NEW.X || ' ';",
                  "元DB 'ab'、先DB 'ab '"},
        CheckCase{"trigger_adds_a_tab", 3, "VARCHAR(8)", "VARCHAR(8)", "'ab'", "NEW.X = NEW.X || ASCII_CHAR(9);",
                  "元DB 'ab'、先DB 'ab\t'"},
        CheckCase{"trigger_null_into_blank", 3, "VARCHAR(8)", "VARCHAR(8)", "NULL",
                  "IF (NEW.X IS NULL) THEN NEW.X = ' ';", "元DB null、先DB ' '"}),
    [](const auto& info) { return std::string(info.param.name); });
