// Generator control against real Firebird databases.

#include "RecordingHost.h"
#include "RecordingMaintenanceHost.h"
#include "expect_error.h"
#include "core/console/maintenance.h"
#include "core/ibx/ibx.h"
#include "core/platform/lasterror.h"
#include "core/console/gencontrol.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cerrno>

using testsupport::RecordingHost;

namespace {

// The maintenance window's components, set up as it sets them.
struct Components {
    // Members are destroyed in reverse order, so the queries go first, then the transaction, and
    // the database they all refer to goes last.
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBQuery select;
    ibx::TIBSQL exe;
    Components() {
        db.Params() = ibx::loginParams();
        db.SetSQLDialect(3);
        // The link is set from both sides: the database gets its default transaction here, and the
        // transaction gets its database on the next line.
        db.SetDefaultTransaction(&tr);
        tr.SetDefaultDatabase(&db);
        // Reads see the latest committed row versions, and a lock conflict fails at once instead
        // of waiting.
        tr.Params() = {"read_committed", "rec_version", "nowait"};
        select.SetDatabase(&db);
        select.SetTransaction(&tr);
        exe.SetDatabase(&db);
        exe.SetTransaction(&tr);
    }
};

// Without TBL_SYAIN its generator is still created, so the step fails on reading the table and not
// on the generator.
std::vector<std::string> productSchema(bool withSyain) {
    std::vector<std::string> sql = {
        "CREATE TABLE TBL_JIGYOSYO (JIGYOSYO_ID INTEGER NOT NULL PRIMARY KEY)",
        "CREATE TABLE TBL_SIKYUKOJO_KOMOKU_TEIGI (SIKYUKOJO_KOMOKU_TEIGI_ID INTEGER NOT NULL PRIMARY KEY)",
        "CREATE TABLE TBL_SYAINKOMOKU_SITEI_LIST (SYAIN_LISTPATTERN_ID INTEGER NOT NULL PRIMARY KEY)",
        "CREATE TABLE TBL_YUBIN (YUBIN_ID INTEGER NOT NULL PRIMARY KEY)",
    };
    if (withSyain) sql.push_back("CREATE TABLE TBL_SYAIN (SYAIN_ID INTEGER NOT NULL PRIMARY KEY)");
    for (const auto& g : steps::kGenerators) sql.push_back(std::string("CREATE GENERATOR ") + g.generator);
    // 7 is not the highest key of any table here, so a generator still at 7 was never set by the
    // step. These statements need the generators made by the loop above.
    for (const auto& g : steps::kGenerators) sql.push_back(std::string("SET GENERATOR ") + g.generator + " TO 7");
    // The higher key goes in first, so taking the last inserted row instead of the maximum would
    // give 3 and not 152. TBL_YUBIN gets no row at all, for the empty case.
    sql.push_back("INSERT INTO TBL_JIGYOSYO VALUES (152)");
    sql.push_back("INSERT INTO TBL_JIGYOSYO VALUES (3)");
    sql.push_back("INSERT INTO TBL_SIKYUKOJO_KOMOKU_TEIGI VALUES (40)");
    sql.push_back("INSERT INTO TBL_SYAINKOMOKU_SITEI_LIST VALUES (9)");
    if (withSyain) sql.push_back("INSERT INTO TBL_SYAIN VALUES (1001)");
    return sql;
}

// A step of 0 makes gen_id return the current value without advancing it, and rdb$database has
// exactly one row, so one value comes back.
std::string nextValue(const std::string& db, const char* generator) {
    return testsupport::column(db, std::string("select gen_id(") + generator + ", 0) from rdb$database").at(0);
}

}  // namespace

TEST(GenControl, SetsEachGeneratorToItsHighestKey) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), productSchema(true));
    RecordingHost host;
    Components c;
    // The path field may hold blanks around the path.
    ASSERT_TRUE(
        steps::GenControl({" " + QFile::decodeName(scratch.path().c_str()) + "  ", c.db, c.tr, c.select, c.exe}, host));
    EXPECT_FALSE(c.db.Connected()) << "the connection is closed";
    // The entries follow the order in which the step works through the generators, which the next
    // test relies on to tell what comes before and after the missing table.
    EXPECT_EQ(
        host.events,
        (QStringList{"text: ▼ジェネレータ設定開始します。", "text: SET GENERATOR GEN_JIGYOSYO_ID TO 152",
                     "text: SET GENERATOR GEN_SIKYUKOJO_KOMOKU_TEIGI_ID TO 40",
                     "text: SET GENERATOR GEN_SYAIN_ID TO 1001", "text: SET GENERATOR GEN_SYAIN_LISTPATTERN_ID TO 9",
                     "text: SET GENERATOR GEN_YUBIN_ID TO 0", "text: ▲ジェネレータ設定終了しました。"}));
    EXPECT_EQ(nextValue(scratch.path(), "GEN_JIGYOSYO_ID"), "152");
    EXPECT_EQ(nextValue(scratch.path(), "GEN_YUBIN_ID"), "0") << "an empty table sets 0";
}

