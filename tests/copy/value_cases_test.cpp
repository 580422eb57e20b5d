// Every kind of source value through a DB update into DATE, TIMESTAMP,
// VARCHAR and DOUBLE PRECISION columns, dialect 1 and dialect 3 sources
// into a dialect 3 target, read back from the target.  A value that the
// target column cannot take fails its row, and the table keeps what it had.
// The verification reports exactly the values that the target's type
// changed (they do not convert back to the source value), naming the
// table and the column, and no other.

#include "copyhost.h"
#include "testdata.h"

#include <QLocale>
#include <gtest/gtest.h>

using copytest::exactRows;

namespace {

// The row fails; the target table keeps its row (-1, null).
constexpr const char* kFails = nullptr;

struct ValueCase {
    const char* name;
    int dialect;        // of the source database
    const char* type;   // of the source column
    const char* value;  // its literal in the source's dialect
    // What the target reads back (the exact form; "*" at the start matches
    // any beginning), or kFails.  A "!" before it: the target's type has
    // changed the value, and the verification reports it.
    const char* date;
    const char* timestamp;
    const char* varchar;
    const char* dbl;
};

const ValueCase kCases[] = {
    {"d1_smallint", 1, "SMALLINT", "7", kFails, kFails, "7", "7"},
    {"d1_integer", 1, "INTEGER", "-2147483648", kFails, kFails, "-2147483648", "-2147483648"},
    {"d1_numeric_9_2", 1, "NUMERIC(9,2)", "12.5", kFails, kFails, "12.50", "12.5"},
    {"d1_numeric_15_2_float_backed", 1, "NUMERIC(15,2)", "1100.275", kFails, kFails, "1100.275", "1100.275"},
    {"d1_double", 1, "DOUBLE PRECISION", "0.1", kFails, kFails, "0.1", "0.1"},
    {"d1_float", 1, "FLOAT", "0.1", kFails, kFails, "0.10000000149011612", "0.10000000149011612"},
    {"d1_date_midnight", 1, "DATE", "'2019-04-01'", "2019-04-01", "2019-04-01 00:00:00.0000", "2019-04-01", kFails},
    {"d1_date_with_time", 1, "DATE", "'2019-04-01 10:11:12'", kFails, "2019-04-01 10:11:12.0000", "2019-04-01 10:11:12",
     kFails},
    // The server reads "12.5" as the 12th of May of this year.
    {"d1_varchar_number", 1, "VARCHAR(20)", "' 12.5 '", "!*-05-12", "!*-05-12 00:00:00.0000", " 12.5 ", "!12.5"},
    {"d1_char_date", 1, "CHAR(12)", "'2019-04-01'", "2019-04-01", "2019-04-01 00:00:00.0000", "2019-04-01", kFails},
    {"d1_text_blob_date", 1, "BLOB SUB_TYPE 1", "'2019-04-01'", "2019-04-01", "2019-04-01 00:00:00.0000", "2019-04-01",
     kFails},
    {"d3_bigint", 3, "BIGINT", "9007199254740993", kFails, kFails, "9007199254740993", "!9007199254740992"},
    {"d3_numeric_18_4", 3, "NUMERIC(18,4)", "-12345678901234.5678", kFails, kFails, "-12345678901234.5678",
     "!-12345678901234.568"},
    {"d3_float", 3, "FLOAT", "16777216", kFails, kFails, "16777216", "16777216"},
    {"d3_date", 3, "DATE", "'2020-01-02'", "2020-01-02", "2020-01-02 00:00:00.0000", "2020-01-02", kFails},
    {"d3_time", 3, "TIME", "'10:11:12.3456'", kFails, "!* 10:11:12.3456", "10:11:12.3456", kFails},
    {"d3_timestamp", 3, "TIMESTAMP", "'2020-01-02 10:11:12.3456'", kFails, "2020-01-02 10:11:12.3456",
     "2020-01-02 10:11:12.3456", kFails},
    {"d3_boolean", 3, "BOOLEAN", "TRUE", kFails, kFails, "TRUE", kFails},
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

struct Target {
    const char* table;
    const char* type;
    const char* ValueCase::*expected;
};
const Target kTargets[] = {{"T_DATE", "DATE", &ValueCase::date},
                           {"T_TS", "TIMESTAMP", &ValueCase::timestamp},
                           {"T_VC", "VARCHAR(40)", &ValueCase::varchar},
                           {"T_DBL", "DOUBLE PRECISION", &ValueCase::dbl}};

class ValueCases : public copytest::CopyFixture, public ::testing::WithParamInterface<ValueCase> {
protected:
    void SetUp() override { create(GetParam().dialect); }
};

}  // namespace

TEST_P(ValueCases, ArriveInTheFormTheTargetColumnTakes) {
    const ValueCase& v = GetParam();
    for (const Target& t : kTargets) {
        const std::string table = t.table;
        fbtest::execute(source, {"CREATE TABLE " + table + " (ID INTEGER, V " + v.type + ")"}, v.dialect);
        fbtest::execute(source, {"INSERT INTO " + table + " VALUES (1, " + v.value + ")"}, v.dialect);
        fbtest::execute(target, {"CREATE TABLE " + table + " (ID INTEGER, V " + t.type + ")",
                                 "INSERT INTO " + table + " (ID) VALUES (-1)"});
        host.ticked.push_back(table);
    }
    connect();
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    EXPECT_TRUE(run(copy::OutputKind::DBUpdate, false, true));
    QLocale::setDefault(before);

    int failing = 0, changed = 0;
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.type);
        const char* expected = v.*t.expected;
        const std::vector<std::string> rows =
            exactRows(fbtest::serverName(target), std::string("select ID, V from ") + t.table);
        ASSERT_EQ(rows.size(), 1u);
        if (expected == kFails) {
            ++failing;
            EXPECT_EQ(rows[0], "-1|NULL") << "the table keeps what it had";
            EXPECT_TRUE(host.failedWith(QStringLiteral("▲【%1】 - 1件処理終了").arg(t.table))) << log();
            continue;
        }
        const std::string got = rows[0].substr(2);
        const bool reported = expected[0] == '!';
        if (reported) ++expected;
        if (expected[0] == '*') {
            const std::string end = expected + 1;
            EXPECT_TRUE(rows[0].rfind("1|", 0) == 0 && got.size() >= end.size() &&
                        got.compare(got.size() - end.size(), end.size(), end) == 0)
                << rows[0];
        } else {
            EXPECT_EQ(rows[0], std::string("1|") + expected);
        }
        if (!reported) {
            EXPECT_TRUE(host.log.contains(QStringLiteral("【%1】 - 1件照合一致").arg(t.table))) << log();
            continue;
        }
        ++changed;
        const QStringList entries =
            host.errors.filter(QStringLiteral("▲【%1】 - 照合不一致（元DB 1件、先DB 1件、異なる値 1件）").arg(t.table));
        ASSERT_EQ(entries.size(), 1) << log();
        EXPECT_TRUE(entries[0].contains(QStringLiteral("列V、1行目：元DB "))) << entries[0].toStdString();
    }
    EXPECT_EQ(host.boxes.size(), failing) << host.boxes.join('\n').toStdString();
    EXPECT_EQ(host.errors.size(), changed + failing)
        << "a difference only where the target's type changed the value, and the tables that failed: " << log();
}

INSTANTIATE_TEST_SUITE_P(SourceTypes, ValueCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
