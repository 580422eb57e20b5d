// The bank and branch master transfer between two real databases.

#include "core/copy/mastertransfer.h"
#include "core/ibx/ibx.h"
#include "mastersfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using masterstest::kGinkoRows;
using masterstest::kSitenRows;
using masterstest::MastersTest;

namespace {

// "本店" and "表示" in code page 932; the second byte of "表" is 0x5C, a backslash.
const std::string kHonten = "\x96\x7B\x93\x58";
const std::string kHyouji = "\x95\x5C\x8E\xA6";

// What one transfer reports until its first row: the label emptied, the
// row count in the label and the log, the record bar.
QStringList started(const char* table, int rows) {
    return {QStringLiteral("label: "), QStringLiteral("label: %1件中").arg(rows),
            QStringLiteral("text: ▼【%1】 - %2件処理開始").arg(table).arg(rows),
            QStringLiteral("record bar: %1 0").arg(std::max(rows, 1))};
}

QString ended(const char* table, int done) {
    return QStringLiteral("text: ▲【%1】 - %2件処理終了").arg(table).arg(done);
}

// The red entry of a transfer that a database error stopped, up to the reason.
QString failed(const char* table, int done) {
    return QStringLiteral("error: ▲【%1】 - %2件処理終了").arg(table).arg(done);
}

// The entry of a refused row, up to the server's reason.
QString refused(const char* table, const char* key) {
    return QStringLiteral("●【%1】 %2 - 移行できませんでした - ").arg(table, key);
}

QString joined(const QStringList& list) { return list.join(u'\n'); }

}  // namespace

// A source row replaces the target row with its key, nulls included; target
// rows of 9900 that the source lacks stay, other bank codes are not touched
// on either side; a source-only field is ignored and a target-only field
// takes its default.
TEST_F(MastersTest, ReplacesByKeyAndLeavesTheRest) {
    prepare(
        {"INSERT INTO TBL_GINKO VALUES ('9900', '" + kHyouji + " BANK', NULL, 12.5, '2024-02-29 10:11:12.3456', 'X')",
         "INSERT INTO TBL_GINKO VALUES ('0001', 'SOURCE OTHER', 'K', 1, NULL, NULL)",
         "INSERT INTO TBL_SITEN VALUES ('9900', '001', '" + kHonten + "', NULL)",
         "INSERT INTO TBL_SITEN VALUES ('9900', '002', 'NEW', 'ADDRESS 2')",
         "INSERT INTO TBL_SITEN VALUES ('0001', '001', 'SOURCE OTHER', 'S')"},
        {"INSERT INTO TBL_GINKO VALUES ('9900', 'OLD', 'OLD KANA', 1, '2000-01-01 00:00:00', 'OLD NOTE')",
         "INSERT INTO TBL_GINKO VALUES ('0002', 'TARGET OTHER', 'T', 2, NULL, 'KEEP')",
         "INSERT INTO TBL_SITEN VALUES ('9900', '001', 'OLD', 'OLD ADDRESS')",
         "INSERT INTO TBL_SITEN VALUES ('9900', '003', 'TARGET ONLY', 'T3')",
         "INSERT INTO TBL_SITEN VALUES ('0002', '001', 'TARGET OTHER', 'T')"});
    const auto sourceGinko = sourceRows(kGinkoRows);
    const auto sourceSiten = sourceRows(kSitenRows);

    copy::GinkoMove(c, host);

    EXPECT_EQ(host.events, started("TBL_GINKO", 1)
                               << ended("TBL_GINKO", 1) << started("TBL_SITEN", 2) << ended("TBL_SITEN", 2));
    EXPECT_EQ(targetRows(kGinkoRows),
              (std::vector<std::string>{"0002|TARGET OTHER|T|2.00|<null>",
                                        "9900|" + kHyouji + " BANK|<null>|12.50|2024-02-29 10:11:12.3456"}))
        << "the exact value of each type arrives, the fraction of a second too";
    EXPECT_EQ(targetRows("select BIKOU from TBL_GINKO order by GINKO_CODE"),
              (std::vector<std::string>{"KEEP", "TARGET-ONLY"}))
        << "the replaced row has the default where the source has no such field";
    EXPECT_EQ(targetRows(kSitenRows),
              (std::vector<std::string>{"0002|001|TARGET OTHER|T", "9900|001|" + kHonten + "|<null>",
                                        "9900|002|NEW|ADDRESS 2", "9900|003|TARGET ONLY|T3"}));
    EXPECT_EQ(sourceRows(kGinkoRows), sourceGinko);
    EXPECT_EQ(sourceRows(kSitenRows), sourceSiten);
    EXPECT_TRUE(c.ibtDefoultTransaction2.InTransaction()) << "committed retaining: the transaction stays open";
}

