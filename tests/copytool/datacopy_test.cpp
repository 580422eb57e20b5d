// Data migration: every input is checked before the product's database is
// replaced; a complete run gives the product the new database's structure
// with the listed tables' rows from the work database, without a question.

#include "copytool_fixture.h"
#include "ModalCloser.h"
#include "RecordingHost.h"
#include "console/frm_Main.h"
#include "core/copy/copyengine.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/console/datacopy.h"
#include "shell/frm_Anime.h"
#include "testdata.h"
#include "expect_error.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <optional>
#include <cerrno>
#include <sys/stat.h>

using namespace copytooltest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The catalogue's entries (blank-padded) of the named tables, as a table
// list file names them.
QByteArray tableListOf(const std::string& database, const std::vector<std::string>& tables) {
    // The query runs over connections of its own, so filling the list file does not touch the
    // window's two databases.
    copy::CopyConnections c;
    c.ibDataBase1.SetDatabaseName(database);
    c.ibDataBase1.Open();
    c.ibqTableList1.Open();
    QByteArray list;
    // Names are compared trimmed, but the entry is written as the catalogue gives it: "TBL_A"
    // matches "TBL_A" followed by its blanks, and the blanks go into the file. The lines come in
    // catalogue order, not in the order of `tables`, and a name the catalogue lacks is left out
    // without an error.
    for (const std::string& entry : copy::catalogueList(c.ibqTableList1, "TABLE_NAME"))
        if (std::find(tables.begin(), tables.end(), copy::trimValue(entry)) != tables.end())
            list += QByteArray::fromStdString(entry) + "\r\n";
    return list;
}

// The step's closing error entry starts with this; the reason follows, either a system error text
// or a sentence of its own.
const QString kFailed = QStringLiteral("▲データコピーに失敗しました。 - ");

// Adds nothing to the base but the suite's name. Each TEST_F gets a fresh window, log and prompt,
// while the cases looped over inside one test share them.
class DataCopy : public CopyToolWindow {};

}  // namespace

// Each case sets up four good files, spoils exactly one thing and expects a false result, the
// entries for that fault, and a product file that still holds its seven bytes. Since the product
// is plain text and not a database, its content shows at once whether anything was written over
// it.
TEST_F(DataCopy, AMissingInputOrAFailedCopyLeavesTheProductDatabaseAlone) {
    const QString product = dir.filePath("orvane.gdb");
    const QString newDb = dir.filePath("new.gdb");
    const QString work = dir.filePath("work.gdb");
    const QString list = dir.filePath("list.txt");

    // `spoil` runs after the good files are in place; `entries` is what the host must receive
    // after the opening entry, in order.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QStringList entries;
    };
    // A work database whose one table the list names.
    fbtest::ScratchDatabase workDb;
    // Made once and only ever copied, so a case that deletes the work database removes its own
    // copy and the next case can start from this one again.
    fbtest::execute(workDb.path(), {"CREATE TABLE TBL_A (X INTEGER)"});
    // A failed input check gives two entries, the one naming the file and then the closing one
    // with the reason. The read-only product gives the closing entry alone, because its inputs are
    // all good.
    const std::vector<Case> cases = {
        {"new database missing",
         [&] { QFile::remove(newDb); },
         {"error: [ " + newDb + " ]が存在しません。", "error: " + kFailed + platform::errorText(ENOENT)}},
        {"table list names no table of the work database",
         [&] { writeFile(list, "TBL_NONE\r\n"); },
         {"error: [ " + list + " ]は[ " + work + " ]のテーブルを1つも指定していません。",
          "error: " + kFailed + "コピーするテーブルがありません。"}},
        {"work database missing",
         [&] { QFile::remove(work); },
         {"error: [ " + work + " ]が存在しません。", "error: " + kFailed + platform::errorText(ENOENT)}},
        {"table list missing",
         [&] { QFile::remove(list); },
         {"error: [ " + list + " ]が存在しません。", "error: " + kFailed + platform::errorText(ENOENT)}},
        {"product database read-only",
         [&] { ::chmod(QFile::encodeName(product).constData(), 0444); },
         {"error: " + kFailed + platform::errorText(EACCES)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::copy refuses to overwrite an existing file, so what the previous case left must
        // go first. Removing the product also clears a read-only mode set by an earlier case,
        // which would make writing it again fail.
        QFile::remove(product);
        QFile::remove(work);
        QFile::remove(newDb);
        ASSERT_TRUE(writeFile(product, "PRODUCT") && QFile::copy(QString::fromStdString(workDb.path()), newDb) &&
                    QFile::copy(QString::fromStdString(workDb.path()), work) && writeFile(list, "TBL_A\r\n"));
        c.spoil();
        testsupport::RecordingHost host;
        // Blanks around the field texts do not count.
        const bool ok = steps::DBCopy({" " + newDb + " ", " " + product, work + "  ", " " + list, true}, host,
                                      tool.Connections(), tool);

        EXPECT_FALSE(ok);
        EXPECT_EQ(host.entries(), QStringList{"text: ▼データコピーを開始します。"} + c.entries);
        // The product was passed with a leading blank and no server name, and is read back here by
        // its plain path.
        EXPECT_EQ(readFile(product), "PRODUCT");
        EXPECT_TRUE(tool.dxBE_DataBase1->Text().isEmpty()) << "the copy tool was not touched";
        // The step was called with true as its last value, so flags that are still false show that
        // it gave up before handing its settings to the window.
        EXPECT_FALSE(tool.isVisible() || tool.FSilent || tool.FGinkoMove);
    }
}

// The failure comes after the point of no return: the file copy succeeds, the source connects and
// the target does not. The test pins down that the error reaches the caller and that the window is
// still tidied up on the way out.
TEST_F(DataCopy, AnErrorInTheCopyToolClosesItAndPassesOut) {
    // The new "database" is only a database's header page: the product file
    // is replaced, and the target connection then fails after the source
    // has connected.
    ServedDatabase work({"CREATE TABLE TBL_A (CODE VARCHAR(10))"});
    fbtest::ServerFolder folder;
    const QString product = QString::fromStdString(folder.file("orvane.gdb"));
    const QString newDb = dir.filePath("new.gdb");
    const QString list = dir.filePath("list.txt");
    // The first 4096 bytes of a real database, too little for the server to open as a whole one.
    const QByteArray headerPage = readFile(QString::fromStdString(work.db.path())).left(4096);
    ASSERT_TRUE(writeFile(product, "PRODUCT") && writeFile(newDb, headerPage) && writeFile(list, "TBL_A\r\n"));
    fbtest::handToServer(product.toStdString());

    testsupport::RecordingHost host;
    EXPECT_IB_ERROR_TEXT(
        steps::DBCopy({newDb, "127.0.0.1:" + product, work.remote(), list, false}, host, tool.Connections(), tool),
        isc_io_error, product.toStdString());

    // Equal to the cut-off file and no longer "PRODUCT": the replacement happened before the
    // connection failed.
    EXPECT_EQ(readFile(product), headerPage);
    // No closing entry follows the "created" one, since the error leaves the step instead of being
    // reported by it.
    EXPECT_EQ(host.entries(), (QStringList{"text: ▼データコピーを開始します。",
                                           "info: 新DB [ 127.0.0.1:" + product + " ] 作成しました。"}));
    EXPECT_FALSE(tool.ibDataBase1.Connected() || tool.ibDataBase2.Connected()) << "closing closed the source";
    EXPECT_EQ(tool.clbTableList1->count(), 0);
    EXPECT_FALSE(tool.isVisible());
}

TEST_F(DataCopy, TheDataCopyButtonFillsTheNewDatabaseFromTheWorkDatabase) {
    const std::vector<std::string> structure = {
        "CREATE TABLE TBL_A (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(20), EXTRA VARCHAR(5) DEFAULT 'new')",
        "CREATE TABLE TBL_B (X INTEGER)",
        "CREATE TABLE TBL_C (Y INTEGER)",
        "CREATE TABLE TBL_NEW (Z INTEGER)",
        "CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(20))",
        "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL, SITEN_NAME VARCHAR(20), "
        "PRIMARY KEY (GINKO_CODE, SITEN_CODE))",
    };
    // Each case pairs two independent settings, so two passes cover both values of each.
    struct Case {
        const char* name;
        bool ginkoMove;
        bool productExists;  // otherwise the copy is the first product database, made from a read-only file
    };
    for (const Case& c : {Case{"without the bank master", false, true}, Case{"with the bank master", true, false}}) {
        SCOPED_TRACE(c.name);
        ServedDatabase newDb(structure);
        ServedDatabase work({
            "CREATE TABLE TBL_A (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
            "CREATE TABLE TBL_B (X INTEGER)",
            "CREATE TABLE TBL_C (Y INTEGER)",
            "CREATE TABLE TBL_GINKO (GINKO_CODE CHAR(4) NOT NULL PRIMARY KEY, GINKO_NAME VARCHAR(20))",
            "CREATE TABLE TBL_SITEN (GINKO_CODE CHAR(4) NOT NULL, SITEN_CODE CHAR(3) NOT NULL, SITEN_NAME VARCHAR(20))",
            "INSERT INTO TBL_A VALUES ('001', 'one')",
            "INSERT INTO TBL_A VALUES ('002', 'two')",
            "INSERT INTO TBL_B VALUES (1)",
            "INSERT INTO TBL_B VALUES (2)",
            "INSERT INTO TBL_B VALUES (3)",
            "INSERT INTO TBL_C VALUES (9)",
            "INSERT INTO TBL_GINKO VALUES ('9900', 'bank')",
            "INSERT INTO TBL_GINKO VALUES ('0001', 'other')",
            "INSERT INTO TBL_SITEN VALUES ('9900', '001', 'branch')",
        });
        fbtest::ServerFolder productFolder;
        const std::string productPath = productFolder.file("orvane.gdb");
        const QString product = QString::fromStdString(productPath);
        // Declared after productFolder and so destroyed before it: the guard is done with the
        // database while its folder still exists.
        std::unique_ptr<fbtest::DropGuard> dropProduct;
        if (c.productExists) {
            fbtest::createDatabaseOnServer(productPath);
            fbtest::execute(fbtest::serverName(productPath), {"CREATE TABLE TBL_OLD (Q INTEGER)"});
        } else {
            // The copy must not inherit this mode: the product is expected to be writable at the
            // end, although its source was read-only.
            ASSERT_EQ(::chmod(newDb.db.path().c_str(), 0440), 0);
        }
        dropProduct = std::make_unique<fbtest::DropGuard>(fbtest::serverName(productPath));
        const QString list = dir.filePath(QStringLiteral("移行テーブルリスト.txt"));
        // TBL_C is left off on purpose. It has a row in the work database, so its count of 0 in
        // the product shows that the list decides what is copied.
        ASSERT_TRUE(writeFile(list, tableListOf(work.db.remote(), {"TBL_A", "TBL_B"})));
        const QByteArray newBytes = readFile(QString::fromStdString(newDb.db.path()));

        TfrmAnime anime;
        TfrmMain main{log, anime, tool};
        // The new database is given as a plain path because it is copied as a file; the product
        // and the work database are given with the server's name because they are connected to.
        main.dxbeNewDB->SetText(QString::fromStdString(newDb.db.path()));
        main.dxbeSourceDB2->SetText("127.0.0.1:" + product);
        main.dxbeDataDB->SetText(work.remote());
        main.dxbeTableList->SetText(list);
        main.dxcbGinkoMove->setChecked(c.ginkoMove);
        // A click on a disabled button does nothing, so the button is enabled by hand first.
        main.btnDBCOPY->setEnabled(true);
        {
            ModalCloser closer;
            main.btnDBCOPY->click();
        }

        // No question; the entries of the step around the copy tool's own.
        EXPECT_TRUE(prompt.boxTexts().isEmpty()) << prompt.boxTexts().join("\n").toStdString();
        const QStringList lines = logTexts();
        ASSERT_GE(lines.size(), 4) << lines.join("\n").toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("▼データコピーを開始します。"));
        EXPECT_EQ(lines[1], QStringLiteral("新DB [ 127.0.0.1:") + product + QStringLiteral(" ] 作成しました。"));
        EXPECT_TRUE(lines.contains(QStringLiteral("▼【TBL_A】 - 2件処理開始")));
        EXPECT_TRUE(lines.contains(QStringLiteral("▼【TBL_B】 - 3件処理開始")));
        // The work database holds two banks, 9900 and 0001, yet the entry counts one row: only
        // 9900 is taken. The table is not in the list file, so it is the check box alone that
        // brings it in.
        EXPECT_EQ(lines.contains(QStringLiteral("▼【TBL_GINKO】 - 1件処理開始")), c.ginkoMove)
            << lines.join("\n").toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("▲データコピーを完了しました。"));

        // The product holds the new structure with the listed tables' rows.
        const std::string remote = fbtest::serverName(productPath);
        // The work table has no EXTRA column, so the new structure's default fills it: ('001',
        // 'one') becomes 001/one/new. A null EXTRA would make the whole concatenation null.
        EXPECT_EQ(testsupport::column(remote, "select CODE || '/' || NAME || '/' || EXTRA from TBL_A order by CODE"),
                  (std::vector<std::string>{"001/one/new", "002/two/new"}));
        EXPECT_EQ(testsupport::column(remote, "select count(*) from TBL_B"), std::vector<std::string>{"3"});
        EXPECT_EQ(testsupport::column(remote, "select count(*) from TBL_C"), std::vector<std::string>{"0"});
        EXPECT_EQ(testsupport::column(remote, "select count(*) from TBL_NEW"), std::vector<std::string>{"0"});
        // A table of the former product must be gone, which shows that the database was replaced
        // and not merely added to.
        EXPECT_EQ(testsupport::column(remote, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'TBL_OLD'"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(testsupport::column(remote, "select GINKO_CODE from TBL_GINKO"),
                  c.ginkoMove ? std::vector<std::string>{"9900"} : std::vector<std::string>{});
        EXPECT_FALSE(platform::isReadOnly(product));
        EXPECT_EQ(readFile(QString::fromStdString(newDb.db.path())), newBytes) << "the new database is never changed";

        // The copy tool is closed, with the settings of the step left in it.
        EXPECT_FALSE(tool.isVisible());
        EXPECT_FALSE(tool.ibDataBase1.Connected() || tool.ibDataBase2.Connected());
        EXPECT_TRUE(tool.FSilent);
        EXPECT_EQ(tool.FGinkoMove, c.ginkoMove);
        EXPECT_TRUE(tool.rbDBCommit->isChecked());
        EXPECT_FALSE(tool.chkMemoFlag->isChecked());
        EXPECT_TRUE(main.isEnabled());
        ::chmod(newDb.db.path().c_str(), 0660);
        // The window and log serve both passes; without this the second pass would find the first
        // one's entries at lines[0] and lines[1].
        log.ClearLog();
    }
}

// A table that failed or differed is named in one red entry before the
// last, which tells where the data is kept.
TEST_F(DataCopy, ATableThatFailsIsNamedBeforeTheEnd) {
    // The CHECK accepts the row 1 and refuses the row 5, so TBL_A fails partway. TBL_B comes after
    // it in the list, and its row arriving shows that the run went on.
    ServedDatabase newDb({"CREATE TABLE TBL_A (X INTEGER CHECK (X < 3))", "CREATE TABLE TBL_B (Y INTEGER)"});
    ServedDatabase work({"CREATE TABLE TBL_A (X INTEGER)", "CREATE TABLE TBL_B (Y INTEGER)",
                         "INSERT INTO TBL_A VALUES (1)", "INSERT INTO TBL_A VALUES (5)",
                         "INSERT INTO TBL_B VALUES (7)"});
    fbtest::ServerFolder folder;
    const std::string productPath = folder.file("orvane.gdb");
    fbtest::DropGuard dropProduct(fbtest::serverName(productPath));
    const QString list = dir.filePath("list.txt");
    ASSERT_TRUE(writeFile(list, "TBL_A\r\nTBL_B\r\n"));

    // What the window shows while the run goes on: the two databases, the
    // DB update without output lines, the listed tables ticked, the inputs
    // disabled.
    struct Seen {
        QString source, target;
        bool dbUpdate = false, lines = true, inputsEnabled = true;
        std::vector<bool> ticks;
    };
    std::optional<Seen> seen;
    QTimer watch;
    // With an interval of 0 the timer fires whenever events are processed, so it can look in while
    // DBCopy is still running. It waits until the window is visible with btnCreate disabled, then
    // keeps that first snapshot only. The values must follow the order of Seen's members: three of
    // them are bools, and a swap would still compile.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen || !tool.isVisible() || tool.btnCreate->isEnabled()) return;
        seen = Seen{tool.dxBE_DataBase1->Text(),   tool.dxBE_DataBase2->Text(),     tool.rbDBCommit->isChecked(),
                    tool.chkMemoFlag->isChecked(), tool.clbTableList1->isEnabled(), ticks(tool.clbTableList1)};
    });
    watch.start(0);

    testsupport::RecordingHost host;
    const QString product = "127.0.0.1:" + QString::fromStdString(productPath);
    // The result is true even though TBL_A fails: a table that could not be copied is reported in
    // the entries, not through the return value.
    EXPECT_TRUE(steps::DBCopy({QString::fromStdString(newDb.db.path()), product, work.remote(), list, false}, host,
                              tool.Connections(), tool));
    ASSERT_TRUE(seen) << "the window showed the run";
    EXPECT_EQ(seen->source, work.remote());
    EXPECT_EQ(seen->target, product);
    EXPECT_TRUE(seen->dbUpdate && !seen->lines && !seen->inputsEnabled);
    EXPECT_EQ(seen->ticks, (std::vector<bool>{true, true}));
    EXPECT_FALSE(tool.isVisible()) << "closed after the run";
    // The host receives the step's entries; the window's own go to `log`, which is why the check
    // of TBL_B's comparison below reads logTexts().
    const QStringList entries = host.entries();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[entries.size() - 2], QStringLiteral("error: ▲次のテーブルは正しく移行できませんでした： "
                                                          "TBL_A。移行前のデータは製品DBのバックアップにあります。"));
    EXPECT_EQ(entries.last(), QStringLiteral("text: ▲データコピーを完了しました。"));
    EXPECT_EQ(prompt.boxTexts().size(), 1) << "the copy tool's own error box";
    EXPECT_EQ(testsupport::column(fbtest::serverName(productPath), "select Y from TBL_B"),
              std::vector<std::string>{"7"});
    EXPECT_TRUE(logTexts().contains(QStringLiteral("【TBL_B】 - 1件照合一致"))) << logTexts().join('\n').toStdString();
}

TEST_F(DataCopy, TheWindowButtonOpensTheCopyToolThenTheLog) {
    TfrmAnime anime;
    TfrmMain main{log, anime, tool};
    // An entry written beforehand shows that opening the windows this way does not clear the log.
    log.WriteText("kept");
    main.Button5->setEnabled(true);
    // Must exist before the click, which opens the windows modally and returns only once they are
    // closed. The names come in closing order, so the copy tool has to be gone before the log
    // appears.
    ModalCloser closer;
    main.Button5->click();
    EXPECT_EQ(closer.closed(), (QStringList{"frmSwapMain", "frmLogForm"}));
    EXPECT_EQ(logTexts(), QStringList{"kept"});
}
