// The check of where the update run's reader and interactive SQL read a
// script differently: each known way in which they part is found where it
// begins, and scripts that both read alike give nothing.

#include "core/platform/cp932.h"
#include "core/script/isqlsplit.h"
#include "core/script/scriptcheckfile.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace script;

namespace {

// One finding that a case expects. The line and the note flag are compared exactly, while the two
// texts are only searched for inside the finding's own, so a case can quote just the part that
// tells the readings apart.
struct Expected {
    std::uint32_t line;
    bool note;
    std::string ours;  // a part of what this program does
    std::string isql;  // a part of what isql does
};

// One script and the findings it must give, in the order in which the check reports them, since
// they are compared index by index. An empty list says that both readers take the script alike,
// notes included.
struct CheckCase {
    const char* name;
    std::string text;  // lines end in "\n"; written with CR LF unless `lf`
    std::vector<Expected> findings;
    // Last and with a default, so that a case which wants CR LF can leave it out of its braces.
    bool lf = false;
};
// gtest finds this by argument lookup when it prints a parameter, so it must stay in the namespace
// of CheckCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Gives each case its own folder and makes it the current one, because the reader looks for INPUT
// files in the working folder. The current folder belongs to the whole process, so these tests
// cannot share a process with others running at the same time.
class CheckTest : public ::testing::TestWithParam<CheckCase> {
protected:
    QTemporaryDir dir;
    // Taken while the fixture is constructed, before SetUp changes the folder. TearDown goes back
    // to it before the members are destroyed, so the temporary folder is no longer the current one
    // when it is removed.
    QString oldCurrent = QDir::currentPath();
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override { QDir::setCurrent(oldCurrent); }

    // Writes a script into the case's folder and returns its full path. Text must come with bare
    // "\n": a "\r\n" passed without `lf` would end up as "\r\r\n". The write is checked with
    // EXPECT because ASSERT can only be used in a function that returns void.
    QString write(const QString& name, std::string text, bool lf = false) {
        if (!lf) {
            std::string crlf;
            // Both branches build a std::string so that the conditional has one type. "a\nb" of 3
            // bytes becomes "a\r\nb" of 4.
            for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, QByteArray::fromStdString(text)));
        return path;
    }
};

