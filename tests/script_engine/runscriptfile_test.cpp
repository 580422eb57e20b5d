// A script file run on its own (the command-line runner's operation): what
// it commits, what it rolls back, and what it says of a failure.

#include "core/script/runscriptfile.h"
#include "core/script/scriptfile.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

void fill(script::ScriptText& text, const std::string& bytes) {
    text.append(bytes);
    text.finish();
}

struct CommitCase {
    const char* name;
    std::string script;
    bool ok;
    std::string rows;  // the rows of T afterwards
    std::size_t failureLines;
    std::size_t statisticsLines;  // the statistics come with a run that ended
};

class RunScriptFileCommits : public ::testing::TestWithParam<CommitCase> {};

TEST_P(RunScriptFileCommits, WhatRanToTheEndAndRollsBackAFailure) {
    const CommitCase& c = GetParam();
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.remote(), {"CREATE TABLE T (A INTEGER)"});
    script::ScriptText text;
    fill(text, c.script);
    script::ScriptFileRun run;
    run.databaseName = QString::fromStdString(scratch.remote());
    run.echoFolder = scratch.folder().path();
    const script::ScriptFileOutcome outcome = script::RunScriptFile(text, QStringLiteral("t.sql"), run);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(static_cast<std::size_t>(outcome.failure.size()), c.failureLines)
        << outcome.failure.join('\n').toStdString();
    EXPECT_TRUE(outcome.closeFailure.isEmpty());
    EXPECT_EQ(outcome.statistics.size(), c.statisticsLines);
    EXPECT_EQ(testsupport::column(scratch.remote(), "select count(*) from T").at(0), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    RunScriptFile, RunScriptFileCommits,
    ::testing::Values(CommitCase{"ran_to_its_end_is_committed",
                                 "INSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\n", true, "2", 0, 10},
                      CommitCase{"a_failure_rolls_back_what_ran_before",
                                 "INSERT INTO T VALUES (1);\nINSERT INTO NO_SUCH VALUES (2);\n", false, "0", 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunScriptFile, ADatabaseThatCannotBeOpenedIsOneFailureLine) {
    fbtest::ScratchDatabase scratch;
    script::ScriptText text;
    fill(text, "INSERT INTO T VALUES (1);\n");
    script::ScriptFileRun run;
    run.databaseName = QString::fromStdString(scratch.folder().file("none.fdb"));
    run.echoFolder = scratch.folder().path();
    const script::ScriptFileOutcome outcome = script::RunScriptFile(text, QStringLiteral("t.sql"), run);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.failure.size(), 1);
    EXPECT_NE(outcome.failure[0].indexOf(QStringLiteral("none.fdb")), -1) << outcome.failure[0].toStdString();
}

// A script is checked whole before any statement runs, and read again, a
// block at a time, as it runs.  A file changed in place meanwhile stops the
// run where its bytes differ from those checked: nothing of the changed part
// runs, what ran before is rolled back, and the failure says why.
TEST(RunScriptFile, AScriptFileChangedWhileItRunsStopsAndLeavesTheDatabaseAsItWas) {
    fbtest::ScratchDatabase scratch;
    fbtest::execute(scratch.path(), {"CREATE TABLE T (A INTEGER)"});
    // Four blocks and more: the run reads the second again after the check.
    std::string script;
    for (int i = 1; i <= 24000; ++i) script += "INSERT INTO T VALUES (" + std::to_string(i) + ");\r\n";
    const QString path = QString::fromStdString(scratch.folder().file("long.sql"));
    ASSERT_TRUE(testsupport::writeFile(path, QByteArray::fromStdString(script)));
    const std::string original = "INSERT INTO T VALUES (12000);";
    const std::size_t at = script.find(original);
    ASSERT_NE(at, std::string::npos);
    std::string replacement = "DELETE FROM T;";
    replacement.resize(original.size(), ' ');

    script::ScriptText text;
    ASSERT_EQ(script::ReadScriptFile(path, text), script::ScriptFileRead::Read);
    script::ScriptFileRun run;
    run.databaseName = QString::fromStdString(scratch.path());
    run.echoFolder = scratch.folder().path();
    bool changed = false;
    run.onStatement = [&](const script::StatementProgress&) {
        if (changed) return;
        changed = true;
        // In place, the same length: a statement the check never saw.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(static_cast<qint64>(at)));
        file.write(replacement.data(), static_cast<qint64>(replacement.size()));
    };
    const script::ScriptFileOutcome outcome = script::RunScriptFile(text, path, run);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.failure.join('\n').indexOf(QStringLiteral("changed while it was read")), -1)
        << outcome.failure.join('\n').toStdString();
    EXPECT_EQ(testsupport::column(scratch.path(), "select count(*) from T").at(0), "0") << "rolled back";
}

}  // namespace
