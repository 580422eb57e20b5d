// One failing system call at a time (strace's fault injection: the Nth call
// of one system call fails with EIO) in the operations that move a database
// file: the automatic update, the console's backup and restore, and the
// data migration's replacement of the product database.  Whatever fails,
// the database ends as it was or fully updated (never half), the result
// says which, and an update run again afterwards ends updated.  The
// operations run in kill_target; the database service is scripted, the
// server keeps running and serves the scripts.

#include "DemoInstall.h"
#include "core/platform/files.h"
#include "core/console/dbbackup.h"
#include "core/update/updatejournal.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Fault {
    std::string syscall;  // empty: none
    int when = 0;
};

struct Ran {
    int exitCode = -1;  // -1: ended by a signal
    QString log;        // standard error
    QString result() const {
        static const QRegularExpression line(QStringLiteral("(?m)^result: (.*)$"));
        const QRegularExpressionMatch m = line.match(log);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("(none)");
    }
};

// kill_target with its arguments, under strace when a fault is given.
Ran runTarget(const QStringList& args, const Fault& fault = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    if (fault.syscall.empty()) {
        p.start(QStringLiteral(CORVEL_KILL_TARGET), args);
    } else {
        const QString call = QString::fromStdString(fault.syscall);
        p.start(QStringLiteral("strace"),
                QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                            QStringLiteral("inject=%1:error=EIO:when=%2").arg(call).arg(fault.when),
                            QStringLiteral(CORVEL_KILL_TARGET)} +
                    args);
    }
    EXPECT_TRUE(p.waitForFinished(150000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

std::vector<Fault> faults() {
    std::vector<Fault> all;
    for (const char* call : {"fsync", "fdatasync", "rename", "renameat2", "copy_file_range", "ftruncate", "unlink"})
        for (const int when : {1, 2, 3, 4, 6, 9}) all.push_back({call, when});
    return all;
}

std::string name(const ::testing::TestParamInfo<Fault>& info) {
    return info.param.syscall + "_" + std::to_string(info.param.when);
}

QStringList versionScript(int version, const QStringList& middle = {}) {
    return QStringList{QStringLiteral("INSERT INTO T_APPLIED VALUES ('%1');").arg(version)} + middle +
           QStringList{QStringLiteral("UPDATE TBL_VERSION SET VERSION = 'ML00%1';").arg(version)};
}

class InjectedUpdate : public ::testing::TestWithParam<Fault> {
protected:
    testsupport::DemoInstall demo;
    QTemporaryDir scratch;
    QString db = demo.database();
    QString journal = steps::UpdateJournalPath(db);

    void SetUp() override {
        demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00861.sql", "ML00862.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00861.sql", versionScript(861));
        demo.writeScript(
            "SCRIPT\\BRELLIC\\ML00862.sql",
            versionScript(862, {"CREATE TABLE T_862 (N INTEGER);", "COMMIT;", "INSERT INTO T_862 VALUES (862);"}));
    }

    // Where the database stands, read from a copy (an attachment to the
    // database itself would count as work done since, for a journal left).
    QString state() const {
        const QString copy = scratch.filePath("state.fdb");
        QFile::remove(copy);
        platform::CopyOptions options;
        options.holdFiles = true;
        options.holdWaitMs = 10000;  // the server may still be closing it
        if (!platform::copyFile(db, copy, options)) return QStringLiteral("unreadable");
        const std::string file = copy.toStdString();
        const std::string version = testsupport::column(file, "select VERSION from TBL_VERSION").at(0);
        const std::vector<std::string> applied = testsupport::column(file, "select NAME from T_APPLIED order by NAME");
        const std::string t862 =
            testsupport::column(file, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_862'").at(0);
        if (version == "ML00860" && applied.empty() && t862 == "0") return QStringLiteral("before");
        if (version == "ML00862" && applied == std::vector<std::string>{"861", "862"} && t862 == "1" &&
            testsupport::column(file, "select N from T_862") == std::vector<std::string>{"862"})
            return QStringLiteral("updated");
        return QStringLiteral("half: %1, %2 applied, T_862 %3")
            .arg(QString::fromStdString(version))
            .arg(applied.size())
            .arg(QString::fromStdString(t862));
    }
};

}  // namespace

TEST_P(InjectedUpdate, EndsAsBeforeOrUpdatedAndSaysWhich) {
    const Ran ran = runTarget({"update-scripted", db, demo.programFolder()}, GetParam());
    const QString result = ran.result();
    const QString now = state();
    SCOPED_TRACE(("result " + result + ", database " + now + "\n" + ran.log).toStdString());
    std::fprintf(stderr, "fault %s:%d -> exit %d, result %s, database %s, journal %s\n", GetParam().syscall.c_str(),
                 GetParam().when, ran.exitCode, qPrintable(result), qPrintable(now),
                 steps::UpdateJournalExists(journal) ? "kept" : "none");
    ASSERT_TRUE(now == "before" || now == "updated");
    if (result == "updated") {
        EXPECT_EQ(now, "updated");
    }
    if (result == "put back" || result == "refused") {
        EXPECT_EQ(now, "before");
        EXPECT_FALSE(steps::UpdateJournalExists(journal)) << "nothing changed, nothing to recover";
    }
    if (result == "not put back") {
        EXPECT_TRUE(steps::UpdateJournalExists(journal)) << "the next update deals with it";
    }
    if (now == "updated" && steps::UpdateJournalExists(journal)) {
        QString problem;
        const std::optional<steps::UpdateJournal> left = steps::ReadUpdateJournal(journal, problem);
        EXPECT_TRUE(left && left->ended) << "an updated database's journal says that its update ended";
    }

    // Run again with nothing failing: updated, from wherever it stood.
    const Ran again = runTarget({"update-scripted", db, demo.programFolder()});
    EXPECT_EQ(again.result(), "updated") << again.log.toStdString();
    EXPECT_EQ(state(), "updated");
    EXPECT_FALSE(steps::UpdateJournalExists(journal));
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedUpdate, ::testing::ValuesIn(faults()), name);

namespace {

// A database file and a second state of it (the backup to put back, the
// new database of a migration), as bytes.
class InjectedCopy : public ::testing::TestWithParam<Fault> {
protected:
    testsupport::DemoInstall demo;
    QString db = demo.database();
    QString other = demo.root() + "/other.gdb";
    QByteArray before, otherBytes;

    void SetUp() override {
        demo.createDatabase("TBL_VERSION", "ML00860", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
        ASSERT_TRUE(QFile::copy(db, other));
        fbtest::execute(other.toStdString(), {"INSERT INTO T_APPLIED VALUES ('other')"});
        before = testsupport::readFile(db);
        otherBytes = testsupport::readFile(other);
        ASSERT_NE(before, otherBytes);
    }
};

}  // namespace

// The console's backup: the database is only read; the backup file is
// either the database whole or not there (it was not there before).
TEST_P(InjectedCopy, BackupLeavesTheDatabaseAndAWholeBackupOrNone) {
    const QString backup = steps::backupFolder(db) + "br_bk01.gdb";
    const Ran ran = runTarget({"backup", db}, GetParam());
    EXPECT_EQ(testsupport::readFile(db), before);
    if (ran.exitCode == 0) {
        EXPECT_EQ(testsupport::readFile(backup), before) << ran.log.toStdString();
    } else {
        // A failure after the rename (the folder's flush) leaves the whole
        // copy; never a part of one.
        if (QFile::exists(backup)) {
            EXPECT_EQ(testsupport::readFile(backup), before) << ran.log.toStdString();
        }
        EXPECT_TRUE(ran.log.contains("error: ")) << "the failure is in the log: " << ran.log.toStdString();
    }
}

// The restore and the migration's replacement: the database is either as
// it was or the other file whole, and success is said only for the second.
TEST_P(InjectedCopy, RestoreAndReplacementLeaveOneWholeFile) {
    for (const char* operation : {"restore", "replace"}) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(testsupport::writeFile(db, before));
        const Ran ran = runTarget(
            std::string(operation) == "restore" ? QStringList{"restore", db, other} : QStringList{"replace", other, db},
            GetParam());
        const QByteArray now = testsupport::readFile(db);
        EXPECT_TRUE(now == before || now == otherBytes) << ran.log.toStdString();
        if (ran.exitCode == 0) {
            EXPECT_EQ(now, otherBytes) << ran.log.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedCopy, ::testing::ValuesIn(faults()), name);
