// The runner beside interactive SQL: each script runs through isql-fb on one
// database and through corvel_ansa_script on its twin, and the two end
// states must be the same: the metadata as "isql-fb -x" extracts it, the
// rows of every table and the value of every generator.  Scripts in the
// forms that the runner's reader takes as isql does run both with it (CR LF
// line ends and code page 932 data, as vendor scripts are written) and
// with --syntax isql; scripts that only isql's syntax reads so run with
// --syntax isql.

#include "core/settings/connection.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What one finished program left behind. The two outputs stay raw bytes, because table data may be
// in a code page that decoding to text here would damage.
struct Ran {
    // -1 also stands for a program that a signal ended, so a crash cannot pass for exit code 0 in
    // the checks below.
    int exitCode = -1;
    QByteArray out, err;
};

Ran run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const settings::Login login = settings::databaseLogin();
    env.insert(QStringLiteral("ISC_USER"), QString::fromStdString(login.user));
    env.insert(QStringLiteral("ISC_PASSWORD"), QString::fromStdString(login.password));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

Ran isql(const QStringList& args, const QByteArray& input = {}) { return run(QStringLiteral("isql-fb"), args, input); }

// The metadata, without the line that names the database file.
QByteArray metadata(const std::string& db) {
    const Ran r = isql({QStringLiteral("-x"), QString::fromStdString(db)});
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one. The callers go on with whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArray out;
    // The twins have different file names, so a line that carries the name would differ even when
    // all metadata is equal. Everything else is kept in the order isql printed it.
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.contains(QByteArray::fromStdString(db))) out += line + '\n';
    return out;
}

// Every table's rows (as a sorted list of records: the physical order may
// differ), every generator's value and the stored source of every
// procedure, trigger, view and function byte for byte (the extracted
// metadata shows no CR); blob ids, which differ, left out.
QByteArray contents(const std::string& db) {
    QByteArray script =
        "SET LIST ON;\nSET BLOB ALL;\n"
        "SELECT 'SOURCES' AS TABLE_NAME FROM RDB$DATABASE;\n"
        "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0;\n"
        "SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0;\n"
        "SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$VIEW_SOURCE IS NOT NULL;\n"
        "SELECT RDB$FUNCTION_NAME, RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE RDB$SYSTEM_FLAG = 0;\n";
    for (const std::string& t : testsupport::column(db,
                                                    "select trim(rdb$relation_name) from rdb$relations "
                                                    "where rdb$system_flag = 0 and rdb$view_blr is null order by 1"))
        script += "SELECT '" + QByteArray::fromStdString(t) + "' AS TABLE_NAME FROM RDB$DATABASE;\nSELECT * FROM \"" +
                  QByteArray::fromStdString(t) + "\";\n";
    for (const std::string& g : testsupport::column(db,
                                                    "select trim(rdb$generator_name) from rdb$generators "
                                                    "where rdb$system_flag = 0 order by 1"))
        script += "SELECT '" + QByteArray::fromStdString(g) + "' AS GENERATOR, GEN_ID(\"" +
                  QByteArray::fromStdString(g) + "\", 0) AS VAL FROM RDB$DATABASE;\n";
    const Ran r =
        isql({QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("NONE"), QString::fromStdString(db)}, script);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Records are separated by blank lines; within one table their order is
    // the server's, so each table's records are sorted.
    static const QRegularExpression blobId(QStringLiteral("\\b[0-9a-f]+:[0-9a-f]+\\b"));
    QList<QByteArray> records;
    QByteArray out, current;
    auto flush = [&] {
        std::sort(records.begin(), records.end());
        for (const QByteArray& rec : records) out += rec + "--\n";
        records.clear();
    };
    for (const QByteArray& raw : r.out.split('\n')) {
        const QByteArray line = QString::fromLatin1(raw).replace(blobId, QStringLiteral("<blob>")).toLatin1();
        if (!line.trimmed().isEmpty()) {
            current += line + '\n';
            continue;
        }
        if (current.isEmpty()) continue;
        if (current.startsWith("TABLE_NAME") || current.startsWith("GENERATOR")) {
            flush();
            out += current;
        } else {
            records.push_back(current);
        }
        current.clear();
    }
    if (!current.isEmpty()) records.push_back(current);
    flush();
    return out;
}

struct Script {
    const char* name;
    const char* text;    // lines end in "\n"
    bool fails = false;  // isql stops on a failure, and so must the runner
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Script.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// What the runner may store otherwise than isql: nothing, or (its reader on
// a CR LF file, which its check names) CR LF where isql stores LF.
enum class Stores { AsIsql, CrLfForLf };

// The text with each CR LF made LF.
QByteArray lfOnly(QByteArray text) { return text.replace("\r\n", "\n"); }

const QStringList kIsqlSyntax{QStringLiteral("--syntax"), QStringLiteral("isql")};

// A query whose one column is a text of 65,533 bytes (a CHAR literal).
const std::string kLongResultScript = "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nSELECT '" +
                                      std::string(65533, 'x') +
                                      "' AS R FROM RDB$DATABASE;\nINSERT INTO T VALUES (2);\n";

class IsqlDifferential : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    bool autoddl = true;  // the runner is given --autoddl