TEST_F(MastersTest, NoRowOf9900LeavesTheTargetAsItWas) {
    prepare({"INSERT INTO TBL_GINKO VALUES ('0001', 'SOURCE OTHER', NULL, NULL, NULL, NULL)",
             "INSERT INTO TBL_SITEN VALUES ('0001', '001', 'SOURCE OTHER', NULL)"},
            {"INSERT INTO TBL_GINKO (GINKO_CODE, GINKO_NAME) VALUES ('9900', 'STAYS')",
             "INSERT INTO TBL_SITEN VALUES ('9900', '001', 'STAYS', NULL)"});
    const auto ginko = targetRows(kGinkoRows);
    const auto siten = targetRows(kSitenRows);

    copy::GinkoMove(c, host);

    EXPECT_EQ(host.events, started("TBL_GINKO", 0)
                               << ended("TBL_GINKO", 0) << started("TBL_SITEN", 0) << ended("TBL_SITEN", 0));
    EXPECT_EQ(targetRows(kGinkoRows), ginko);
    EXPECT_EQ(targetRows(kSitenRows), siten);
}

// Which target row a source key finds: letters without regard to case, but
// a two-byte character whose second byte looks like a letter is a
// character of its own.
struct KeyCase {
    const char* name;
    std::string targetCode;
    std::string sourceCode;
    std::vector<std::string> after;  // SITEN_CODE of bank 9900 in the target
    friend void PrintTo(const KeyCase& k, std::ostream* out) { *out << k.name; }
};

class KeyLookup : public MastersTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyLookup, ReplacesTheRowItFinds) {
    const KeyCase& k = GetParam();
    prepare({"INSERT INTO TBL_SITEN VALUES ('9900', '" + k.sourceCode + "', 'SOURCE', NULL)"},
            {"INSERT INTO TBL_SITEN VALUES ('9900', '" + k.targetCode + "', 'TARGET', NULL)"});
    copy::TransferSiten(c, host);
    EXPECT_EQ(targetRows("select SITEN_CODE from TBL_SITEN order by SITEN_CODE"), k.after);
    EXPECT_EQ(host.events, started("TBL_SITEN", 1) << ended("TBL_SITEN", 1));
}

