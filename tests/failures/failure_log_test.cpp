// Failures as support reads them afterwards: each failing step of the
// maintenance window, pressed as a user presses it, and each failing dry run
// of corvel_ansa_update writes its red entries, whole and with the real
// reason, into the log window and the log file (the program: its terminal).

#include "DemoInstall.h"
#include "LogText.h"
#include "ModalCloser.h"
#include "OnATerminal.h"
#include "ScriptedPrompt.h"
#include "ScriptedServiceManager.h"
#include "UpdateProgram.h"
#include "console/frm_Main.h"
#include "copytool/frm_SwapMain.h"
#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/service/servicemanager.h"
#include "core/console/maintenance.h"
#include "shell/PathEdit.h"
#include "shell/QtBlockingRunner.h"
#include "shell/frmLog.h"
#include "shell/frm_Anime.h"
#include "support/fbtest.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>

using testsupport::DemoInstall;

// Entries in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The single record of the update list in these tests, split by commas. The first field is the
// name that red lines show in brackets, as in "[ Brellic ]". The paths must agree with the files
// that pending() and the dry run write, and the last two fields with the table and column that
// createDatabase() fills with the version.
const QString kRecord =
    QStringLiteral("Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION");
// Ends the red lines when a script run fails after a backup was taken and the restore succeeds.
// The two restore cases end differently, and a run refused for an empty field has no such line at
// all.
const QString kPutBack =
    QStringLiteral("▲更新に失敗したので、データベースは更新前に戻しました。担当者へご連絡ください。");

// The text the program is expected to print for a system error code, trimmed because it is
// compared as the end of a whole line. reason(0) is the text for "no error"; the tests use it to
// catch an entry whose real cause was lost before it was written.
QString reason(int code) { return platform::errorText(code).trimmed(); }

// The entries of a failing ML00862.sql that inserts into TBL_NOSUCH, whole:
// the cause as the engine's dialog gives it, then where.
QStringList tableUnknown(const QString& programFolder) {
    // Written with forward slashes although the tests create the script under a backslash name,
    // because the entries show the path in this form, in the first line and again in the last.
    const QString script = programFolder + "/SCRIPT/BRELLIC/ML00862.sql";
    // Column 13 follows from the statement: "INSERT INTO " takes 12 characters, so TBL_NOSUCH
    // starts at the 13th. The statement is shown without its closing semicolon. A change to the
    // script text in the cases needs the same change here.
    return {"▲スクリプト実行に失敗しました。 - " + script,
            "Dynamic SQL Error",
            "SQL error code = -204",
            "Table unknown",
            "TBL_NOSUCH",
            "At line 1, column 13",
            "Statement: INSERT INTO TBL_NOSUCH VALUES (1)",
            "At line 1 in file " + script};
}

// Whether `lines` holds `wanted` in its order (other lines between).
bool inOrder(const QStringList& lines, const QStringList& wanted) {
    // Index of the next wanted line still to be found. One pass is enough: for wanted {A, B} and
    // lines {A, x, B} it goes 1, 1, 2 and the answer is true. One line advances it by one at most,
    // so a text wanted twice must occur twice. An empty wanted list is always found.
    qsizetype at = 0;
    for (const QString& line : lines)
        if (at < wanted.size() && line == wanted[at]) ++at;
    return at == wanted.size();
}

// The windows of a console run over a demo installation, the service
// scripted, the log file written into a current folder of the test's own.
struct Console {
    // The order of the members matters: each window takes references to those declared above it,
    // and destruction runs in reverse, so main goes before the windows it refers to and the demo
    // installation goes last.
    DemoInstall demo;
    QTemporaryDir current;
    // Read while the members are initialised, before the constructor's body changes the current
    // folder, so it still names the folder to return to.
    QString oldCurrent = QDir::currentPath();
    testsupport::ScriptedPrompt prompt;
    testsupport::InstallPrompt installed{prompt};
    testsupport::ScriptedServiceManager scm;
    TfrmLogForm log;
    TfrmAnime anime;
    TfrmSwapMain copyTool{log};
    TfrmMain main{log, anime, copyTool};
    std::unique_ptr<fbtest::OtherAttachment> other;  // a program that has the database open

