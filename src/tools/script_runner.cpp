// corvel_ansa_script: runs one update script through the program's script
// engine, for machines without a display and for measuring the engine.

#include "core/ibx/ibx.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/script/messagetext.h"
#include "core/script/settings.h"
#include "core/script/zluSQL.h"
#include "core/steps/scriptrun_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kHelp =
    "Usage: corvel_ansa_script [options] SCRIPT\n"
    "\n"
    "Runs the SQL script SCRIPT (code page 932, interactive-SQL syntax) through\n"
    "the same script engine and with the same settings as the update-script run\n"
    "of corvel_ansa: statement by statement, DDL and data statements in one\n"
    "transaction, stopping at the first failure.\n"
    "\n"
    "The script runs on the database it connects to or creates itself (CONNECT,\n"
    "CREATE DATABASE), or on the database given with --database.  When the\n"
    "script has run to its end, what is still open is committed; on a failure\n"
    "everything still open is rolled back, the failure is printed (summary,\n"
    "then detail) and the exit status is 1.  At the end the ten statistics\n"
    "lines of the run are printed.\n"
    "\n"
    "Options:\n"
    "  --database NAME   run on this database (a path, or 127.0.0.1:PATH through\n"
    "                    the server); login from ISC_USER and ISC_PASSWORD, else\n"
    "                    the product's standard login\n"
    "  --autoddl         commit each DDL statement at once (as after SET AUTODDL ON)\n"
    "  --statistics      gather the memory, buffer and page figures of each data\n"
    "                    statement, as the update-script run does (two more server\n"
    "                    requests a statement); without it those lines show 0\n"
    "  --quiet           print only failures\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 the script ran to its end; 1 the script failed; 2 bad\n"
    "command line or unreadable script.\n";

void print(FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fputc('\n', out);
}

// Ends every transaction of the connection that is still open.
void endTransactions(ibx::TIBDatabase& database, bool commit) {
    for (int i = 0; i < database.TransactionCount(); ++i) {
        ibx::TIBTransaction* t = database.Transactions(i);
        if (t && t->InTransaction()) commit ? t->Commit() : t->Rollback();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString databaseName, scriptPath;
    bool autoDDL = false, quiet = false, statistics = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(a, "--database") == 0 && i + 1 < argc) {
            databaseName = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(a, "--autoddl") == 0) {
            autoDDL = true;
        } else if (std::strcmp(a, "--statistics") == 0) {
            statistics = true;
        } else if (std::strcmp(a, "--quiet") == 0) {
            quiet = true;
        } else if (a[0] == '-' || !scriptPath.isEmpty()) {
            std::fprintf(stderr, "corvel_ansa_script: unexpected argument '%s' (see --help)\n", a);
            return 2;
        } else {
            scriptPath = QString::fromLocal8Bit(a);
        }
    }
    if (scriptPath.isEmpty()) {
        std::fputs("corvel_ansa_script: no script given (see --help)\n", stderr);
        return 2;
    }
    if (QFileInfo(platform::nativePath(scriptPath)).isDir()) {
        std::fprintf(stderr, "corvel_ansa_script: %s is a folder, not a script file\n", qPrintable(scriptPath));
        return 2;
    }
    std::vector<std::string> lines;
    if (!steps::loadLines(scriptPath, lines)) {
        std::fprintf(stderr, "corvel_ansa_script: cannot read %s: %s\n", qPrintable(scriptPath), qPrintable(platform::lastErrorText().trimmed()));
        return 2;
    }

    const script::ScriptSettings settings = script::defaultScriptSettings();
    ibx::TIBDatabase database;
    ibx::TIBTransaction transaction;
    transaction.Params() = {"read_committed", "rec_version", "nowait"};
    database.SetSQLDialect(settings.value("DefaultDialect").toInt());
    database.SetLoginPrompt(false);
    // As the update-script run sets things up: one transaction, first in the
    // connection's list, for data and DDL statements, and a result dataset
    // in it that receives the rows of queries.
    transaction.SetDefaultDatabase(&database);
    ibx::TIBDataSet results;
    results.SetTransaction(&transaction);
    script::TIBSQLObj engine;
    int status = 0;
    try {
        if (!databaseName.isEmpty()) {
            database.SetDatabaseName(QFile::encodeName(platform::databasePath(databaseName)).toStdString());
            database.Params() = ibx::loginParams();
            database.Open();
            transaction.StartTransaction();
        }
        engine.Query = &lines;
        engine.ScriptFile = QFile::encodeName(platform::nativePath(scriptPath)).toStdString();
        engine.Database = &database;
        engine.Dataset = &results;
        engine.Settings = &settings;
        engine.AutoDDL = autoDDL;
        engine.Statistics = statistics;
        engine.ExecuteScript();
        if (database.Connected()) endTransactions(database, true);
    } catch (const script::EISQLException& e) {
        const QString detail = script::TidyMessage(script::displayText(script::failureText(e)));
        print(stderr, script::dialogSummary(e.MessageNumber(), detail));
        print(stderr, detail);
        status = 1;
    } catch (const std::exception& e) {
        print(stderr, script::displayText(e.what()));
        status = 1;
    }
    if (status != 0 && database.Connected()) {
        try {
            endTransactions(database, false);
        } catch (const std::exception& e) {
            print(stderr, script::displayText(e.what()));
        }
    }
    if (!quiet)
        for (const std::string& line : engine.StatisticsList()) print(stdout, script::displayText(line));
    try {
        engine.TakeCreatedTransactions();  // committed or rolled back above
        results.Close();
        if (database.Connected()) database.Close();
    } catch (const std::exception& e) {
        print(stderr, script::displayText(e.what()));
        if (status == 0) status = 1;
    }
    return status;
}