    // Runs `text` (with `lineEnd` after each line) through isql on one new
    // database and through the runner with `runnerArgs` on another, and
    // compares the two.
    void compare(const Script& script, const QByteArray& lineEnd, const QStringList& runnerArgs,
                 Stores stores = Stores::AsIsql) {
        SCOPED_TRACE((lineEnd == "\r\n" ? "CR LF, " : "LF, ") +
                     (runnerArgs.isEmpty() ? QStringLiteral("reader") : runnerArgs.join(' ')).toStdString());
        QByteArray text(script.text);
        text.replace("\n", lineEnd);
        const QString file = QString::fromStdString(folder.file(lineEnd == "\r\n" ? "crlf.sql" : "lf.sql"));
        ASSERT_TRUE(testsupport::writeFile(file, text));
        compareFile(file, lineEnd == "\r\n" ? "crlf" : "lf", runnerArgs, script.fails, stores);
    }

    // Runs the script `file` through isql and the runner, each on a new
    // database of its own, and compares the two.
    void compareFile(const QString& file, const std::string& tag, const QStringList& runnerArgs, bool fails = false,
                     Stores stores = Stores::AsIsql) {
        const std::string byIsql = folder.file("isql-" + tag + ".fdb"),
                          byRunner = folder.file("runner-" + tag + ".fdb");
        fbtest::createDatabase(byIsql);
        fbtest::createDatabase(byRunner);
        fbtest::DropGuard dropIsql(byIsql), dropRunner(byRunner);

        const Ran i = isql(
            {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), file, QString::fromStdString(byIsql)});
        const int exitCode = fails ? 1 : 0;
        ASSERT_EQ(i.exitCode, exitCode) << "isql: " << i.out.toStdString() << i.err.toStdString();
        QStringList args =
            runnerArgs + QStringList{QStringLiteral("--quiet"), QStringLiteral("--autoddl"),
                                     QStringLiteral("--database"), QString::fromStdString(byRunner), file};
        if (!autoddl) args.removeAll(QStringLiteral("--autoddl"));
        const Ran r = run(QStringLiteral(CORVEL_SCRIPT_RUNNER), args);
        ASSERT_EQ(r.exitCode, exitCode) << "runner: " << r.err.toStdString();
        // The same failure: the last line of isql's message ("-<text>"),
        // before the place it names.
        if (fails) {
            QList<QByteArray> said = i.err.trimmed().split('\n');
            if (said.size() > 1 && said.last().startsWith("After line")) said.removeLast();
            QByteArray reason = said.last().trimmed();
            if (reason.startsWith('-')) reason.remove(0, 1);
            EXPECT_TRUE(r.err.contains(reason)) << "isql: " << i.err.toStdString() << "runner: " << r.err.toStdString();
        }

        const QByteArray expectedMetadata = metadata(byIsql), expectedContents = contents(byIsql);
        ASSERT_TRUE(expectedMetadata.contains("CREATE ") && expectedContents.contains("TABLE_NAME"))
            << "nothing to compare: " << expectedMetadata.toStdString() << expectedContents.toStdString();
        EXPECT_EQ(metadata(byRunner).toStdString(), expectedMetadata.toStdString());
        const QByteArray ran = contents(byRunner);
        EXPECT_EQ((stores == Stores::CrLfForLf ? lfOnly(ran) : ran).toStdString(), expectedContents.toStdString());
    }
};

// isql finds an INPUT file beside the file that names it, wherever it was
// started; so does --syntax isql.
TEST_F(IsqlDifferential, InputFilesAreFoundBesideTheFileThatNamesThem) {
    const QString dir = QString::fromStdString(folder.file("scripts"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/more")));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/main.sql"),
                                       "CREATE TABLE T (A INTEGER);\nINPUT more/sub.sql;\n"));
    ASSERT_TRUE(
        testsupport::writeFile(dir + QStringLiteral("/more/sub.sql"), "INSERT INTO T VALUES (1);\nINPUT last.sql;\n"));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/more/last.sql"), "INSERT INTO T VALUES (2);\n"));
    compareFile(dir + QStringLiteral("/main.sql"), "input", kIsqlSyntax);
}