TEST(GenControl, AMissingTableKeepsTheGeneratorsSetBeforeIt) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), productSchema(false));
    RecordingHost host;
    Components c;
    // The step returns true even though one table can't be read: the failure shows up as an error
    // entry only, and the closing text is still written.
    ASSERT_TRUE(steps::GenControl({QFile::decodeName(scratch.path().c_str()), c.db, c.tr, c.select, c.exe}, host));
    // Start, two generators, the error and the end make five. This is an ASSERT because the checks
    // below index into the list.
    ASSERT_EQ(host.events.size(), 5) << host.events.join("\n").toStdString();
    EXPECT_EQ(host.events[1], "text: SET GENERATOR GEN_JIGYOSYO_ID TO 152");
    EXPECT_EQ(host.events[2], "text: SET GENERATOR GEN_SIKYUKOJO_KOMOKU_TEIGI_ID TO 40");
    EXPECT_TRUE(host.events[3].startsWith("error: ▲ジェネレータ制御に失敗しました。 - "));
    EXPECT_TRUE(host.events[3].contains("TBL_SYAIN")) << host.events[3].toStdString();
    EXPECT_EQ(host.events[4], "text: ▲ジェネレータ設定終了しました。");
    EXPECT_FALSE(c.db.Connected());

    // Set and kept (committed when the connection closed) / not reached.
    EXPECT_EQ(nextValue(scratch.remote(), "GEN_JIGYOSYO_ID"), "152");
    EXPECT_EQ(nextValue(scratch.remote(), "GEN_SIKYUKOJO_KOMOKU_TEIGI_ID"), "40");
    // TBL_SYAINKOMOKU_SITEI_LIST exists and holds 9, yet its generator keeps 7: the first failure
    // ends the whole loop and doesn't just skip one table.
    EXPECT_EQ(nextValue(scratch.remote(), "GEN_SYAIN_LISTPATTERN_ID"), "7");
    EXPECT_EQ(nextValue(scratch.remote(), "GEN_YUBIN_ID"), "7");
}

TEST(GenControl, MissingFileAndConnectionFailures) {
    fbtest::ServerFolder folder;
    RecordingHost host;
    Components c;
    const QString missing = QFile::decodeName(folder.file("none.gdb").c_str());
    // A missing file is a handled failure that is logged and returns false, unlike the connection
    // error further down, which is thrown.
    EXPECT_FALSE(steps::GenControl({missing, c.db, c.tr, c.select, c.exe}, host));
    EXPECT_EQ(host.events,
              (QStringList{"text: ▼ジェネレータ設定開始します。", "error: [ " + missing + " ]が存在しません。",
                           "error: ▲ジェネレータ制御に失敗しました。 - " + platform::errorText(ENOENT)}));

    // A file that is no database: the connection error is not caught here.
    const QString garbage = QFile::decodeName(folder.file("garbage.gdb").c_str());
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    // Closing flushes the buffered bytes, so the step finds the full 8192 bytes and not an empty
    // file.
    f.close();
    host.events.clear();
    EXPECT_IB_ERROR(steps::GenControl({garbage, c.db, c.tr, c.select, c.exe}, host), isc_bad_db_format);
    // The thrown error leaves no entry of its own here. Writing it to the log is up to whoever
    // runs the step, as RunStep does in the next test.
    EXPECT_EQ(host.events, QStringList{"text: ▼ジェネレータ設定開始します。"});
}

// A step that ends with an error writes it into the log, red and whole,
// before the log is shown and before any box: on a file that is no
// database, the generator step's failure is in the log (and its file).
TEST(GenControlStep, AnErrorThatEndsItIsInTheLogBeforeTheLogIsShown) {
    testsupport::RecordingMaintenanceHost host;
    steps::Maintenance maintenance(host);
    fbtest::ServerFolder folder;
    const QString notADatabase = QString::fromStdString(folder.file("setup.exe"));
    ASSERT_TRUE(testsupport::writeFile(notADatabase, QByteArray(8192, 'x')));
    // RunStep logs the error and still lets it through to the caller, so both the exception and
    // the entry can be checked.
    EXPECT_IB_ERROR(maintenance.RunStep(steps::Step::Gen, [&] { maintenance.GenControl(notADatabase); }),
                    isc_bad_db_format);
    // The pattern is anchored at the start, so it matches only error entries with this opening.
    // Exactly one is expected, as the error must not be logged twice.
    const QStringList errors =
        host.events.filter(QRegularExpression("^error: ▲エラーが発生したため、処理を中止しました。 - "));
    ASSERT_EQ(errors.size(), 1) << host.events.join('\n').toStdString();
    // Either of the two texts is accepted as the reason carried in the entry.
    EXPECT_TRUE(errors[0].contains("not a valid database") || errors[0].contains("I/O error"))
        << errors[0].toStdString();
    // indexOf gives -1 for an entry that isn't there, so the comparison also fails if the log was
    // never shown.
    EXPECT_LT(host.events.indexOf(errors[0]), host.events.indexOf("log shown"));
}