    // Fills each input with a usable value, so that a case has to spoil only the one it is about.
    // The database, new.gdb and list.txt are only named here; pending(), migration() or the case
    // itself creates them.
    Console() {
        // Must come before any button is pressed: the test later reads corvel_ansa.Log from this
        // folder, and a run must not find lines of an earlier one there.
        QDir::setCurrent(current.path());
        shell::installQtBlockingRunner();
        service::setServiceManager(&scm);
        scm.reads = {service::Status{service::Running, 0, 0}};
        demo.writeUpdateList({kRecord});
        main.dxbeSourceDB->SetText(demo.database());
        main.dxbeDataBaseName->SetText(demo.database());
        // The script and data fields name the database through the server on this machine, while
        // the fields above name the same file by its plain path.
        main.dxbeDataBaseNameScript->SetText("127.0.0.1:" + demo.database());
        main.dxbeScript->SetText(demo.programFolder() + "/差分Orvaneシリーズ.txt");
        main.dxbeSourceDB2->SetText(demo.database());
        main.dxbeDataDB->SetText("127.0.0.1:" + demo.database());
        main.dxbeNewDB->SetText(file("new.gdb"));
        main.dxbeTableList->SetText(file("list.txt"));
    }
    // Undoes the process-wide settings, which would otherwise reach the next case. The body runs
    // before the members are destroyed, so the service manager pointer is cleared while scm still
    // exists, and the current folder is left before its temporary folder is removed. The other
    // program's attachment is closed first, while the database still exists.
    ~Console() {
        other.reset();
        service::setWaitBounds({});
        service::setServiceManager(nullptr);
        shell::uninstallQtBlockingRunner();
        QDir::setCurrent(oldCurrent);
    }
    QString file(const QString& name) const { return demo.root() + '/' + name; }
    // A failed assertion returns from this helper only, and the caller carries on. The test
    // therefore looks for fatal failures once the preparation is over.
    void write(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFile(file(name), bytes)); }
    // The product database at `version`; its next script as given.
    void pending(const QString& version, const QStringList& script) {
        // An empty version makes the "not set" case. With ML00861, the ML00860 entry is already
        // behind the database and ML00862.sql is the one script to run, so a failure can come from
        // that script alone.
        demo.createDatabase("TBL_VERSION", version);
        demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00862.sql"});
        demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", script);
    }
    // The database backed up through its button, as the migration needs.
    void backUp() {
        // Has to live through the click: a modal window opened by it would otherwise wait for a
        // user who is not there. That the backup succeeded is seen from the migration button,
        // which is enabled afterwards.
        ModalCloser closer;
        main.btnDBBackup->click();
        ASSERT_TRUE(main.btnDBCOPY->isEnabled());
    }
    // A migration whose inputs are all there: a new empty database and a
    // table list that names the work database's table.
    void migration() {
        // The database must exist before backUp() reads it. Cases spoil an input only after this
        // method returns, when the backup is done and btnDBCOPY is enabled; a click on a disabled
        // button does nothing, and no log would appear.
        demo.createDatabase("TBL_VERSION", "ML00861");
        fbtest::createDatabaseOnServer(file("new.gdb").toStdString());
        write("list.txt", "TBL_VERSION\r\n");
        backUp();
    }
};

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct WindowCase {
    const char* name;
    std::function<void(Console&)> prepare;
    // A pointer to member, because the rows are built before any window exists; the test applies
    // it to the main window of its own Console.
    QPushButton* TfrmMain::*button;
    // The red lines it writes, whole, time stamps removed, in order.
    std::function<QStringList(const Console&)> red;
    // Optional: left empty it tests as false and the test skips it. It checks what the failure
    // left on disk.
    std::function<void(const Console&)> after = {};
};
// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowFailure : public ::testing::TestWithParam<WindowCase> {};

