// The program's database operations in a process of their own, for tests
// that kill it part-way with SIGKILL:
//   kill_target backup DB            the backup step (steps::DBBackup)
//   kill_target script DB SCRIPT     one script through the script engine on
//                                    127.0.0.1:DB, committed at its end as
//                                    the update run commits
//   kill_target restore DB BACKUP    the restore step (steps::DBRestore),
//                                    with a service manager that only answers
//   kill_target update DB FOLDER     the automatic update (steps::AutoUpdate)
//                                    of DB with the update list in the program
//                                    folder FOLDER, the service really stopped
//                                    and started
//   kill_target update-scripted DB FOLDER
//                                    the same with a service manager that
//                                    only answers, no wait for the service
//                                    and no server start; its last line is
//                                    "result: <how the update ended>"
//   kill_target replace NEW DB       the data migration's replacement of the
//                                    product database DB by a copy of NEW
// Exit status 0 when the operation succeeded, 1 when it failed, 2 for a bad
// command line.  The step's log goes to standard error.

#include "RecordingHost.h"
#include "RecordingMaintenanceHost.h"
#include "ScriptedServiceManager.h"
#include "core/ibx/ibx.h"
#include "core/script/settings.h"
#include "core/script/session.h"
#include "core/service/servicemanager.h"
#include "core/update/autoupdate.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/process.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void printLog(const testsupport::RecordingHost& host) {
    for (const QString& e : host.events) std::fprintf(stderr, "%s\n", e.toLocal8Bit().constData());
}

int backup(const QString& database) {
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    const bool ok = steps::DBBackup({database}, host, record);
    printLog(host);
    return ok ? 0 : 1;
}

int restore(const QString& database, const QString& backupFile) {
    testsupport::ScriptedServiceManager scm;
    scm.reads = {service::Status{service::Stopped, 0, 0}, service::Status{service::Running, 0, 0}};
    service::setServiceManager(&scm);
    testsupport::RecordingHost host;
    steps::BackupRecord record;
    record.BackupFileName = backupFile;
    const bool ok = steps::DBRestore(database, record, host);
    service::setServiceManager(nullptr);
    printLog(host);
    return ok ? 0 : 1;
}

// Log entries go out as they are written: a killed run prints nothing at
// its end.
class PrintingHost : public testsupport::RecordingMaintenanceHost {
public:
    void WriteError(const QString& text) override { print("error: " + text); }
    void WriteInfo(const QString& text) override { print("info: " + text); }
    void WriteText(const QString& text) override { print("text: " + text); }

private:
    void print(const QString& entry) {
        events << entry;
        std::fprintf(stderr, "%s\n", entry.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

int update(const QString& database, const QString& programFolder) {
    PrintingHost host;
    steps::Maintenance maintenance(host);
    int status = 0;
    try {
        steps::AutoUpdate(maintenance, {database, "127.0.0.1:" + database,
                                        programFolder + QStringLiteral("/差分Orvaneシリーズ.txt"), programFolder});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    return status != 0 || maintenance.ErrorFlag() ? 1 : 0;
}

// The update as the core's tests run it: the service only answers, so the
// server keeps running and the scripts reach it through 127.0.0.1.
int updateScripted(const QString& database, const QString& programFolder) {
    testsupport::ScriptedServiceManager scm;
    scm.reads = {service::Status{service::Running, 0, 0}};
    service::setServiceManager(&scm);
    platform::setProcessStarterForTesting([](const QString&, const QStringList&) { return true; });
    PrintingHost host;
    steps::Maintenance maintenance(host);
    steps::AutoUpdateInput input{database, "127.0.0.1:" + database,
                                 programFolder + QStringLiteral("/差分Orvaneシリーズ.txt"), programFolder};
    input.serviceWaitMs = 0;
    const char* result = "exception";
    try {
        switch (steps::AutoUpdate(maintenance, input)) {
        case steps::AutoUpdateResult::Updated:
            result = "updated";
            break;
        case steps::AutoUpdateResult::PutBack:
            result = "put back";
            break;
        case steps::AutoUpdateResult::Refused:
            result = "refused";
            break;
        case steps::AutoUpdateResult::NotPutBack:
            result = "not put back";
            break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    service::setServiceManager(nullptr);
    std::fprintf(stderr, "result: %s\n", result);
    return 0;
}

// As the data migration replaces the product database: both held, the
// replaced file's owner kept.
int replace(const QString& newDatabase, const QString& database) {
    platform::CopyOptions options;
    options.keepTargetOwnership = true;
    options.holdFiles = true;
    if (platform::copyFile(newDatabase, database, options)) return 0;
    std::fprintf(stderr, "%s", platform::lastErrorText().toLocal8Bit().constData());
    return 1;
}

// The script's lines as bytes, without line ends.
bool readLines(const QString& path, std::vector<std::string>& lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line.toStdString());
    }
    return true;
}

// Wired as the update-script run wires its script session: one
// read-committed transaction for data and DDL, and what is still open
// committed once the script has run to its end.
int runScript(const QString& database, const QString& scriptPath) {
    std::vector<std::string> lines;
    if (!readLines(scriptPath, lines)) return 2;
    script::ScriptSession session;
    ibx::TIBDatabase& db = session.Database();
    ibx::TIBTransaction transaction;
    transaction.Params() = {"read_committed", "rec_version", "nowait"};
    db.SetSQLDialect(session.Settings().value("DefaultDialect").toInt());
    transaction.SetDefaultDatabase(&db);
    session.Use(db, transaction);
    int status = 0;
    try {
        db.SetDatabaseName("127.0.0.1:" + QFile::encodeName(database).toStdString());
        db.Params() = ibx::loginParams();
        db.Open();
        transaction.StartTransaction();
        script::RunOptions options;
        options.statistics = false;
        const script::ScriptOutcome outcome = session.Execute(lines, options);
        if (!outcome.ok) {
            std::fprintf(stderr, "%s\n", outcome.failure->what());
            status = 1;
        } else {
            session.EndTransactions(true);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    try {
        session.EndTransactions(false);
        if (session.Results()) session.Results()->Close();
        if (db.Connected()) db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "backup") return backup(args[1]);
    if (args.size() == 3 && args[0] == "script") return runScript(args[1], args[2]);
    if (args.size() == 3 && args[0] == "restore") return restore(args[1], args[2]);
    if (args.size() == 3 && args[0] == "update") return update(args[1], args[2]);
    if (args.size() == 3 && args[0] == "update-scripted") return updateScripted(args[1], args[2]);
    if (args.size() == 3 && args[0] == "replace") return replace(args[1], args[2]);
    std::fputs(
        "usage: kill_target backup DB | script DB SCRIPT | restore DB BACKUP | update DB FOLDER | "
        "update-scripted DB FOLDER | replace NEW DB\n",
        stderr);
    return 2;
}