// Runs the check on one script and compares the findings one by one. The script lies on disk
// rather than in memory because CheckScriptFile takes a path and follows INPUT from there.
TEST_P(CheckTest, FindsWhereTheReadingsPart) {
    const CheckCase& c = GetParam();
    // For the INPUT case: two files whose names differ only in case.
    write(QStringLiteral("more.sql"), "SELECT 1 FROM RDB$DATABASE;\n");
    // Both spellings must exist for input_name_upper_cased: the reader turns "INPUT more.sql" into
    // MORE.SQL and isql keeps more.sql, so that each reads another file. This needs a file system
    // that tells case apart; elsewhere the two names mean one file.
    write(QStringLiteral("MORE.SQL"), "SELECT 2 FROM RDB$DATABASE;\n");
    const QString path = write(QStringLiteral("script.sql"), c.text, c.lf);
    const CheckResult result = CheckScriptFile(path);
    // All findings as text, added to every failure message below, because a wrong count alone
    // would not show which finding is missing or too many.
    std::string all;
    for (const CheckFinding& f : result.findings) all += FindingText(f).toStdString() + "\n";
    // ASSERT and not EXPECT: the loop indexes both lists by the same k and would run past the end
    // of the shorter one.
    ASSERT_EQ(result.findings.size(), c.findings.size()) << all;
    for (std::size_t k = 0; k < c.findings.size(); ++k) {
        const CheckFinding& f = result.findings[k];
        EXPECT_EQ(f.line, c.findings[k].line) << all;
        EXPECT_EQ(f.note, c.findings[k].note) << all;
        EXPECT_NE(f.ours.find(c.findings[k].ours), std::string::npos) << all;
        EXPECT_NE(f.isql.find(c.findings[k].isql), std::string::npos) << all;
    }
    // Keeps an empty list of findings meaningful: a script that could not be read is reported here
    // and not as a finding.
    EXPECT_TRUE(result.unreadable.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Check, CheckTest,
    ::testing::Values(
        CheckCase{"terminator_then_line_comment",
                  "CREATE TABLE A (X INT); -- first\nCREATE TABLE B (X INT);\nCREATE TABLE C (X INT);\n",
                  {{1, false, "sends \"CREATE TABLE A (X INT) -- first\\r\\nCREATE TABLE B (X INT);\"",
                    "sends \"CREATE TABLE A (X INT)\" to the server, then sends"}}},
        CheckCase{"two_statements_on_one_line",
                  "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);\nCOMMIT;\n",
                  {{1, false, "sends \"INSERT INTO T VALUES (1) INSERT INTO T VALUES (2);", "then sends \"COMMIT\""}}},
        CheckCase{"block_comment_then_sql",
                  "/* 2026 */ INSERT INTO T VALUES (1);\nCOMMIT;\n",
                  {{1, false, "reads no statement there", "sends \"/* 2026 */ INSERT INTO T VALUES (1)\""}}},
        CheckCase{"line_comment_hides_set_term",
                  "CREATE TABLE T (X INT);\n-- procedures\nSET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\n  EXIT;\nEND^\n"
                  "SET TERM ; ^\nCOMMIT;\n",
                  {{3, false, "refuses \"-- procedures\\r\\nSET TERM ^\"", "reads no statement there"},
                   {4, false, "sends \"CREATE PROCEDURE P AS BEGIN\\r\\n  EXIT\"", "EXIT;\\nEND\""}}},
        CheckCase{"terminator_and_set_term_on_one_line",
                  "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^ SET TERM ;^\nCOMMIT;\n",
                  {{2, false, "END SET TERM ;^\\r\\nCOMMIT;", "sends \"CREATE PROCEDURE P AS BEGIN EXIT; END\""}}},
        CheckCase{"set_term_with_two_blanks",
                  "SET  TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\nEXIT;\nEND^\nSET  TERM ; ^\n",
                  {{1, false, "sends \"SET  TERM ^\" to the server", "reads no statement there"},
                   {2, false, "BEGIN\\r\\nEXIT\"", "BEGIN\\nEXIT;\\nEND\""}}},
        CheckCase{"continuation_line_ends_with_terminator_and_blank",
                  "SELECT *\nFROM T;  \nCOMMIT;\n",
                  {{1, false, "sends \"SELECT *\\r\\nFROM T  \\r\\nCOMMIT;\"", "then sends \"COMMIT\""}}},
        CheckCase{"terminator_at_line_end_inside_comment",
                  "CREATE TABLE T (X INT /* a;\nb */);\n",
                  {{1, false, "sends \"CREATE TABLE T (X INT /* a\" to the server, then sends \"b */)\"",
                    "sends \"CREATE TABLE T (X INT /* a;\\nb */)\""}}},
        CheckCase{"terminator_at_line_end_inside_literal",
                  "INSERT INTO T VALUES ('a;\nb');\n",
                  {{1, false, "sends \"INSERT INTO T VALUES ('a\"", "sends \"INSERT INTO T VALUES ('a;\\nb')\""}}},
        CheckCase{"blank_line_inside_literal_kept",
                  "INSERT INTO T VALUES ('a\n\nb');\n",
                  {{1, false, "stores the literal \"'a\\r\\n\\r\\nb'\" with 1 blank line, lines ending in CR LF",
                    "with 1 blank line, lines ending in LF"}}},
        CheckCase{"blank_line_in_procedure_source_is_a_note",
                  "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n\n  EXIT;\nEND^\nSET TERM ; ^\n",
                  {{2, true, "stores the source with no blank lines", "with 1 blank line"}}},
        // isql stores a CR LF file's line ends as LF; the reader keeps them.
        CheckCase{"line_ends_in_procedure_source_are_a_note",
                  "SET TERM ^ ;\nCREATE TRIGGER TR FOR T AS\nBEGIN\n  EXIT;\nEND^\n",
                  {{2, true, "stores the source with no blank lines, lines ending in CR LF", "lines ending in LF"}}},
        CheckCase{"line_ends_in_literal",
                  "INSERT INTO T VALUES ('a\nb', 'c\nd');\n",
                  {{1, false, "stores the literal \"'a\\r\\nb'\" with no blank lines, lines ending in CR LF",
                    "with no blank lines, lines ending in LF"}}},
        CheckCase{"line_ends_of_an_lf_file_read_alike",
                  "INSERT INTO T VALUES ('a\nb');\nSET TERM ^ ;\nCREATE TRIGGER TR FOR T AS\nBEGIN\n  EXIT;\nEND^\n",
                  {},
                  true},
        CheckCase{"exit_does_not_stop",
                  "CREATE TABLE A (X INT);\nEXIT;\nCREATE TABLE B (X INT);\n",
                  {{2, false, "takes \"EXIT\" for nothing and runs the statement after it", "ends the script here"}}},
        CheckCase{"quit_rolls_back",
                  "INSERT INTO T VALUES (1);\nQUIT;\n",
                  {{2, false, "takes \"QUIT\" for nothing", "rolls back the open work"}}},
        // Automatic DDL commits the data statements before a DDL statement with
        // it (one transaction); isql commits the DDL alone, so a later ROLLBACK
        // or QUIT ends otherwise.
        CheckCase{"autoddl_then_rollback",
                  "INSERT INTO T VALUES (1);\nCREATE TABLE U (A INT);\nINSERT INTO T VALUES (2);\n"
                  "ROLLBACK;\n",
                  {{2, false, "commits the data statements before \"CREATE TABLE U (A INT)\"",
                    "rolls the data statements back"}}},
        CheckCase{"autoddl_then_quit",
                  "UPDATE T SET A = 1;\nSET GENERATOR G TO 5;\nQUIT;\n",
                  {{2, false, "before \"SET GENERATOR G TO 5\" with it", "rolls the data statements back"},
                   {3, false, "takes \"QUIT\" for nothing", "rolls back the open work"}}},
        CheckCase{"autoddl_after_commit_or_turned_off_reads_alike",
                  "INSERT INTO T VALUES (1);\nCOMMIT;\nCREATE TABLE U (A INT);\nROLLBACK;\nSET AUTODDL OFF;\n"
                  "INSERT INTO T VALUES (2);\nCREATE TABLE V (A INT);\nROLLBACK;\n",
                  {}},
        CheckCase{"set_planonly",
                  "SET PLANONLY ON;\nINSERT INTO T VALUES (1);\n",
                  {{1, false, "refuses \"SET PLANONLY ON\"", "sets statements only prepared, not executed"}}},
        CheckCase{
            "set_bail_off",
            "SET BAIL OFF;\nINSERT INTO T VALUES ('x');\nINSERT INTO T VALUES (1);\n",
            {{1, false, "stops at the first failure all the same after \"SET BAIL OFF\"", "goes on after a failing"}}},
        CheckCase{"show_of_a_missing_object",
                  "SHOW TABLE NOSUCH;\n",
                  {{1, false, "ignores \"SHOW TABLE NOSUCH\"", "fails where that does not exist"}}},
        CheckCase{
            "set_time_zone_and_autoterm",
            "SET TIME ZONE '+05:00';\nSET AUTOTERM ON;\nSET STAT ON;\n",
            {{1, false, "as a setting of what is shown", "stops with \"Command error\" at \"SET TIME ZONE '+05:00'\""},
             {2, false, "sets automatic DDL commits ON", "stops with \"Command error\" at \"SET AUTOTERM ON\""},
             {3, false, "sends \"SET STAT ON\" to the server", "as a setting of what is shown"}}},
        CheckCase{"q_literal", "INSERT INTO T VALUES (q'!it's!');\nINSERT INTO T VALUES ('x');\n", {}},
        CheckCase{"set_transaction",
                  "SET TRANSACTION READ COMMITTED;\nINSERT INTO T VALUES (1);\n",
                  {{1, false, "does nothing with \"SET TRANSACTION READ COMMITTED\"", "starts a transaction"}}},
        CheckCase{
            "connect_with_work_pending",
            "INSERT INTO T VALUES (1);\nCONNECT 'other.fdb' USER 'SYSDBA' PASSWORD 'pw9';\n",
            {{2, false, "fails on \"CONNECT 'other.fdb' USER 'SYSDBA' PASSWORD '***'\"", "rolls that work back"}}},
        CheckCase{"create_database_with_comment",
                  "CREATE DATABASE /* c */ 'f.fdb';\n",
                  {{1, false, "creates the database \"* c *\"", "creates the database \"f.fdb\""}}},
        CheckCase{"input_name_upper_cased", "INPUT more.sql;\n", {{1, false, "MORE.SQL\"", "more.sql\""}}},
        CheckCase{"unterminated_last_statement",
                  "CREATE TABLE A (X INT);\nINSERT INTO A VALUES (1)\n",
                  {{2, false, "sends \"INSERT INTO A VALUES (1)\"", "Expected end of statement, encountered EOF"}}},
        // Read alike: nothing to report.
        CheckCase{"mended_forms_read_alike",
                  "-- This is a generated file\nset sql dialect 3;\n/* a\n   comment */\nSET AUTODDL ON;\n"
                  "CREATE TABLE T (A VARCHAR(10), -- the key\n  B INTEGER);\nINSERT INTO T VALUES ('a;b',\n  1);\n"
                  "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  INSERT INTO T VALUES ('x', 2);\nEND^\nSET TERM ; ^\n"
                  "SET BAIL ON;\nSET LIST ON;\nEXIT;\n-- end of script\n",
                  {},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner's form of a finding, and a note's.
TEST(Check, FindingsReadAsThePositionOfAFailure) {
    // The braces fill a CheckFinding by position: note flag, file, line, the reader's side, isql's
    // side. Reordering its fields would break these calls.
    EXPECT_EQ(FindingText({false, "/srv/ML00868.sql", 12, "sends \"A\" to the server", "sends \"B\" to the server"}),
              QStringLiteral(
                  "At line 12 in file /srv/ML00868.sql: sends \"A\" to the server (isql: sends \"B\" to the server)"));
    // Set against the call above, the flag alone adds "note: " after the position; the rest of the
    // form is the same.
    EXPECT_EQ(FindingText({true, "x.sql", 3, "stores the source with no blank lines", "with 1 blank line"}),
              QStringLiteral(
                  "At line 3 in file x.sql: note: stores the source with no blank lines (isql: with 1 blank line)"));
}

// An INPUT file is checked too, as the reader reads INPUT files; a file
// that cannot be read is told apart from a difference.
TEST(Check, FollowsInputFilesAndToldUnreadableOnes) {
    QTemporaryDir dir;
    const QString oldCurrent = QDir::currentPath();
    // The reader resolves "INPUT part.sql" against the working folder, so the full path given for
    // main.sql would not be enough to find it.
    QDir::setCurrent(dir.path());
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("main.sql"), "CREATE TABLE T (A INTEGER);\r\nINPUT part.sql;\r\n"));
    // The difference is planted only here: two statements on one line. That main.sql gives no
    // finding of its own also shows that upper-casing the INPUT name is no difference when only
    // one spelling exists.
    ASSERT_TRUE(
        testsupport::writeFile(dir.filePath("part.sql"), "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);\r\n"));
    const CheckResult result = CheckScriptFile(dir.filePath("main.sql"));
    // Restored before the assertions that follow, since a failed ASSERT leaves the test at once
    // and the process would stay in a folder that is about to be deleted.
    QDir::setCurrent(oldCurrent);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(result.findings[0].file).endsWith(QStringLiteral("/part.sql")));
    EXPECT_EQ(result.findings[0].line, 1u);
    // A finding that is not a note makes the result differ; the sample script further down shows
    // that notes alone do not.
    EXPECT_TRUE(result.differs());

    // A full path, so the working folder restored above plays no part. The missing script itself
    // goes into `unreadable`, with its name in the entry.
    const CheckResult missing = CheckScriptFile(dir.filePath("nothing.sql"));
    ASSERT_EQ(missing.unreadable.size(), 1u);
    EXPECT_TRUE(missing.unreadable[0].contains(QStringLiteral("nothing.sql")));
}

// isql finds an INPUT file beside the file that names it, the reader in the
// working folder.
TEST(Check, AnInputFileBesideTheIncludingFileIsADifference) {
    // Puts both files in "scripts" while the folder above it is the working one, so that the two
    // rules for finding an INPUT file lead to different places.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("scripts"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("scripts/main.sql"), "INPUT sub.sql;\n"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("scripts/sub.sql"), "SELECT 1 FROM RDB$DATABASE;\n"));
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The path is relative to the working folder on purpose: the included file then exists beside
    // main.sql but not where the reader looks for it.
    const CheckResult result = CheckScriptFile(QStringLiteral("scripts/main.sql"));
    QDir::setCurrent(oldCurrent);
    ASSERT_EQ(result.findings.size(), 1u);
    // The name is the upper-cased one, because that is what the reader searches for. This side can
    // be compared whole as it contains no folder; isql's side names the full path, so only its end
    // is checked.
    EXPECT_EQ(result.findings[0].ours, "finds no file \"SUB.SQL\"");
    EXPECT_NE(result.findings[0].isql.find("/scripts/sub.sql\""), std::string::npos) << result.findings[0].isql;
}

// An EXIT or QUIT in an INPUT file ends isql's reading there; the reader
// comes back and runs what follows the INPUT, which is a difference at the
// INPUT (the QUIT is one of its own).  With nothing after it, an EXIT is
// none.
TEST(Check, AnInputFileThatEndsTheScriptIsADifferenceWhereTheIncluderGoesOn) {
    // One pair of files. `part` is what INPUT brings in, and `main` has the INPUT and whatever
    // follows it.
    struct Case {
        const char* part;
        const char* main;
        std::vector<std::pair<std::string, std::uint32_t>> findings;  // the file's end, the line
    };
    const Case cases[] = {
        {"INSERT INTO T VALUES (2);\nEXIT;\n",
         "INSERT INTO T VALUES (1);\nINPUT part.sql;\nINSERT INTO T VALUES (3);\n",
         {{"main.sql", 2}}},
        {"INSERT INTO T VALUES (2);\nQUIT;\n",
         "INPUT part.sql;\nINSERT INTO T VALUES (3);\nINSERT INTO T VALUES (4);\n",
         {{"/part.sql", 2}, {"main.sql", 1}}},
        {"INSERT INTO T VALUES (2);\nEXIT;\n", "INSERT INTO T VALUES (1);\nINPUT part.sql;\n", {}},
    };
    for (const Case& c : cases) {
        // A new folder in each round, so that no round sees the files of the one before.
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::writeFile(dir.filePath("main.sql"), c.main));
        ASSERT_TRUE(testsupport::writeFile(dir.filePath("part.sql"), c.part));
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const CheckResult result = CheckScriptFile(QStringLiteral("main.sql"));
        QDir::setCurrent(oldCurrent);
        std::string all;
        for (const CheckFinding& f : result.findings) all += FindingText(f).toStdString() + "\n";
        ASSERT_EQ(result.findings.size(), c.findings.size()) << c.main << all;
        for (std::size_t k = 0; k < c.findings.size(); ++k) {
            EXPECT_TRUE(result.findings[k].file.ends_with(c.findings[k].first)) << all;
            EXPECT_EQ(result.findings[k].line, c.findings[k].second) << all;
        }
        // The third case ends here; back() on an empty vector would be undefined behaviour.
        if (c.findings.empty()) continue;
        // The finding at the INPUT comes after those from within the included file, so it is the
        // last one in both remaining cases.
        const std::string& included = result.findings.back().ours;
        // The wording follows the number of statements after the INPUT, which is picked here from
        // the number of findings: the case with one finding has one statement, the case with two
        // has two. A new case that breaks this pairing needs its own expected text.
        EXPECT_NE(
            included.find(c.findings.size() == 1 ? "runs the statement after it" : "runs the 2 statements after it"),
            std::string::npos)
            << all;
        EXPECT_NE(result.findings.back().isql.find("ends the script in that file"), std::string::npos) << all;
    }
}