// SET PLANONLY holds into an INPUT file and back out of it.
TEST_F(IsqlDifferential, SetPlanOnlyHoldsAcrossInputFiles) {
    const QString dir = QString::fromStdString(folder.file("planonly"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/main.sql"),
                                       "CREATE TABLE T (A INTEGER);\nCOMMIT;\nSET PLANONLY ON;\nINPUT off.sql;\n"
                                       "INSERT INTO T VALUES (2);\nINPUT on.sql;\nINSERT INTO T VALUES (4);\n"));
    ASSERT_TRUE(
        testsupport::writeFile(dir + QStringLiteral("/off.sql"), "INSERT INTO T VALUES (1);\nSET PLANONLY OFF;\n"));
    ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/on.sql"), "INSERT INTO T VALUES (3);\nSET PLANONLY;\n"));
    compareFile(dir + QStringLiteral("/main.sql"), "planonly", kIsqlSyntax);
}

// isql's AUTODDL is on unless the script turns it off: DDL and its use,
// and a ROLLBACK after them, end as under isql without --autoddl too.
TEST_F(IsqlDifferential, AutomaticDdlIsOnByDefaultWithIsqlSyntax) {
    autoddl = false;
    compare({"ddl_then_its_use", R"(CREATE TABLE T (A INTEGER);
INSERT INTO T VALUES (1);
SET TERM ^;
CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES (2); END^
SET TERM ;^
EXECUTE PROCEDURE P;
CREATE TABLE U (A INTEGER);
ROLLBACK;
)"},
            "\n", kIsqlSyntax);
}

// An EXIT or QUIT in an INPUT file ends the whole script: nothing after the
// INPUT runs; QUIT rolls back, EXIT commits.
TEST_F(IsqlDifferential, AnExitOrQuitInAnInputFileEndsTheScript) {
    for (const char* ending : {"EXIT", "QUIT"}) {
        SCOPED_TRACE(ending);
        const QString dir = QString::fromStdString(folder.file(std::string("ends-") + ending));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(testsupport::writeFile(dir + QStringLiteral("/main.sql"),
                                           "CREATE TABLE T (A INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n"
                                           "INPUT sub.sql;\nINSERT INTO T VALUES (3);\n"));
        ASSERT_TRUE(testsupport::writeFile(
            dir + QStringLiteral("/sub.sql"),
            QByteArray("INSERT INTO T VALUES (2);\n") + ending + ";\nINSERT INTO T VALUES (4);\n"));
        compareFile(dir + QStringLiteral("/main.sql"), std::string("ends-") + ending, kIsqlSyntax);
    }
}

// Scripts that both syntaxes read as isql does, with either line end: the
// runner's own reader (on the vendors' CR LF files it keeps their CR LF in
// literals and stored sources, where isql stores LF) and --syntax isql.
class BothSyntaxes : public IsqlDifferential, public ::testing::WithParamInterface<Script> {};

TEST_P(BothSyntaxes, EndAsIsqlEnds) {
    compare(GetParam(), "\r\n", {}, Stores::CrLfForLf);
    compare(GetParam(), "\n", {});
    compare(GetParam(), "\r\n", kIsqlSyntax);
    compare(GetParam(), "\n", kIsqlSyntax);
}

// Scripts that the runner's reader takes otherwise (its check reports
// each); --syntax isql runs them as isql does, with either line end.
class IsqlSyntax : public IsqlDifferential, public ::testing::WithParamInterface<Script> {};

TEST_P(IsqlSyntax, EndsAsIsqlEnds) {
    compare(GetParam(), "\r\n", kIsqlSyntax);
    compare(GetParam(), "\n", kIsqlSyntax);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, IsqlSyntax,
    ::testing::Values(
        Script{"comment_after_terminator", R"(CREATE TABLE T (A INTEGER); -- the table
INSERT INTO T VALUES (1); /* one */ INSERT INTO T VALUES (2);
INSERT INTO T VALUES (3); -- three
)"},
        Script{"comment_line_before_set_term", R"(CREATE TABLE T (N INTEGER);
-- procedures
SET  TERM  ^  ;
CREATE PROCEDURE P AS
BEGIN
  INSERT INTO T VALUES (1);

  INSERT INTO T VALUES (2);
END^ SET TERM ;^
EXECUTE PROCEDURE P;
)"},
        Script{"block_comment_before_statement", R"(CREATE TABLE T (A INTEGER);
/* 2026 */ INSERT INTO T VALUES (1);
/* a
   b */ INSERT INTO T VALUES (2);
)"},
        Script{"terminators_inside_literals_and_comments", R"(CREATE TABLE T (A VARCHAR(20), B INTEGER);
INSERT INTO T VALUES ('a;
b', 1 /* c;
d */);
INSERT INTO T VALUES ('x

y', 2); INSERT INTO T VALUES (';', 3);
)"},
        Script{"exit_ends_the_script", R"(CREATE TABLE T (A INTEGER);
INSERT INTO T VALUES (1);
EXIT;
INSERT INTO T VALUES (2);
)"},
        Script{"quit_rolls_back_and_ends_the_script", R"(CREATE TABLE T (A INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
QUIT;
INSERT INTO T VALUES (2);
)"},
        // Interactive SQL 3's commands: shortened SET options, terminators it
        // takes, q'...' literals; what it refuses or fails on stops the script.
        Script{"set_stat_is_set_stats",
               "CREATE TABLE T (A INTEGER);\nCOMMIT;\nSET STAT ON;\nINSERT INTO T VALUES (1);\n"},
        Script{"set_term_to_the_terminator", R"(CREATE TABLE T (A INTEGER);
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS BEGIN INSERT INTO T VALUES (1); END^
SET TERM ^;
INSERT INTO T VALUES (2);
)"},
        Script{"set_terminator_forms", R"(CREATE TABLE T (A INTEGER);
SET TERMINATOR ^;
INSERT INTO T VALUES (1)^
SET TERMI !!^
INSERT INTO T VALUES (2)!!
SET TERM ; !!
SET TERM ;; ;
INSERT INTO T VALUES (3);
)"},
        Script{"q_literals", R"(CREATE TABLE T (A VARCHAR(10));
INSERT INTO T VALUES (q'!it's!');
INSERT INTO T VALUES (q'{a;b'c}');
INSERT INTO T VALUES (Q'[it's]');
INSERT INTO T VALUES ('x');
)"},
        Script{"set_time_zone_is_a_command_error",
               "CREATE TABLE T (A INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\n"
               "SET TIME ZONE '+05:00';\nINSERT INTO T VALUES (2);\n",
               true},
        Script{"set_autoterm_is_a_command_error",
               "CREATE TABLE T (A INTEGER);\nCOMMIT;\nSET AUTOTERM ON;\n"
               "INSERT INTO T VALUES (2);\n",
               true},
        Script{"show_of_a_missing_object_fails", R"(CREATE TABLE T (A INTEGER);
CREATE DOMAIN D AS INTEGER;
COMMIT;
SHOW TABLE T;
SHOW DOMAIN D;
show procedure nosuch;
INSERT INTO T VALUES (1);
)",
               true},
        // isql's transactions: DDL under AUTODDL in a transaction of its own,
        // the data statements before it left open; its default transaction
        // (SNAPSHOT); one open again at once after COMMIT and ROLLBACK.
        Script{"autoddl_leaves_the_data_statements_open", R"(CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY);
INSERT INTO T VALUES (1);
CREATE TABLE U (A INTEGER);
INSERT INTO T VALUES (2);
INSERT INTO T VALUES (2);
)",
               true},
        Script{"rollback_after_autoddl", R"(CREATE TABLE T (A INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
CREATE TABLE U (A INTEGER);
INSERT INTO U VALUES (1);
ROLLBACK;
INSERT INTO T VALUES (2);
)"},
        Script{"autoddl_off_keeps_ddl_with_the_data", R"(CREATE TABLE T (A INTEGER);
COMMIT;
SET AUTODDL OFF;
INSERT INTO T VALUES (1);
CREATE TABLE U (A INTEGER);
ROLLBACK;
CREATE TABLE V (A INTEGER);
COMMIT;
)"},
        Script{"autoddl_off_a_domain_then_a_parameter_of_it", R"(SET AUTODDL OFF;
CREATE DOMAIN DM_TEST INT;
SET TERM ^;
CREATE PROCEDURE P (X DM_TEST) AS BEGIN END^
SET TERM ;^
CREATE TABLE T (A DM_TEST);
COMMIT;
INSERT INTO T VALUES (1);
)"},
        Script{"default_transaction_is_snapshot", R"(CREATE TABLE T (N VARCHAR(12), A INTEGER);
COMMIT;
INSERT INTO T SELECT 'default', MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;
SET TERM ^;
EXECUTE BLOCK AS BEGIN IN AUTONOMOUS TRANSACTION DO INSERT INTO T VALUES ('autonomous', -1); END^
SET TERM ;^
INSERT INTO T SELECT 'seen', COUNT(*) FROM T WHERE A = -1;
)"},
        // SET TRANSACTION rolls back the open work and starts a transaction of
        // its parameters; after COMMIT the default comes back.
        Script{"set_transaction_with_its_options", R"(CREATE TABLE T (N VARCHAR(12), A INTEGER, W INTEGER, L INTEGER);
COMMIT;
INSERT INTO T VALUES ('rolled back', 0, 0, 0);
SET TRANSACTION READ COMMITTED RECORD_VERSION NO WAIT;
INSERT INTO T SELECT 'rc nowait', MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, 0 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;
COMMIT;
SET TRANSACTION READ WRITE WAIT ISOLATION LEVEL READ COMMITTED NO RECORD_VERSION LOCK TIMEOUT 7;
INSERT INTO T SELECT 'rc timeout', MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, 0 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;
COMMIT;
SET TRANSACTION SNAPSHOT TABLE STABILITY;
INSERT INTO T SELECT 'stability', MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, 0 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;
COMMIT;
INSERT INTO T SELECT 'default', MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, 0 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;
)"},
        Script{"rollback_with_no_work_fires_the_transaction_trigger", R"(CREATE SEQUENCE G;
COMMIT;
SET TERM ^;
CREATE TRIGGER TRG_RB ON TRANSACTION ROLLBACK AS BEGIN RDB$SET_CONTEXT('USER_SESSION', 'x', GEN_ID(G, 1)); END^
SET TERM ;^
COMMIT;
ROLLBACK;
ROLLBACK;
COMMIT;
CREATE TABLE T (A INTEGER);
)"},
        // SET PLANONLY: statements prepared, none executed (COMMIT and DDL
        // neither); SET PLANONLY alone switches it, SET PLAN OFF ends it.
        Script{"set_planonly", R"(CREATE TABLE T (A INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
SET PLANONLY;
INSERT INTO T VALUES (2);
SELECT * FROM T;
CREATE TABLE U (A INTEGER);
COMMIT;
UPDATE T SET A = 5;
SET PLANONLY OFF;
ROLLBACK;
INSERT INTO T VALUES (3);
SET PLANONLY ON;
SET PLAN OFF;
INSERT INTO T VALUES (4);
SET PLANONLY ON;
SET PLANONLY;
INSERT INTO T VALUES (5);
)"},
        Script{"commands_with_blanks_and_comments", R"(CREATE TABLE T (A INTEGER);
SET   AUTODDL   ON;
-- a comment
SET  LIST  ON;   SET COUNT ON;
/* c */ SET  SQL  DIALECT  3;
CREATE TABLE U (A INTEGER);
INSERT INTO U VALUES (1);
)"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Scripts, BothSyntaxes,
    ::testing::Values(
        // Line ends inside a literal and a stored source: isql stores LF, also
        // from a CR LF file.
        Script{"line_ends_inside_statements", R"(CREATE TABLE T (N INTEGER, A VARCHAR(40));
INSERT INTO T VALUES (1, 'a
b');
SET TERM ^;
CREATE PROCEDURE P AS
BEGIN
  EXIT;
END^
SET TERM ;^
COMMIT;
CREATE VIEW V AS
  SELECT N
  FROM T;
)"},
        // A blank line inside a literal is part of its data, also in a stored
        // source; a quote in a comment opens no literal.
        Script{"blank_lines_inside_literals", R"(CREATE TABLE T (N INTEGER, A VARCHAR(40));
-- it's the data
INSERT INTO T VALUES (1, 'a

b');
INSERT INTO T VALUES (2, -- don't

  'c');
SET TERM ^;
CREATE PROCEDURE P RETURNS (S VARCHAR(10)) AS
BEGIN
  S = 'x

  y';
  SUSPEND;
END^
SET TERM ;^
INSERT INTO T SELECT 3, S FROM P;
)"},
        // "?" markers: refused, with the work before them rolled back.
        Script{"markers_in_data_statements", R"(CREATE TABLE T (A INTEGER, B VARCHAR(10));
COMMIT;
INSERT INTO T VALUES (1, 'one');
INSERT INTO T VALUES (?, ?);
UPDATE T SET B = ? WHERE A = 1;
)",
               true},
        Script{"marker_in_a_query", R"(CREATE TABLE T (A INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
SELECT * FROM T WHERE A = ?;
INSERT INTO T VALUES (2);
)",
               true},
        Script{"marker_in_execute_block", R"(CREATE TABLE T (A INTEGER);
COMMIT;
SET TERM ^;
EXECUTE BLOCK (P INTEGER = ?) AS BEGIN INSERT INTO T VALUES (:P); END^
SET TERM ;^
INSERT INTO T VALUES (2);
)",
               true},
        // Result columns longer than 32,767 bytes are fetched whole.
        Script{"long_result_column", R"(CREATE TABLE T (A VARCHAR(20000), B VARCHAR(20000));
INSERT INTO T VALUES (LPAD('', 20000, 'x'), LPAD('', 20000, 'y'));
SELECT A || B FROM T;
INSERT INTO T VALUES ('after', 'select');
)"},
        Script{"result_column_of_65533_bytes", kLongResultScript.c_str()},
        // UTF-8 bytes read as code page 932: a lead byte before the closing
        // quote ends no pair (C3 95, "Õ"); valid pairs stay untouched (E3 81 82
        // E3 81 84, "あい", is (E3 81)(82 E3)(81 84)).
        Script{"lead_byte_before_a_quote",
               "CREATE TABLE T (ID INTEGER, S VARCHAR(20) CHARACTER SET NONE);\nCOMMIT;\n"
               "INSERT INTO T VALUES (1, '\xC3\x95');\nINSERT INTO T VALUES (2, 'x');\n"
               "INSERT INTO T VALUES (3, '\x81');\n"},
        Script{"utf8_in_code_page_932_pairs",
               "CREATE TABLE T (ID INTEGER, S VARCHAR(20) CHARACTER SET NONE);\nCOMMIT;\n"
               "INSERT INTO T VALUES (1, '\xE3\x81\x82\xE3\x81\x84');\n"
               "INSERT INTO T VALUES (2, 'x');\n"},
        Script{"tables_and_constraints", R"(CREATE TABLE DEPT (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(30) NOT NULL UNIQUE,
  BUDGET NUMERIC(12,2) DEFAULT 0 CHECK (BUDGET >= 0));
CREATE TABLE EMP (
  ID INTEGER NOT NULL,
  DEPT_ID INTEGER REFERENCES DEPT (ID) ON DELETE CASCADE,
  SALARY NUMERIC(10,2),
  CONSTRAINT PK_EMP PRIMARY KEY (ID));
INSERT INTO DEPT VALUES (1, 'Sales', 1000.50);
INSERT INTO DEPT (ID, NAME) VALUES (2, 'Payroll');
INSERT INTO EMP VALUES (10, 1, 300);
INSERT INTO EMP VALUES (11, 2, 400);
DELETE FROM DEPT WHERE ID = 1;
)"},
        Script{"domains", R"(CREATE DOMAIN D_CODE AS CHAR(4) NOT NULL CHECK (VALUE = UPPER(VALUE));
CREATE DOMAIN D_AMOUNT AS NUMERIC(15,2) DEFAULT 0;
CREATE DOMAIN D_FLAG AS SMALLINT DEFAULT 0 CHECK (VALUE IN (0, 1));
CREATE TABLE ITEM (CODE D_CODE PRIMARY KEY, AMOUNT D_AMOUNT, ACTIVE D_FLAG);
INSERT INTO ITEM (CODE) VALUES ('A001');
INSERT INTO ITEM VALUES ('B002', 12.5, 1);
ALTER DOMAIN D_AMOUNT SET DEFAULT 1;
)"},
        Script{"indexes", R"(CREATE TABLE T (A INTEGER, B VARCHAR(20), C DATE);
CREATE INDEX T_A ON T (A);
CREATE DESCENDING INDEX T_B ON T (B);
CREATE UNIQUE INDEX T_AC ON T (A, C);
CREATE INDEX T_UPPER ON T COMPUTED BY (UPPER(B));
ALTER INDEX T_A INACTIVE;
INSERT INTO T VALUES (1, 'x', '2024-01-31');
COMMIT;
ALTER INDEX T_A ACTIVE;
SET STATISTICS INDEX T_B;
)"},
        Script{"generator_and_trigger", R"(CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(10), CHANGED TIMESTAMP);
CREATE GENERATOR G_T;
SET GENERATOR G_T TO 10;
SET TERM ^ ;
CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_T, 1);
END^
SET TERM ; ^
INSERT INTO T (NAME) VALUES ('one');
INSERT INTO T (NAME) VALUES ('two');
INSERT INTO T (ID, NAME) VALUES (100, 'given');
)"},
        Script{"procedures", R"(CREATE TABLE T (N INTEGER);
SET TERM ^ ;
CREATE PROCEDURE SQUARES (UPTO INTEGER) RETURNS (N INTEGER, SQ INTEGER) AS
BEGIN
  N = 1;
  WHILE (N <= UPTO) DO
  BEGIN
    SQ = N * N;
    SUSPEND;
    N = N + 1;
  END
END^
CREATE PROCEDURE FILL (K INTEGER) AS
DECLARE VARIABLE I INTEGER;
BEGIN
  FOR SELECT SQ FROM SQUARES(:K) INTO :I DO
    INSERT INTO T VALUES (:I);
END^
SET TERM ; ^
EXECUTE PROCEDURE FILL(4);
INSERT INTO T SELECT SQ + 1000 FROM SQUARES(2);
)"},
        Script{"views", R"(CREATE TABLE A (ID INTEGER, NAME VARCHAR(10));
CREATE TABLE B (A_ID INTEGER, QTY INTEGER);
CREATE VIEW V_TOTAL (NAME, TOTAL) AS
  SELECT A.NAME, SUM(B.QTY)
  FROM A JOIN B ON B.A_ID = A.ID
  GROUP BY A.NAME;
INSERT INTO A VALUES (1, 'x');
INSERT INTO B VALUES (1, 5);
INSERT INTO B VALUES (1, 7);
CREATE TABLE SNAP (NAME VARCHAR(10), TOTAL BIGINT);
INSERT INTO SNAP SELECT * FROM V_TOTAL;
)"},
        Script{"alter_table", R"(CREATE TABLE T (A INTEGER, B VARCHAR(5), C INTEGER);
INSERT INTO T VALUES (1, 'abc', 3);
ALTER TABLE T ADD D VARCHAR(10) DEFAULT 'new';
ALTER TABLE T ALTER COLUMN B TYPE VARCHAR(20);
ALTER TABLE T ALTER COLUMN C TO CC;
ALTER TABLE T ALTER D POSITION 1;
ALTER TABLE T DROP A;
INSERT INTO T (B, CC) VALUES ('longer text', 4);
)"},
        Script{"updates_and_deletes", R"(CREATE TABLE T (ID INTEGER, V INTEGER);
COMMIT;
INSERT INTO T VALUES (1, 10);
INSERT INTO T VALUES (2, 20);
INSERT INTO T VALUES (3, 30);
UPDATE T SET V = V * 2 WHERE ID > 1;
DELETE FROM T WHERE V = 40;
UPDATE OR INSERT INTO T (ID, V) VALUES (3, 99) MATCHING (ID);
UPDATE OR INSERT INTO T (ID, V) VALUES (4, 44) MATCHING (ID);
MERGE INTO T USING (SELECT 1 AS ID FROM RDB$DATABASE) S ON T.ID = S.ID
  WHEN MATCHED THEN UPDATE SET V = -1;
COMMIT;
)"},
        Script{"quotes_in_data", R"(CREATE TABLE T (ID INTEGER, S VARCHAR(40));
INSERT INTO T VALUES (1, 'it''s');
INSERT INTO T VALUES (2, '-- not a comment');
INSERT INTO T VALUES (3, '/* not a comment */');
INSERT INTO T (S, ID) VALUES ('a;b',
  4);
INSERT INTO T VALUES (5, '"double"');
)"},
        Script{"code_page_932_data",
               "CREATE TABLE T (ID INTEGER, S VARCHAR(20));\n"
               "INSERT INTO T VALUES (1, '\x95\x5C\x8E\xA6');\n"
               "INSERT INTO T VALUES (2, '\x83\x5C\x83\x74\x83\x67');\n"
               "INSERT INTO T VALUES (3, '\x81\x40\x82\xA0');\n"
               "UPDATE T SET S = S || '\x95\x5C' WHERE ID = 3;\n"},
        Script{"comments_everywhere", R"(/* Update script
   for the payroll tables */
-- the table
CREATE TABLE T (ID INTEGER, /* the key */ NAME VARCHAR(10));
/* one line */
-- two
-- comment lines
INSERT INTO T VALUES (1, 'a');
INSERT INTO T /* inline */ VALUES (2, 'b');
-- end of script
)"},
        Script{"savepoints", R"(CREATE TABLE T (F INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
COMMIT;
SAVEPOINT C;
UPDATE T SET F = 4;
ROLLBACK TO SAVEPOINT C;
SAVEPOINT D;
INSERT INTO T VALUES (2);
RELEASE SAVEPOINT D;
COMMIT;
)"},
        Script{"recreate_after_delete", R"(CREATE TABLE TEST (X INTEGER);
COMMIT;
INSERT INTO TEST VALUES (1);
DELETE FROM TEST;
COMMIT;
RECREATE TABLE TEST (X INTEGER, Y INTEGER);
INSERT INTO TEST VALUES (1, 2);
)"},
        Script{"execute_block", R"(CREATE TABLE T (N INTEGER);
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 5) DO
  BEGIN
    INSERT INTO T VALUES (:I);
    I = I + 1;
  END
END^
SET TERM ; ^
)"},
        Script{"sequences", R"(CREATE SEQUENCE S1;
CREATE SEQUENCE S2 START WITH 100;
ALTER SEQUENCE S1 RESTART WITH 50;
CREATE TABLE T (N BIGINT);
INSERT INTO T VALUES (NEXT VALUE FOR S1);
INSERT INTO T VALUES (GEN_ID(S2, 5));
SET GENERATOR S2 TO 7;
)"},
        Script{"create_or_alter", R"(CREATE TABLE T (N INTEGER);
SET TERM ^ ;
CREATE OR ALTER PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS
BEGIN
  B = A;
  SUSPEND;
END^
CREATE OR ALTER PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS
BEGIN
  B = A * 2;
  SUSPEND;
END^
ALTER PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS
BEGIN
  B = A * 3;
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO T SELECT B FROM P(7);
)"},
        Script{"exceptions", R"(CREATE EXCEPTION E_NEGATIVE 'Negative values are not allowed';
CREATE TABLE T (N INTEGER);
SET TERM ^ ;
CREATE TRIGGER T_CHECK FOR T BEFORE INSERT OR UPDATE AS
BEGIN
  IF (NEW.N < 0) THEN EXCEPTION E_NEGATIVE;
END^
SET TERM ; ^
INSERT INTO T VALUES (5);
ALTER EXCEPTION E_NEGATIVE 'No negative values';
)"},
        Script{"comment_on", R"(CREATE TABLE T (A INTEGER, B VARCHAR(10));
COMMENT ON TABLE T IS 'The table';
COMMENT ON COLUMN T.A IS 'It''s the key';
CREATE DOMAIN D AS INTEGER;
COMMENT ON DOMAIN D IS 'A domain';
)"},
        Script{"computed_columns", R"(CREATE TABLE T (PRICE NUMERIC(10,2), QTY INTEGER,
  TOTAL COMPUTED BY (PRICE * QTY));
INSERT INTO T (PRICE, QTY) VALUES (2.5, 4);
CREATE TABLE SNAP (V NUMERIC(18,2));
INSERT INTO SNAP SELECT TOTAL FROM T;
)"},
        Script{"blobs", R"(CREATE TABLE T (ID INTEGER, MEMO BLOB SUB_TYPE TEXT, RAW BLOB);
INSERT INTO T VALUES (1, 'A memo text', NULL);
INSERT INTO T (ID, MEMO) VALUES (2, 'Line one
Line two');
UPDATE T SET MEMO = MEMO || ' (updated)' WHERE ID = 1;
)"},
        Script{"quoted_identifiers", R"(CREATE TABLE "Mixed Case" ("a b" INTEGER, "Sel" VARCHAR(5));
INSERT INTO "Mixed Case" VALUES (1, 'x');
CREATE TABLE lower_name (id integer);
insert into lower_name values (2);
)"},
        Script{"sql_dialect_first", R"(-- This is a generated file
set sql dialect 3;
create table t (d date, n numeric(15,2), q bigint);
insert into t values ('2020-02-29', 1.25, 9000000000);
)"},
        Script{"display_settings", R"(SET BAIL ON;
SET HEADING OFF;
SET WARNINGS OFF;
SET LIST ON;
SET COUNT ON;
SET ECHO OFF;
SET STATS OFF;
CREATE TABLE T (A INTEGER);
INSERT INTO T VALUES (1);
SET WIDTH A 5;
SET BLOB ALL;
SELECT * FROM T;
)"},
        Script{"grants_and_roles", R"(CREATE TABLE T (A INTEGER);
CREATE ROLE R_READER;
GRANT SELECT ON T TO R_READER;
GRANT SELECT, INSERT ON T TO PUBLIC;
GRANT R_READER TO PUBLIC;
REVOKE INSERT ON T FROM PUBLIC;
)"},
        Script{"insert_select_and_subqueries", R"(CREATE TABLE SRC (ID INTEGER, V INTEGER);
CREATE TABLE DST (ID INTEGER, V INTEGER);
INSERT INTO SRC VALUES (1, 10);
INSERT INTO SRC VALUES (2, 20);
INSERT INTO SRC VALUES (3, 30);
INSERT INTO DST SELECT ID, V + 1 FROM SRC WHERE V > 10;
DELETE FROM SRC WHERE ID IN (SELECT ID FROM DST);
UPDATE DST SET V = (SELECT MAX(V) FROM SRC) WHERE ID = 2;
)"},
        Script{"other_terminator", R"(CREATE TABLE T (N INTEGER);
SET TERM !! ;
CREATE PROCEDURE P AS
BEGIN
  INSERT INTO T VALUES (1);
  INSERT INTO T VALUES (2);
END!!
SET TERM ; !!
EXECUTE PROCEDURE P;
)"},
        Script{"blank_lines_between_clauses", R"(CREATE TABLE T (A INTEGER,

  B INTEGER);

INSERT INTO T

  VALUES (1, 2);
)"},
        Script{"autoddl_toggled", R"(SET AUTODDL OFF;
CREATE TABLE T (A INTEGER);
COMMIT;
INSERT INTO T VALUES (1);
SET AUTODDL ON;
CREATE TABLE U (B INTEGER);
INSERT INTO U VALUES (2);
)"},
        Script{"recreate_view_and_procedure", R"(CREATE TABLE T (A INTEGER);
INSERT INTO T VALUES (1);
CREATE VIEW V AS SELECT A FROM T;
RECREATE VIEW V AS SELECT A, A * 2 AS B FROM T;
SET TERM ^ ;
RECREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^
SET TERM ; ^
DROP VIEW V;
CREATE VIEW V (A) AS SELECT A FROM T WHERE A > 0;
)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