INSTANTIATE_TEST_SUITE_P(
    MasterTransfer, KeyLookup,
    ::testing::Values(KeyCase{"same_code", "001", "001", {"001"}}, KeyCase{"letter_case", "a01", "A01", {"A01"}},
                      // "ア" is 83 41 and "ヂ" 83 61: the same bytes as "A" and "a" after the first.
                      KeyCase{"kana_second_byte_is_no_letter", "\x83\x61", "\x83\x41", {"\x83\x41 ", "\x83\x61 "}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row the target refuses is reported by its key and not counted; the
// target row with that key stays as it was, and the rows after it arrive.
struct RejectCase {
    const char* name;
    std::string sitenNameColumn;  // in the target
    std::string refusedName;      // the source's SITEN_NAME of 9900/002
    friend void PrintTo(const RejectCase& r, std::ostream* out) { *out << r.name; }
};

class RejectedRow : public MastersTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectedRow, IsReportedAndTheOthersArrive) {
    const RejectCase& r = GetParam();
    prepare({"INSERT INTO TBL_SITEN VALUES ('9900', '001', 'A', NULL)",
             "INSERT INTO TBL_SITEN VALUES ('9900', '002', " + r.refusedName + ", 'NEW')",
             "INSERT INTO TBL_SITEN VALUES ('9900', '003', 'C', NULL)"},
            {"INSERT INTO TBL_SITEN VALUES ('9900', '002', 'OLD', 'OLD')"},
            masterstest::targetSchema(r.sitenNameColumn));
    QStringList rejected;
    copy::TransferSiten(c, host, [&](const QString& entry) { rejected << entry; });

    ASSERT_EQ(rejected.size(), 1) << joined(rejected).toStdString();
    const QString entry = refused("TBL_SITEN", "GINKO_CODE;SITEN_CODE=9900;002");
    EXPECT_TRUE(rejected[0].startsWith(entry)) << rejected[0].toStdString();
    EXPECT_GT(rejected[0].size(), entry.size()) << "the server's reason follows";
    EXPECT_FALSE(rejected[0].contains(u'\n')) << "on one line";
    EXPECT_EQ(host.events, started("TBL_SITEN", 3) << ended("TBL_SITEN", 2)) << "the refused row is not counted";
    EXPECT_EQ(targetRows(kSitenRows),
              (std::vector<std::string>{"9900|001|A|<null>", "9900|002|OLD|OLD", "9900|003|C|<null>"}));
}

INSTANTIATE_TEST_SUITE_P(MasterTransfer, RejectedRow,
                         ::testing::Values(RejectCase{"not_null", "VARCHAR(40) NOT NULL", "NULL"},
                                           RejectCase{"check_constraint", "VARCHAR(40) CHECK (SITEN_NAME <> 'BAD')",
                                                      "'BAD'"},
                                           RejectCase{"too_long", "VARCHAR(5)", "'LONGER THAN FIVE'"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a report of its own the transfer writes the entry to the log, in red.
TEST_F(MastersTest, RejectedRowGoesToTheLogByDefault) {
    prepare({"INSERT INTO TBL_GINKO (GINKO_CODE, GINKO_NAME) VALUES ('9900', 'TOO LONG FOR THE TARGET')"}, {},
            {"CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(3))",
             "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL)"});
    copy::GinkoMove(c, host);
    ASSERT_EQ(host.events.size(), 11) << joined(host.events).toStdString();
    EXPECT_TRUE(host.events[4].startsWith("error: " + refused("TBL_GINKO", "GINKO_CODE=9900")))
        << host.events[4].toStdString();
    EXPECT_EQ(host.events[5], ended("TBL_GINKO", 0));
    EXPECT_TRUE(targetRows("select GINKO_CODE from TBL_GINKO").empty());
}

// The changes reach the target in its default transaction, committed
// retaining after every 1001 rows: a trigger notes, in a transaction of
// its own, how many rows were committed when each row arrived.
TEST_F(MastersTest, CommitsRetainingAfter1001Rows) {
    prepare({"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN"
             " WHILE (I < 1003) DO BEGIN"
             "  INSERT INTO TBL_SITEN VALUES"
             "   ('9900', IIF(:I < 1000, LPAD(:I, 3, '0'), 'A' || (:I - 1000)), 'N', NULL);"
             "  I = I + 1;"
             " END END"},
            {"CREATE TABLE SEEN (N INTEGER, COMMITTED INTEGER)", "CREATE GENERATOR G_SEEN",
             "CREATE TRIGGER TBL_SITEN_SEEN FOR TBL_SITEN AFTER INSERT AS DECLARE C INTEGER; BEGIN"
             " IN AUTONOMOUS TRANSACTION DO BEGIN"
             "  SELECT COUNT(*) FROM TBL_SITEN INTO :C;"
             "  INSERT INTO SEEN VALUES (GEN_ID(G_SEEN, 1), :C);"
             " END END"});
    copy::TransferSiten(c, host);
    EXPECT_EQ(host.events, started("TBL_SITEN", 1003) << ended("TBL_SITEN", 1003));
    EXPECT_EQ(targetRows("select COMMITTED || ':' || count(*) from SEEN group by COMMITTED order by COMMITTED"),
              (std::vector<std::string>{"0:1001", "1001:2"}));
    EXPECT_EQ(targetRows("select count(*) from TBL_SITEN"), std::vector<std::string>{"1003"})
        << "all committed at the end";
}

// A table that one side lacks: the error is shown, the target's default
// transaction is rolled back (uncommitted work in it is gone unless the
// bank master transfer committed it before the branch master failed), the
// end entry follows, and the other transfer still runs.
struct MissingCase {
    const char* name;
    bool inSource;
    const char* table;
    QStringList events;  // "error: " the red entry up to its reason, "box: " the shown error
    bool pendingKept;
    bool activeAfter;  // the target's default transaction
    friend void PrintTo(const MissingCase& m, std::ostream* out) { *out << m.name; }
};

class MissingTable : public MastersTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingTable, IsShownAndRolledBack) {
    const MissingCase& m = GetParam();
    prepare({"INSERT INTO TBL_GINKO (GINKO_CODE) VALUES ('9900')",
             "INSERT INTO TBL_SITEN VALUES ('9900', '001', 'S', NULL)"},
            {});
    fbtest::execute(m.inSource ? source.remote() : target_.remote(), {std::string("DROP TABLE ") + m.table});
    c.ibtDefoultTransaction2.StartTransaction();
    ibx::TIBSQL pending;
    pending.SetDatabase(&c.ibDataBase2);
    pending.SetSQLText("INSERT INTO PENDING VALUES (1)");
    pending.ExecQuery();

    copy::GinkoMove(c, host);

    QStringList events = host.events;
    // The server's reason, in the log entry and then in the box.
    for (QString& event : events) {
        const bool box = event.startsWith(QStringLiteral("box: "));
        if (!box && !event.startsWith(QStringLiteral("error: "))) continue;
        EXPECT_TRUE(event.contains(QStringLiteral("Table unknown")) && event.contains(QString::fromLatin1(m.table)))
            << event.toStdString();
        event = box ? QStringLiteral("box: ") : event.left(event.indexOf(QStringLiteral(" - Dynamic")));
    }
    EXPECT_EQ(events, m.events);
    EXPECT_EQ(targetRows("select N from PENDING"),
              m.pendingKept ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    EXPECT_EQ(c.ibtDefoultTransaction2.InTransaction(), m.activeAfter);
}

INSTANTIATE_TEST_SUITE_P(MasterTransfer, MissingTable,
                         ::testing::Values(MissingCase{"target_lacks_ginko", false, "TBL_GINKO",
                                                       QStringList{"label: ", failed("TBL_GINKO", 0), "box: "}
                                                           << started("TBL_SITEN", 1) << ended("TBL_SITEN", 1),
                                                       false, true},
                                           MissingCase{"source_lacks_ginko", true, "TBL_GINKO",
                                                       QStringList{"label: ", failed("TBL_GINKO", 0), "box: "}
                                                           << started("TBL_SITEN", 1) << ended("TBL_SITEN", 1),
                                                       false, true},
                                           MissingCase{"target_lacks_siten", false, "TBL_SITEN",
                                                       started("TBL_GINKO", 1) << ended("TBL_GINKO", 1) << "label: "
                                                                               << failed("TBL_SITEN", 0) << "box: ",
                                                       true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A time stamp at midnight goes into a DATE column of the target as the
// date alone, which the column takes.
TEST_F(MastersTest, AMidnightTimeStampGoesIntoADateColumn) {
    prepare(
        {"INSERT INTO TBL_GINKO (GINKO_CODE, GINKO_NAME, KOUSIN_DATE) VALUES ('9900', 'BANK', '2019-04-01 00:00:00')"},
        {},
        {"CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(40), KOUSIN_DATE DATE)",
         "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL)"});
    copy::GinkoMove(c, host);
    EXPECT_EQ(host.events.filter("error: ").size() + host.events.filter("box: ").size(), 0)
        << joined(host.events).toStdString();
    EXPECT_EQ(targetRows("select GINKO_NAME || '|' || KOUSIN_DATE from TBL_GINKO"),
              std::vector<std::string>{"BANK|2019-04-01"});
}
