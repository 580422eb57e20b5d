// The command-line table copy as support staff use it.

#include "support/fbtest.h"
#include "testdata.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QByteArray out;
    QString err;
};

Result copyRunner(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(CORVEL_COPY_RUNNER), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromLocal8Bit(p.readAllStandardError())};
}

class CopyRunner : public ::testing::Test {
protected:
    fbtest::ServerFolder folder;
    std::string source = folder.file("s.fdb"), target = folder.file("t.fdb");
    fbtest::DropGuard dropSource{fbtest::serverName(source)}, dropTarget{fbtest::serverName(target)};
    QString list = QString::fromStdString(folder.file("list.txt"));

    void SetUp() override {
        fbtest::createDatabase(source);
        fbtest::createDatabase(target);
        const std::vector<std::string> tables = {"CREATE TABLE A (ID INTEGER, N VARCHAR(10))", "CREATE TABLE B (X NUMERIC(15,2))"};
        fbtest::execute(source, tables);
        fbtest::execute(target, tables);
        fbtest::execute(source, {"INSERT INTO A VALUES (1, 'one')", "INSERT INTO A VALUES (2, 'it''s')",
                                 "INSERT INTO B VALUES (12.5)"});
        fbtest::execute(target, {"INSERT INTO A VALUES (9, 'old')"});
    }
    void writeList(const QByteArray& text) {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QStringList db() const {
        return {"--source", QString::fromStdString(fbtest::serverName(source)), "--tables", list};
    }
};

}  // namespace

TEST_F(CopyRunner, CopiesVerifiesAndWritesLines) {
    writeList("A\r\nb\r\n");
    Result r = copyRunner(db() + QStringList{"--target", QString::fromStdString(fbtest::serverName(target)), "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("【A】 - 2件照合一致")) << r.err.toStdString();
    EXPECT_EQ(testsupport::column(target, "select list(ID || N) from (select * from A order by ID)")[0], "1one,2it's");
    EXPECT_EQ(testsupport::column(target, "select X from B")[0], "12.50");

    r = copyRunner(db() + QStringList{"--insert"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "insert into A (ID,N) values ('1','one');\ninsert into A (ID,N) values ('2','it''s');\n"
                     "insert into B (X) values ('12.50');\n");
}

// Bad input is said clearly, and the target is left as it was.
TEST_F(CopyRunner, BadInputChangesNothing) {
    struct Case { QByteArray list; QStringList args; const char* says; };
    const QString goodTarget = QString::fromStdString(fbtest::serverName(target));
    for (const Case& c : {Case{"A\r\nNOSUCH\r\n", {"--target", goodTarget}, "has no table \"NOSUCH\""},
                          Case{"A\r\n", {"--target", QString::fromStdString(folder.file("missing.fdb"))}, "missing.fdb"},
                          Case{"A\r\n", {"--target", goodTarget, "--csv"}, "exactly one of"}}) {
        writeList(c.list);
        const Result r = copyRunner(db() + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(testsupport::column(target, "select list(ID) from A")[0], "9");
    }
}
