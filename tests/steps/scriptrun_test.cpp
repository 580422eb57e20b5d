// The update-script run as a core operation, with the database service
// scripted: version rules and bad input against real databases, and the
// dry run's list against what the run then runs.  Every failure after
// connecting ends with the restore, so a backup is made first.

#include "UpdateRunCase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using testsupport::kRecord;
using testsupport::kRestored;

// Tests call prepare(), write their scripts and then call run(). What the run reported is read
// back from the recording host: boxes() gives the messages shown, entries() the log lines.
class ScriptRunCore : public testsupport::UpdateRunCase {
protected:
    // Built when the fixture is; a test may point it at another update list before it calls run().
    steps::ScriptRunInput in = input();

    // The backup comes last, so it holds the finished database, including the tables made by the
    // extra statements. Scripts are files outside the database and can be written later. The
    // events are cleared so that the backup's own do not mix with the run's.
    void prepare(const QString& version, const QStringList& scriptList, const std::vector<std::string>& more = {}) {
        demo.createDatabase("TBL_VERSION", version, more);
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", scriptList);
        ASSERT_TRUE(maintenance.DBBackup(demo.database()));
        host.events.clear();
    }
    bool run() { return maintenance.ScriptRun(in); }
    // The error boxes, in order.
    QStringList boxes() const { return host.aborts().replaceInStrings(QRegularExpression("^abort: "), QString()); }
    // The log's entries, in order.
    QStringList entries() const {
        // The "abort: " events are left out here, so a message that was both shown and logged
        // counts once.
        return host.events.filter(QRegularExpression("^(error|info|text): "))
            .replaceInStrings(QRegularExpression("^(error|info|text): "), QString());
    }
};

}  // namespace

TEST_F(ScriptRunCore, ADatabaseBelowTheBaseVersionIsRefused) {
    prepare("ML00859", {"ML00860", "ML00861.sql"});
    EXPECT_FALSE(run());
    ASSERT_GE(boxes().size(), 1);
    EXPECT_EQ(boxes()[0],
              "Orvaneシリーズ[ Brellic ]は現ＤＢバージョン「ML00859」が「ML00860」より古いため処理を中止します。\r\n"
              "最新の差分アップデートプログラムを先に実行してください。");
    // The reason comes first and the outcome of the restore last, a pattern the tests of refusals
    // after connecting share.
    EXPECT_EQ(boxes().last(), kRestored);
}