// Prepares the console, presses the button, takes the lines out of the log window while it is
// shown, then compares the red ones exactly and looks for the same lines in the log file.
TEST_P(WindowFailure, WritesItsReasonInRedIntoTheLogAndItsFile) {
    Console c;
    GetParam().prepare(c);
    // An assertion that fails inside the lambda leaves only the lambda. Without this check the
    // button would be pressed on a half-prepared installation and the wrong failure reported.
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<testsupport::LogLine> shown;
    {
        ModalCloser closer;
        // The lines are taken at the moment the log is shown, before the closer dismisses it. If
        // it is shown more than once, the last showing counts.
        closer.onShown([&](QWidget* w) {
            if (w == &c.log) shown = testsupport::logLines(c.log);
        });
        (c.main.*GetParam().button)->click();
        // Separates "the log never appeared" from "the log had no red lines", since both leave the
        // red list empty.
        ASSERT_TRUE(closer.closed().contains(QStringLiteral("frmLogForm"))) << "the log was shown at the end";
    }
    QStringList red, all;
    for (const testsupport::LogLine& line : shown) {
        // Lines of every colour are kept, for the failure message and for the checks on empty
        // reasons and names below.
        all << testsupport::withoutStamp(line.text);
        if (line.colour == QColor(Qt::red)) red << testsupport::withoutStamp(line.text);
    }
    // Worked out from this Console after the click, since the paths in the texts lie in a
    // temporary folder that differs from run to run.
    const QStringList expected = GetParam().red(c);
    EXPECT_EQ(red, expected) << all.join('\n').toStdString();
    // Covers lines that are not red too, which the exact comparison does not see. A line ending in
    // " - " has no reason, and one ending in the text for code 0 gives "no error" as the cause of
    // a failure.
    for (const QString& line : all) {
        EXPECT_FALSE(line.endsWith(QStringLiteral(" - ")) || line.endsWith(" - " + reason(0)))
            << "no reason: " << line.toStdString();
        // Names are written as "[ " + name + " ]", so an empty name leaves two spaces between the
        // brackets.
        EXPECT_FALSE(line.contains(QStringLiteral("[  ]"))) << "an empty field not named: " << line.toStdString();
    }

    // The log file in the current folder holds them as the window showed them.
    const QString file =
        platform::fromCp932(testsupport::readFile(c.current.filePath("corvel_ansa.Log")).toStdString());
    // The file is CP932 with CRLF line ends. It carries no colours and also holds the other lines,
    // so the red ones are looked for in order instead of comparing the whole.
    QStringList fileLines = file.split(QStringLiteral("\r\n"));
    for (QString& line : fileLines) line = testsupport::withoutStamp(line);
    EXPECT_TRUE(inOrder(fileLines, expected)) << file.toStdString();
    if (GetParam().after) GetParam().after(c);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WindowFailure,
    ::testing::Values(
        WindowCase{
            "generator_on_a_file_that_is_no_database",
            [](Console& c) {
                // Thirteen bytes, too short for a database, hence the engine's complaint about the
                // file size. The space after \x90 is needed: without it the "a" would be read as
                // one more hex digit.
                c.write("setup.exe", "MZ\x90 a program");
                c.main.dxbeDataBaseName->SetText(c.file("setup.exe"));
            },
            &TfrmMain::btnGen,
            [](const Console& c) {
                return QStringList{
                    "▲エラーが発生したため、処理を中止しました。 - I/O error during \"read\" operation for file \"" +
                        c.file("setup.exe") + "\"",
                    "File size is less than expected"};
            }},
        WindowCase{"generator_field_empty", [](Console& c) { c.main.dxbeDataBaseName->SetText("  "); },
                   &TfrmMain::btnGen,
                   [](const Console&) {
                       // A field of blanks counts as empty. The first line names the group and the
                       // field, the second gives the step that failed with the system's text for a
                       // missing file.
                       return QStringList{"ジェネレータ制御の「DB」にファイルが指定されていません。",
                                          "▲ジェネレータ制御に失敗しました。 - " + reason(ENOENT)};
                   }},
        WindowCase{"script_table_unknown",
                   [](Console& c) {
                       c.pending("ML00861", {"INSERT INTO TBL_NOSUCH VALUES (1);"});
                       // The backup is what the failed run restores from, and so the reason the
                       // list ends with kPutBack.
                       ASSERT_TRUE(c.main.DBBackup());
                   },
                   &TfrmMain::btnScript,
                   [](const Console& c) { return tableUnknown(c.demo.programFolder()) << kPutBack; }},
        WindowCase{"script_version_not_set",
                   [](Console& c) {
                       // The script itself is valid, so the failure can only come from the empty
                       // version.
                       c.pending("", {"SELECT 1 FROM RDB$DATABASE;"});
                       ASSERT_TRUE(c.main.DBBackup());
                   },
                   &TfrmMain::btnScript,
                   [](const Console&) {
                       // The reason after the dash is the program's own sentence here, not a
                       // system error text.
                       return QStringList{"Orvaneシリーズ[ Brellic ]の現ＤＢバージョンが未設定です。処理を中止します。",
                                          "▲スクリプト実行に失敗しました。 - 現ＤＢバージョンが未設定です。", kPutBack};
                   }},
        WindowCase{"script_list_field_empty",
                   [](Console& c) {
                       c.pending("ML00861", {});
                       // No backup is taken in this case and the run is refused at the field, so
                       // two lines are expected and no word of putting anything back.
                       c.main.dxbeScript->SetText(" ");
                   },
                   &TfrmMain::btnScript,
                   [](const Console&) {
                       return QStringList{"スクリプト実行の「スクリプト」にファイルが指定されていません。",
                                          "▲スクリプト実行に失敗しました。 - " + reason(ENOENT)};
                   }},
        WindowCase{"script_database_field_empty",
                   [](Console& c) {
                       c.pending("ML00861", {});
                       c.main.dxbeDataBaseNameScript->SetText("");
                   },
                   &TfrmMain::btnScript,
                   [](const Console&) {
                       // Refused before it connects: nothing to put back.
                       return QStringList{"スクリプト実行の「DB」にファイルが指定されていません。",
                                          "▲スクリプト実行に失敗しました。 - " + reason(ENOENT)};
                   }},
        WindowCase{"restore_without_its_backup",
                   [](Console& c) {
                       c.pending("ML00861", {"INSERT INTO TBL_NOSUCH VALUES (1);"});
                       ASSERT_TRUE(c.main.DBBackup());
                       // Removed only after the backup has succeeded, so the script fails as usual
                       // and the restore is what finds the file missing. The last line then
                       // reports the failure without claiming that the database was put back.
                       ASSERT_TRUE(QFile::remove(c.main.Core().Backup().BackupFileName));
                   },
                   &TfrmMain::btnScript,
                   [](const Console& c) {
                       return tableUnknown(c.demo.programFolder())
                              << "バックアップ[ " + c.file("backup_br/br_bk01.gdb") +
                                     " ]が存在しません。ＤＢの復元を中止します。"
                              << "▲更新に失敗しました。担当者へご連絡ください。";
                   }},
        WindowCase{"restore_of_a_database_in_use",
                   [](Console& c) {
                       c.pending("ML00861", {"INSERT INTO TBL_NOSUCH VALUES (1);"});
                       ASSERT_TRUE(c.main.DBBackup());
                       // The service "stops", but a program keeps the database open
                       // through the server; the restore waits for it no longer than this.
                       service::setWaitBounds({700, 100});
                       // Attached after the backup, which would itself be refused while another
                       // program has the database open, as the case backup_of_a_database_in_use
                       // shows.
                       c.other = std::make_unique<fbtest::OtherAttachment>(c.demo.remote());
                       // Without a real attachment the restore would succeed and the case would
                       // test nothing.
                       ASSERT_TRUE(c.other->attached()) << c.other->output().toStdString();
                   },
                   &TfrmMain::btnScript,
                   [](const Console& c) {
                       return tableUnknown(c.demo.programFolder())
                              << "▲ＤＢの復元に失敗しました。担当者へご連絡ください。"
                              << "[ " + c.demo.database() + " ]をバックアップ[ " + c.file("backup_br/br_bk01.gdb") +
                                     " ]から戻せませんでした。 - " + reason(platform::kErrorFileInUse);
                   }},
        WindowCase{"backup_field_empty", [](Console& c) { c.main.dxbeSourceDB->SetText(""); }, &TfrmMain::btnDBBackup,
                   [](const Console&) {
                       return QStringList{"データベースバックアップの「元DB」にファイルが指定されていません。",
                                          "▲バックアップに失敗しました。 - " + reason(ENOENT)};
                   }},
        WindowCase{"backup_of_a_database_in_use",
                   [](Console& c) {
                       c.demo.createDatabase("TBL_VERSION", "ML00861");
                       // Opened by its plain path, not through the server as in the restore case.
                       // The check afterwards makes sure that the refused backup left no file
                       // behind.
                       c.other = std::make_unique<fbtest::OtherAttachment>(c.demo.database().toStdString());
                       ASSERT_TRUE(c.other->attached()) << c.other->output().toStdString();
                   },
                   &TfrmMain::btnDBBackup,
                   [](const Console&) {
                       return QStringList{"▲バックアップに失敗しました。 - " + reason(platform::kErrorFileInUse)};
                   },
                   [](const Console& c) { EXPECT_FALSE(QFile::exists(c.file("backup_br/br_bk01.gdb"))); }},
        WindowCase{"backup_folder_that_cannot_be_made",
                   [](Console& c) {
                       c.demo.createDatabase("TBL_VERSION", "ML00861");
                       // A plain file takes the folder's name, so the folder cannot be created and
                       // the reason is ENOTDIR.
                       c.write("backup_br", "a file of that name");
                   },
                   &TfrmMain::btnDBBackup,
                   [](const Console& c) {
                       return QStringList{"[ " + c.file("backup_br/") + " ]を作成できませんでした。",
                                          "▲バックアップに失敗しました。 - " + reason(ENOTDIR)};
                   }},
        WindowCase{"setup_backup_folder_that_cannot_be_made",
                   [](Console& c) {
                       // Both setup files are usable, so only the backup folder can fail. The old
                       // setup must survive: without a backup nothing may be copied over it.
                       c.write("setup.exe", "old");
                       c.write("new/setup.exe", "new");
                       c.write("backup_br", "a file of that name");
                       c.main.dxbeSourceSetup->SetText(c.file("setup.exe"));
                       c.main.dxbeNewSetup->SetText(c.file("new/setup.exe"));
                   },
                   &TfrmMain::btnSetupBackup,
                   [](const Console& c) {
                       return QStringList{"[ " + c.file("backup_br/") + " ]を作成できませんでした。",
                                          "▲バックアップに失敗しました。 - " + reason(ENOTDIR)};
                   },
                   [](const Console& c) { EXPECT_EQ(testsupport::readFile(c.file("setup.exe")), "old"); }},
        WindowCase{
            "setup_copy_that_fails",
            [](Console& c) {
                // Backed up, but no new file can be made beside a name this long.
                const QString name = QString(246, u'S') + ".exe";
                // 246 letters and ".exe" make 250 characters. The usual limit for one file name is
                // 255, so this name is still allowed, but a neighbour whose name adds more than
                // five characters to it fails with ENAMETOOLONG.
                c.write(name, "old");
                c.write("new/setup.exe", "new");
                c.main.dxbeSourceSetup->SetText(c.file(name));
                c.main.dxbeNewSetup->SetText(c.file("new/setup.exe"));
            },
            &TfrmMain::btnSetupBackup,
            [](const Console&) { return QStringList{"▲新ＳＥＴＵＰコピーに失敗しました。 - " + reason(ENAMETOOLONG)}; },
            [](const Console& c) { EXPECT_EQ(testsupport::readFile(c.file(QString(246, u'S') + ".exe")), "old"); }},
        WindowCase{"setup_copy_from_a_folder",
                   [](Console& c) {
                       c.write("setup.exe", "old");
                       // A folder stands where the new setup file should be. The path exists, yet
                       // it is reported as absent, with EISDIR as the reason.
                       ASSERT_TRUE(QDir().mkpath(c.file("new/setup.exe")));
                       c.main.dxbeSourceSetup->SetText(c.file("setup.exe"));
                       c.main.dxbeNewSetup->SetText(c.file("new/setup.exe"));
                   },
                   &TfrmMain::btnSetupBackup,
                   [](const Console& c) {
                       return QStringList{"[ " + c.file("new/setup.exe") + " ]が存在しません。",
                                          "▲バックアップ＆コピーに失敗しました。 - " + reason(EISDIR)};
                   },
                   [](const Console& c) { EXPECT_EQ(testsupport::readFile(c.file("setup.exe")), "old"); }},
        WindowCase{
            "migration_from_a_file_that_is_no_database",
            [](Console& c) {
                c.migration();
                // Overwritten after migration(), so the backup is done and the button enabled; the
                // bad file is then the only thing wrong.
                c.write("new.gdb", "not a database");
            },
            &TfrmMain::btnDBCOPY,
            [](const Console& c) {
                return QStringList{
                    "▲データコピーに失敗しました。 - [ " + c.file("new.gdb") +
                    " ]はFirebird 3 のデータベースファイルではありません。データベースファイルを選択してください。"};
            },
            [](const Console& c) {
                // The product's database was not replaced by it.
                EXPECT_EQ(c.demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00861"});
            }},
        WindowCase{"migration_field_empty",
                   [](Console& c) {
                       c.migration();
                       c.main.dxbeTableList->SetText("");
                   },
                   &TfrmMain::btnDBCOPY,
                   [](const Console&) {
                       return QStringList{"データコピーの「スクリプト」にファイルが指定されていません。",
                                          "▲データコピーに失敗しました。 - " + reason(ENOENT)};
                   }},
        WindowCase{"migration_over_a_database_in_use",
                   [](Console& c) {
                       c.migration();
                       // Attached only after migration() has made its backup, because an open
                       // database cannot be backed up.
                       c.other = std::make_unique<fbtest::OtherAttachment>(c.demo.remote());
                       ASSERT_TRUE(c.other->attached()) << c.other->output().toStdString();
                   },
                   &TfrmMain::btnDBCOPY,
                   [](const Console&) {
                       return QStringList{"▲データコピーに失敗しました。 - " + reason(platform::kErrorFileInUse)};
                   },
                   [](const Console& c) {
                       // The replacement was refused, so the product database must still answer
                       // with its old version.
                       EXPECT_EQ(c.demo.query("select VERSION from TBL_VERSION"), std::vector<std::string>{"ML00861"});
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// corvel_ansa_update --dry-run on a terminal: its red entries, whole.
struct ProgramCase {
    // A row for the program's test. The expected lines depend on the demo installation alone, as
    // no windows take part.
    const char* name;
    QString version;     // of the database
    QStringList script;  // ML00862.sql
    int exitCode;
    std::function<QStringList(const DemoInstall&)> red;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class DryRunFailure : public ::testing::TestWithParam<ProgramCase> {};

// Runs the program as a process of its own on a terminal, so red is recognised by its escape
// sequences, and the exit code is checked along with the text.
TEST_P(DryRunFailure, WritesItsReasonInRed) {
    const ProgramCase& c = GetParam();
    DemoInstall demo;
    testsupport::UpdateProgram program{demo};
    demo.createDatabase("TBL_VERSION", c.version);
    demo.writeUpdateList({kRecord});
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", c.script);

    // Kept in named variables because the callback uses their bytes later; pointers into
    // temporaries would no longer be valid by then.
    const QByteArray tmpdir = program.copies().toLocal8Bit(), work = program.work().toLocal8Bit();
    const testsupport::TerminalRun run =
        testsupport::runOnTerminal(CORVEL_UPDATE_RUNNER, {"--dry-run", "--program-folder", demo.programFolder()}, [&] {
            ::setenv("TMPDIR", tmpdir.constData(), 1);
            // This runs in the child process. _exit ends it without the test program's own exit
            // handlers, and 126 differs from the exit code 1 that the cases expect, so a failed
            // preparation shows up in the check below.
            if (::chdir(work.constData()) != 0) ::_exit(126);
            // The engine's dialog goes to standard error: only the entries here.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, 2) < 0) ::_exit(126);
        });
    // A terminal turns each line feed into CR LF; this is undone so that entries can be split and
    // compared by plain line feeds.
    const QString text = QString::fromUtf8(run.terminal).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The exit code has a meaning only if the process ended by itself, so that is tested first;
    // death by a signal fails the check.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.exitCode) << text.toStdString();

    QStringList red;
    // An entry runs from the code for red, through "[time stamp] - ", to the first reset. The lazy
    // match keeps two neighbouring entries apart, and the dot must match line feeds because one
    // entry can span several lines.
    static const QRegularExpression entry(QStringLiteral("\x1b\\[31m\\[[0-9/ :]+\\] - (.*?)\x1b\\[0m"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Only the first line of an entry carries a stamp. Splitting the captured text gives single
    // lines, the form in which tableUnknown() lists them.
    for (auto it = entry.globalMatch(text); it.hasNext();) red += it.next().captured(1).split(u'\n');
    EXPECT_EQ(red, c.red(demo)) << text.toStdString();
    // Searches the whole output, not just the red entries, for the text of "no error" given as a
    // reason; the next check does the same for a reason left empty.
    EXPECT_FALSE(text.contains(" - " + reason(0))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" - \n"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    UpdateProgram, DryRunFailure,
    ::testing::Values(ProgramCase{"table_unknown",
                                  "ML00861",
                                  {"INSERT INTO TBL_NOSUCH VALUES (1);"},
                                  1,
                                  [](const DemoInstall& demo) { return tableUnknown(demo.programFolder()); }},
                      ProgramCase{"version_not_set",
                                  "",
                                  {"SELECT 1 FROM RDB$DATABASE;"},
                                  1,
                                  [](const DemoInstall&) {
                                      // The same two lines as in script_version_not_set, but
                                      // without kPutBack, as the dry run reports no restore.
                                      return QStringList{
                                          "Orvaneシリーズ[ Brellic ]の現ＤＢバージョンが未設定です。処理を中止します。",
                                          "▲スクリプト実行に失敗しました。 - 現ＤＢバージョンが未設定です。"};
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
