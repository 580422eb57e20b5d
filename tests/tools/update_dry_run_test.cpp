// corvel_ansa_update --dry-run: a support engineer rehearses a customer's
// update on a copy; the customer's database, its folder and the service are
// left as they were, whether the scripts would run or not.

#include "DemoInstall.h"
#include "OnATerminal.h"
#include "UpdateProgram.h"
#include "core/config/conffile.h"
#include "testdata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::busyBlock;
using testsupport::DemoInstall;
using testsupport::UpdateProgram;
using testsupport::UpdateRun;
using testsupport::versionScript;

namespace {

const QString kList = QStringLiteral("SCRIPT\\BRELLIC\\ScriptList.txt");

class UpdateDryRun : public ::testing::Test {
protected:
    DemoInstall demo;
    UpdateProgram program{demo};
    QString folder = demo.programFolder() + "/SCRIPT/BRELLIC/";

    void SetUp() override {
        demo.createDatabase("TBL_VERSION", "ML00861", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        demo.writeText(kList, {"ML00860", "ML00861.sql", "ML00862.sql", "ML00863.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
        // isql would run the INSERT after the comment; the update run reads no statement there.
        demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql",
                         versionScript(862, {"/* vendor */ INSERT INTO T_APPLIED VALUES ('hidden');"}));
    }
    // Every file under the installation, with its size; the database by its content.
    QStringList installation() const {
        QStringList files;
        for (QDirIterator it(demo.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QFileInfo f(it.next());
            files << f.filePath() +
                         (f.isFile() && f.filePath() != demo.database() ? " " + QString::number(f.size()) : QString());
        }
        files.sort();
        return files;
    }
    std::vector<std::string> state() const {
        std::vector<std::string> rows = demo.query("select VERSION from TBL_VERSION");
        for (const std::string& name : demo.query("select NAME from T_APPLIED order by NAME")) rows.push_back(name);
        rows.push_back(demo.query("select MON$BACKUP_STATE from MON$DATABASE").at(0));  // 0: out of the backup lock
        // The server's process: a service stopped and started again is another.
        rows.push_back(
            demo.query("select MON$SERVER_PID from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                .at(0));
        return rows;
    }
};

struct DryRunCase {
    const char* name;
    QStringList failingScript;  // ML00863's middle lines; empty: it runs
    bool pathFileLayout;        // corvel_ansaPath.xml names another database, --database this one
    int exitCode;
};

class PendingScriptsOnTheCopy : public UpdateDryRun, public ::testing::WithParamInterface<DryRunCase> {};

}  // namespace

TEST_P(PendingScriptsOnTheCopy, LeavesTheDatabaseItsFolderAndTheServiceAsTheyWere) {
    const DryRunCase& c = GetParam();
    demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863, c.failingScript));
    QStringList args = {"--dry-run"};
    const QString pathFile = demo.programFolder() + "/corvel_ansaPath.xml";
    if (c.pathFileLayout) {
        config::writeDbName(pathFile, demo.root() + "/other/orvane.gdb");
        args << "--database" << demo.database() << "XML";
    }
    const QByteArray pathFileBefore = testsupport::readFile(pathFile);
    const QStringList filesBefore = installation();
    const std::vector<std::string> before = state();

    const UpdateRun r = program.run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString() << r.err.toStdString();

    // What would run, then the update's own entries for the run on the copy.
    EXPECT_TRUE(r.out.contains("corvel_ansa_update: dry run on a copy of 127.0.0.1:" + demo.database() +
                               "; the database itself is not changed\n"))
        << r.out.toStdString();
    // What would run, each with the script check's findings.
    EXPECT_TRUE(
        r.out.contains("corvel_ansa_update: the update would run 2 script(s); what the script check finds in "
                       "them:\n  " +
                       folder + "ML00862.sql\n    At line 2 in file " + folder +
                       "ML00862.sql: reads no statement there (isql: sends \"/* vendor */ INSERT INTO "
                       "T_APPLIED VALUES ('hidden')\" to the server)\n  " +
                       folder + "ML00863.sql (read as isql reads it)\n"))
        << r.out.toStdString();
    const QStringList entries = r.entries();
    EXPECT_EQ(entries.value(0), "▼スクリプト実行を開始します。");
    EXPECT_TRUE(entries.contains("[ " + folder + "ML00862.sql ]を実行。"));
    EXPECT_TRUE(entries.contains("[ " + folder + "ML00863.sql ]を実行。"));
    EXPECT_FALSE(entries.contains("[ " + folder + "ML00861.sql ]を実行。")) << "applied already";
    if (c.exitCode == 0) {
        EXPECT_EQ(entries.last(), "▲更新が正常に終了しました。");
        EXPECT_TRUE(r.out.endsWith("corvel_ansa_update: dry run: every pending script would run\n"));
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    } else {
        const QString script = folder + "ML00863.sql";
        // Why (the engine's detail) and where, in the log; nothing put back:
        // there is no backup.
        const qsizetype failed = entries.indexOf("▲スクリプト実行に失敗しました。 - " + script);
        ASSERT_GE(failed, 0) << r.out.toStdString();
        EXPECT_TRUE(entries.mid(failed).contains("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)"))
            << r.out.toStdString();
        EXPECT_EQ(entries.last(), "At line 2 in file " + script) << "nothing put back: there is no backup";
        EXPECT_TRUE(
            r.out.endsWith("corvel_ansa_update: dry run: the update would fail:\nAt line 2 in file " + script + "\n"))
            << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("Statement: INSERT INTO NO_SUCH_TABLE VALUES (1)")) << r.err.toStdString();
    }

    // No service was stopped: the database answered all along, and answers
    // as it did; no backup, journal, configuration or log file; no copy left.
    EXPECT_FALSE(r.out.contains("ＤＢサービス"));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(installation(), filesBefore);
    EXPECT_EQ(testsupport::readFile(pathFile), pathFileBefore);
    EXPECT_FALSE(QFile::exists(program.work() + "/corvel_ansa.Log"));
    EXPECT_FALSE(QFile::exists(program.work() + "/DEBUG.SQL")) << "the echo file is the dry run's own";
    EXPECT_TRUE(r.out.contains(QRegularExpression("corvel_ansa_update: the echo file DEBUG.SQL is written to " +
                                                  QRegularExpression::escape(program.copies()) +
                                                  "/corvel-dry-run-\\w{6}/DEBUG.SQL and removed with the copy\n")))
        << r.out.toStdString();
    EXPECT_TRUE(QDir(program.copies()).isEmpty())
        << QDir(program.copies()).entryList(QDir::Files).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DryRun, PendingScriptsOnTheCopy,
                         ::testing::Values(DryRunCase{"every_script_would_run", {}, false, 0},
                                           DryRunCase{
                                               "one_would_fail", {"INSERT INTO NO_SUCH_TABLE VALUES (1);"}, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the update would refuse, the dry run refuses too (exit status 2),
// and leaves nothing behind.
struct DryRunRefusalCase {
    const char* name;
    void (*prepare)(DemoInstall& demo, QStringList& args);
    const char* says;
};

class DryRunRefusal : public UpdateDryRun, public ::testing::WithParamInterface<DryRunRefusalCase> {};

TEST_P(DryRunRefusal, ExitsWithTwo) {
    QStringList args = {"--dry-run"};
    GetParam().prepare(demo, args);
    const QStringList filesBefore = installation();
    const UpdateRun r = program.run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(GetParam().says)))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(installation(), filesBefore);
    EXPECT_TRUE(QDir(program.copies()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(DryRun, DryRunRefusal,
                         ::testing::Values(DryRunRefusalCase{"no_update_list",
                                                             [](DemoInstall& demo, QStringList&) {
                                                                 ASSERT_TRUE(QFile::remove(demo.programFolder() +
                                                                                           "/差分Orvaneシリーズ.txt"));
                                                             },
                                                             "差分Orvaneシリーズ.txt ]が存在しません。"},
                                           DryRunRefusalCase{"no_such_database",
                                                             [](DemoInstall& demo, QStringList& args) {
                                                                 args << "--database" << demo.root() + "/none.gdb";
                                                             },
                                                             "none.gdb ]が存在しません。"}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a terminal: entries in the log window's colours, and the script
// runner's progress line while the scripts run.
TEST_F(UpdateDryRun, OnATerminalInColourWithAProgressLine) {
    demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863, {"INSERT INTO NO_SUCH_TABLE VALUES (1);"}));
    const QByteArray tmpdir = program.copies().toLocal8Bit(), work = program.work().toLocal8Bit();
    const testsupport::TerminalRun onTerminal =
        testsupport::runOnTerminal(CORVEL_UPDATE_RUNNER, {"--dry-run", "--program-folder", demo.programFolder()}, [&] {
            ::setenv("TMPDIR", tmpdir.constData(), 1);
            if (::chdir(work.constData()) != 0) ::_exit(126);
        });
    const int status = onTerminal.status;
    const QString text = QString::fromUtf8(onTerminal.terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QRegularExpression("\x1b\\[34m\\[[0-9/ :]+\\] - \\[ [^\n]*ML00862.sql \\]を実行。\x1b\\[0m")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\x1b\\[31m\\[[0-9/ :]+\\] - ▲スクリプト実行に失敗しました。 - ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\r\x1b[Klist entry 2 of 3: 0 of 2 statements run; ML00862.sql, line 1"))
        << text.toStdString();
    // After the failure no progress of the failed run is drawn again.
    const qsizetype failedAt = text.indexOf(QStringLiteral("▲スクリプト実行に失敗しました。"));
    ASSERT_GE(failedAt, 0);
    EXPECT_FALSE(text.mid(failedAt).contains("statements run;")) << text.mid(failedAt).toStdString();
    EXPECT_TRUE(QDir(program.copies()).isEmpty());
}

// A signal while the scripts run on the copy ends the dry run at once; the
// copy goes, and the database was out of its backup lock all along.
TEST_F(UpdateDryRun, ASignalRemovesTheCopy) {
    demo.writeScript("SCRIPT\\BRELLIC\\ML00863.sql", versionScript(863, busyBlock(5000)));
    const QStringList filesBefore = installation();
    const std::vector<std::string> before = state();
    QProcess p;
    program.start(p, {"--dry-run"});
    QString out;
    ASSERT_TRUE(UpdateProgram::waitForOutput(p, out, "ML00863.sql ]を実行。")) << out.toStdString();
    EXPECT_FALSE(QDir(program.copies()).isEmpty()) << "the copy is there while the scripts run";
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000)) << "not after the block";
    const UpdateRun r = UpdateProgram::finished(p);
    EXPECT_EQ(r.exitCode, 130) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("SIGTERM received: dry run stopped; its copy is removed")) << r.err.toStdString();
    EXPECT_TRUE(QDir(program.copies()).isEmpty())
        << QDir(program.copies()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(installation(), filesBefore);
}

// A product the update would refuse (its version below the list's base)
// lists no script; the dry run does not call that "nothing pending".
TEST_F(UpdateDryRun, ARefusedProductIsNotNothingPending) {
    demo.writeText(kList, {"ML00870", "ML00871.sql"});
    const UpdateRun r = program.run({"--dry-run"});
    EXPECT_EQ(r.exitCode, 1) << "refused once connected: the update would put its backup back" << r.out.toStdString()
                             << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("no script is pending")) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("corvel_ansa_update: no script can be listed: the update would stop at a product of its list"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("より古いため処理を中止します。")) << r.out.toStdString();
}