TEST_F(ScriptRunCore, TheVersionTableIsMadeByTheInitialScriptWhenMissing) {
    // The database has a table, but not the one the update list names, which is what makes the run
    // start with the initial script. No backup is made, as a run that succeeds needs none.
    demo.createDatabase("OTHER_TABLE", "x");
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00000", "ML00001.sql"});
    // The COMMIT is needed because the engine does not let a table be filled in the transaction
    // that creates it. The row then sets version 0, so entry 1 counts as newer and runs.
    demo.writeScript("SCRIPT\\BRELLIC\\ML00000.sql", {"CREATE TABLE TBL_VERSION (VERSION VARCHAR(10));", "COMMIT;",
                                                      "INSERT INTO TBL_VERSION VALUES ('ML00000');"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00001.sql", {"UPDATE TBL_VERSION SET VERSION = 'ML00001';"});
    EXPECT_TRUE(run());
    EXPECT_EQ(demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00001"});
}

struct BadInput {
    const char* name;
    QStringList updateList;  // empty: the standard record
    QString version;
    QStringList scriptList;
    // The placeholder is needed because the cases are built before a test has its program folder.
    QString expectedReport;  // the first box; %P is the program folder
};

class ScriptRunBadInput : public ScriptRunCore, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ScriptRunBadInput, IsReportedAndChangesNothing) {
    const BadInput& c = GetParam();
    prepare(c.version, c.scriptList, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    // A script that would leave a row behind, so the empty table at the end shows that no update
    // was kept.
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", {"INSERT INTO T_APPLIED VALUES ('861');"});
    if (!c.updateList.isEmpty()) demo.writeUpdateList(c.updateList);
    // Taken after the setup is complete, so any difference later comes from the run.
    const QByteArray before = demo.databaseBytes();

    EXPECT_FALSE(run());
    ASSERT_FALSE(boxes().isEmpty());
    QString expected = c.expectedReport;
    expected.replace("%P", demo.programFolder());
    // Only the beginning is compared, so a report may carry further detail after it.
    EXPECT_TRUE(boxes()[0].startsWith(expected)) << boxes()[0].toStdString();
    EXPECT_EQ(boxes().last(), kRestored);
    // Compared before the query below, since connecting and starting a transaction can itself
    // change the database file.
    EXPECT_EQ(demo.databaseBytes(), before);
    EXPECT_TRUE(demo.query("select NAME from T_APPLIED").empty());
    // The restore replaces the file, so the run must not end with a connection still open.
    EXPECT_FALSE(maintenance.Db().ibdMain.Connected());
}

// Each version passes the checks before the one it fails. "ML12" is too short; "XX00865" has the
// length and a newer number but the wrong prefix; "MLABCDE" has length and prefix and fails only
// when "ABCDE" is converted to a number. Two blanks trim to nothing and count as not set, which
// has its own message. The first case gives four fields where five are needed.
INSTANTIATE_TEST_SUITE_P(
    ScriptRun, ScriptRunBadInput,
    ::testing::Values(
        BadInput{"missing_field",
                 {"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION"},
                 "ML00860",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の処理中にエラーが発生しました。処理を中止します。\r\n"
                 "更新リストの行に項目が足りません（5 項目が必要、4 項目）: "
                 "Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION"},
        BadInput{"script_list_names_a_missing_script",
                 {},
                 "ML00860",
                 {"ML00860", "ML00861.sql", "ML00862.sql"},
                 "[ %P/SCRIPT/BRELLIC/ML00862.sql ]が存在しません。処理を中止します。"},
        BadInput{"version_too_short",
                 {},
                 "ML12",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「ML12」が不正な値です。処理を中止します。"},
        BadInput{"version_without_ML",
                 {},
                 "XX00865",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「XX00865」が不正な値です。処理を中止します。"},
        BadInput{"version_not_a_number",
                 {},
                 "MLABCDE",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の処理中にエラーが発生しました。処理を中止します。\r\n"
                 "'ABCDE' is not a valid floating point value"},
        // Only blanks and control characters are trimmed: ideographic blanks
        // are a value, and not a valid one.
        BadInput{"version_of_ideographic_blanks",
                 {},
                 "　　　",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の現ＤＢバージョン「　　　」が不正な値です。処理を中止します。"},
        BadInput{"version_not_set",
                 {},
                 "  ",
                 {"ML00860", "ML00861.sql"},
                 "Orvaneシリーズ[ Brellic ]の現ＤＢバージョンが未設定です。処理を中止します。"},
        BadInput{"missing_script_list",
                 {"Brellic,\\SCRIPT\\NONE\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"},
                 "ML00860",
                 {"ML00860"},
                 "[ %P/SCRIPT/NONE/ScriptList.txt ]が存在しません。処理を中止します。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A "?" marker has no value in a script: the statement is refused, as
// interactive SQL refuses it, and never runs with nulls.
TEST_F(ScriptRunCore, AStatementWithMarkersIsRefused) {
    prepare("ML00860", {"ML00860", "ML00861.sql"}, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    // The first statement is valid, so the unchanged bytes below also show that its row does not
    // survive the failure of the second.
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql",
                     {"INSERT INTO T_APPLIED VALUES ('861');", "UPDATE T_APPLIED SET NAME = ?;"});
    const QByteArray before = demo.databaseBytes();
    EXPECT_FALSE(run());
    EXPECT_NE(host.failure.find("No SQLDA for input values provided"), std::string::npos) << host.failure;
    ASSERT_FALSE(boxes().isEmpty());
    EXPECT_EQ(boxes().last(), kRestored);
    EXPECT_EQ(demo.databaseBytes(), before);
}

TEST_F(ScriptRunCore, UpdateListProblemsBeforeConnectingNeedNoRestore) {
    // No backup is made here: a run that tried to restore would have none to use.
    demo.createDatabase("TBL_VERSION", "ML00860");
    struct Case {
        QString listFile;
        QByteArray content;
        QString report;
    };
    const QString list = demo.programFolder() + "/差分Orvaneシリーズ.txt";
    // A missing file, an empty one, and one that cannot be decoded: 0x82 opens a two-byte
    // character in Shift-JIS, and a blank cannot be its second byte.
    for (const Case& c :
         {Case{demo.root() + "/none.txt", {}, "[ " + demo.root() + "/none.txt ]が存在しません。"},
          Case{list, QByteArray(), "[ " + list + " ]にデータが存在しません。"},
          Case{list, QByteArray("\x82\x20 not Shift-JIS\r\n"), "[ " + list + " ]の読込に失敗しました。"}}) {
        host.events.clear();
        // The first case must find no file, so only the other two write one. The file closes at
        // the end of this block, which puts its content on disk before the run reads it.
        if (c.listFile == list) {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        in.updateListPath = c.listFile;
        EXPECT_FALSE(run());
        EXPECT_EQ(boxes(), QStringList{c.report});
        const QStringList e = entries();
        // The log repeats the text of the box, and the next entry closes the run with the general
        // failure line.
        EXPECT_EQ(e[1], c.report);
        EXPECT_TRUE(e[2].startsWith("▲スクリプト実行に失敗しました。 - "));
        EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";
    }
}

// Blank lines name no product, and a script-list entry too short to carry a
// version is never newer than the database.
TEST_F(ScriptRunCore, BlankListLinesAndShortEntriesAreSkipped) {
    // "end" and the empty entry are the short ones. They stand before and after a real script, so
    // the run has to pass over the first to reach ML00861.sql.
    prepare("ML00860", {"ML00860", "end", "ML00861.sql", ""}, {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", {"INSERT INTO T_APPLIED VALUES ('861');"});
    demo.writeUpdateList({"", kRecord, "   ", ""});
    EXPECT_TRUE(run());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(" | ").toStdString();
    EXPECT_EQ(demo.query("select NAME from T_APPLIED"), std::vector<std::string>{"861"});
    EXPECT_TRUE(scm.calls.isEmpty()) << "no restore";

    // A list of blank lines holds no data, as an empty one.
    demo.writeUpdateList({"", "  "});
    // Without this the boxes and entries of the first run would be counted with those of the
    // second.
    host.events.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(boxes(), QStringList{"[ " + demo.programFolder() + "/差分Orvaneシリーズ.txt ]にデータが存在しません。"});
}

// The dry run lists what the run would run: the list (entries after an
// initial script marked "+") against what the run then runs.
struct PendingCase {
    const char* name;
    QString versionTable;  // in the database; the update list names TBL_VERSION
    QString version;
    QStringList scriptList;
    QStringList updateList;  // empty: the standard record
    // Kept apart from ran because the two can differ: before the initial script has run, the dry
    // run cannot know which version it will set.
    QStringList pending;
    QStringList ran;
};

class PendingScripts : public ScriptRunCore, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingScripts, AreTheScriptsTheRunRuns) {
    const PendingCase& c = GetParam();
    // The steps of prepare() are done by hand here, as the name of the table varies and the backup
    // should follow once the scripts are in place.
    demo.createDatabase(c.versionTable, c.version);
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", c.scriptList);
    // A second product that would have scripts to run at any version here.
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList2.txt", {"ML00000", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", {"SELECT 1 FROM RDB$DATABASE;"});
    if (!c.updateList.isEmpty()) demo.writeUpdateList(c.updateList);
    // Sets version 861, so in the case that starts with this script the run skips ML00861.sql and
    // goes on with ML00862.sql, while the dry run lists both with "+".
    demo.writeScript("SCRIPT\\BRELLIC\\ML00000.sql", {"CREATE TABLE TBL_VERSION (VERSION VARCHAR(10));", "COMMIT;",
                                                      "INSERT INTO TBL_VERSION VALUES ('ML00861');"});
    // The first entry is the base version, which names no script file to write.
    for (const QString& entry : c.scriptList.mid(1))
        demo.writeScript("SCRIPT\\BRELLIC\\" + entry, {"SELECT 1 FROM RDB$DATABASE;"});
    // Needed by the refused product, whose run ends with a restore.
    ASSERT_TRUE(maintenance.DBBackup(demo.database()));
    host.events.clear();

    QStringList pending;
    for (const steps::PendingScript& p : maintenance.PendingScripts(in))
        pending << QFileInfo(p.path).fileName() + (p.afterInitial ? "+" : "");
    EXPECT_EQ(pending, c.pending);
    // Checked before the real run, which writes to the same log.
    EXPECT_TRUE(entries().isEmpty()) << "nothing logged";

    // The result is not checked, since one case is refused; what counts is which scripts were run.
    maintenance.ScriptRun(in);
    QStringList ran;
    // The greedy part takes the path up to its last slash, so the group holds only the file name,
    // as the expected lists do.
    static const QRegularExpression running("^\\[ .*/(ML\\d+\\.sql) \\]を実行。$");
    for (const QString& e : entries())
        if (const QRegularExpressionMatch m = running.match(e); m.hasMatch()) ran << m.captured(1);
    EXPECT_EQ(ran, c.ran);
}

// In the last case version 859 is below the base 860, so the first product is refused. The second
// starts from version 0 and would have ML00862.sql to run, yet both lists stay empty, because the
// refusal ends the run and the dry run follows it in that.
INSTANTIATE_TEST_SUITE_P(
    ScriptRun, PendingScripts,
    ::testing::Values(
        PendingCase{"entries_newer_than_the_version",
                    "TBL_VERSION",
                    "ML00861",
                    {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"},
                    {},
                    {"ML00862.sql", "ML00863.sql"},
                    {"ML00862.sql", "ML00863.sql"}},
        PendingCase{"initial_script_where_the_version_table_is_missing",
                    "OTHER_TABLE",
                    "x",
                    {"ML00000", "ML00861.sql", "ML00862.sql"},
                    {},
                    {"ML00000.sql", "ML00861.sql+", "ML00862.sql+"},
                    {"ML00000.sql", "ML00862.sql"}},
        PendingCase{
            "a_refused_product_ends_the_run",
            "TBL_VERSION",
            "ML00859",
            {"ML00860", "ML00861.sql"},
            {QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"),
             QStringLiteral("Other,\\SCRIPT\\BRELLIC\\ScriptList2.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION")},
            {},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });
