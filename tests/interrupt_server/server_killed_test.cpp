// The database server killed with SIGKILL between two statements of a
// script: the next statement fails as a prepare failure that names it (the
// attachment is gone, so its type check cannot run), nothing crashes or
// hangs, and afterwards the server opens a clean database that holds what
// was committed and nothing else.

#include "interrupt.h"

#include "core/ibx/ibx.h"
#include "core/script/zluSQL.h"
#include "core/service/service.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace interrupt;
using namespace script;

namespace {

bool serverAnswers(const std::string& remote) {
    try {
        testsupport::column(remote, "select 1 from RDB$DATABASE");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The guardian restarts a killed server by itself; when it has not within
// a few seconds, the service is started.
void waitForServer(const std::string& remote) {
    QElapsedTimer clock;
    clock.start();
    while (!serverAnswers(remote) && clock.elapsed() < 10000) QThread::msleep(100);
    if (!serverAnswers(remote)) service::ServiceStart("", "InterBaseGuardian");
}

}  // namespace

TEST(ServerKilled, BetweenTwoStatementsOfAScript) {
    fbtest::ServerFolder folder;
    const std::string path = folder.file("orvane.gdb");
    const std::string remote = fbtest::serverName(path);
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop{remote};
    fbtest::execute(remote, {"CREATE TABLE T (A INTEGER)"});
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.path()));  // the engine writes DEBUG.SQL here

    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    tr.Params() = {"read_committed", "rec_version", "nowait"};
    tr.SetDefaultDatabase(&db);
    db.SetDatabaseName(remote);
    db.Params() = ibx::loginParams();
    db.Open();
    tr.StartTransaction();

    const std::vector<std::string> lines = {"INSERT INTO T VALUES (1);", "COMMIT;", "INSERT INTO T VALUES (2);",
                                            "INSERT INTO T VALUES (3);", "COMMIT;"};
    int rows = 0;
    bool killed = false;
    EngineSetup setup;
    setup.Database = &db;
    setup.Query = &lines;
    setup.OnISQLEvent = [&](TSQLEvent e, TSQLSubEvent, const NoticeData&, ibx::TIBDatabase*) {
        if (e != evRowsAffected || ++rows != 2) return;
        // After the second INSERT, before the third statement is sent.
        killed = QProcess::execute("pkill", {"-KILL", "-x", "firebird"}) == 0;
        QThread::msleep(300);
    };
    TransactionStore created;
    std::optional<EISQLException> failure;
    {
        TIBSQLObj engine(setup);
        try {
            engine.ExecuteScript();
        } catch (const EISQLException& e) {
            failure = e;
        }
        created = engine.TakeCreatedTransactions();
    }
    ASSERT_TRUE(killed) << "the server process was not found";
    ASSERT_TRUE(failure) << "the script ran on without its server";
    EXPECT_EQ(failure->FailureKind(), FailureKind::Prepare);
    EXPECT_EQ(failure->Detail(), "INSERT INTO T VALUES (3)");
    EXPECT_FALSE(std::string(failure->what()).empty());

    // Ending the transactions and the attachment of a server that is gone
    // reports errors and nothing else.
    for (auto& t : created) try {
            if (t->InTransaction()) t->Rollback();
        } catch (const std::exception&) {
        }
    try {
        if (tr.InTransaction()) tr.Rollback();
    } catch (const std::exception&) {
    }
    try {
        db.Close();
    } catch (const std::exception&) {
    }
    QDir::setCurrent(oldCurrent);

    waitForServer(remote);
    ASSERT_TRUE(serverAnswers(remote)) << "the server did not come back";
    const Validation v = validate(path);
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    EXPECT_EQ(testsupport::column(remote, "select A from T order by A"), std::vector<std::string>{"1"})
        << "the committed row stays, the one in flight is gone";
}