// The reader reads an INPUT file without its blank lines, also those inside
// a literal: a difference.
TEST(Check, ABlankLineThatAnInputFileLosesFromALiteralIsADifference) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("main.sql"), "INPUT part.sql;\n"));
    // LF line ends throughout, so that the lost blank line is the only thing in which the stored
    // literals can differ.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("part.sql"), "INSERT INTO T VALUES ('a\n\nb');\n"));
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const CheckResult result = CheckScriptFile(dir.filePath("main.sql"));
    QDir::setCurrent(oldCurrent);
    ASSERT_EQ(result.findings.size(), 1u);
    const CheckFinding& f = result.findings[0];
    // Text in a literal is data that ends up in a table, so this is a full difference, while a
    // blank line lost from a procedure's source is only a note.
    EXPECT_FALSE(f.note);
    // 'a\n\nb' has become 'a\nb'. In a script read directly the blank line stays, as
    // blank_line_inside_literal_kept shows; it is lost only on the way through INPUT.
    EXPECT_EQ(f.ours, "stores the literal \"'a\\nb'\" with no blank lines, lines ending in LF") << f.ours;
    EXPECT_EQ(f.isql, "with 1 blank line, lines ending in LF") << f.isql;
    EXPECT_TRUE(result.differs());
}

// The project's demo scripts, as the demo installs them (code page 932, CR
// LF), and Firebird's sample employee.sql with LF line ends: no difference.
// The sample's procedures keep blank lines, which the reader drops from
// their stored source: notes.  As a Windows script (CR LF) the sample's
// literals of several lines differ too: the reader keeps their CR LF, isql
// stores LF.
TEST(Check, DemoScriptsAndFirebirdsSampleReadAlike) {
    QTemporaryDir dir;
    // Copies a source file into the temporary folder with the line ends asked for, whatever ends
    // the working copy has, and optionally turns its UTF-8 into code page 932. Returns the path of
    // the copy.
    auto asScript = [&](const QString& source, bool toCp932, const QByteArray& lineEnd = "\r\n") {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << source.toStdString();
        QByteArray bytes;
        // Splitting the bytes before decoding is sound because no multi-byte UTF-8 character
        // contains the byte of "\n". A source that ends in a line end yields an empty last piece,
        // so the copy gains one empty line: "a\nb\n" becomes "a\r\nb\r\n\r\n".
        for (QByteArray line : in.readAll().split('\n')) {
            // Drops the CR of a source that already has CR LF ends, which would otherwise be
            // doubled by the line end appended next.
            if (line.endsWith('\r')) line.chop(1);
            bytes += (toCp932 ? QByteArray::fromStdString(platform::toCp932(QString::fromUtf8(line))) : line) + lineEnd;
        }
        // The prefix keeps the LF copy of employee.sql apart from the CR LF copy made later in the
        // same folder.
        const QString path =
            dir.filePath(QString::fromLatin1(lineEnd == "\n" ? "lf-" : "") + QFileInfo(source).fileName());
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    };
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    const QString root = QStringLiteral(CORVEL_SOURCE_DIR);
    QStringList scripts;
    for (const QString& name :
         {QStringLiteral("demo/schema.sql"), QStringLiteral("demo/data.sql"), QStringLiteral("demo/update/ML00000.sql"),
          QStringLiteral("demo/update/ML00865.sql"), QStringLiteral("demo/update/ML00866.sql")})
        scripts << asScript(root + QLatin1Char('/') + name, true);
    for (const QString& script : scripts) {
        const CheckResult result = CheckScriptFile(script);
        // Stricter than asking differs(): the demo scripts may not give even a note.
        EXPECT_TRUE(result.findings.empty())
            << script.toStdString() << ": "
            << (result.findings.empty() ? "" : FindingText(result.findings[0]).toStdString());
    }
    const QString sampleSource = root + QStringLiteral("/tests/data/employee.sql");
    const CheckResult sample = CheckScriptFile(asScript(sampleSource, false, "\n"));
    EXPECT_FALSE(sample.differs()) << FindingText(sample.findings[0]).toStdString();
    // Belongs to the content of employee.sql: the count changes when a procedure with blank lines
    // is added to or taken from the sample.
    EXPECT_EQ(sample.findings.size(), 8u) << "notes for the procedures with blank lines";

    // The same sample, now with the default CR LF ends, so that whatever is new against the run
    // above comes from the line ends.
    const CheckResult windows = CheckScriptFile(asScript(sampleSource, false));
    int literals = 0;
    for (const CheckFinding& f : windows.findings) {
        // Notes about procedure sources are expected here too and are not counted; what remains
        // must all concern literals.
        if (f.note) continue;
        ++literals;
        EXPECT_NE(f.ours.find("stores the literal"), std::string::npos) << FindingText(f).toStdString();
    }
    // Like the count of notes, this number is tied to the sample's text: one for each literal
    // spanning several lines.
    EXPECT_EQ(literals, 32) << "the job requirements and the other texts of several lines";
}

}  // namespace
