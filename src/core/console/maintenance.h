#pragma once
// The maintenance console without its window: the database components the
// steps share, the state the steps and the update wizard read and set
// (unattended mode, error flag, layout flag, the backup record), the script
// session, and the step runner.  The maintenance window reads its fields,
// calls these operations and shows what they report through its
// MaintenanceHost; tests drive the same operations with a recording host.

#include "core/ibx/ibx.h"
#include "core/log/busyindicator.h"
#include "core/script/session.h"
#include "core/console/dbbackup.h"
#include "core/console/maintenancehost.h"
#include "core/console/stephost.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace steps {

// The connection of the steps and its components, set up as every
// connection of the product: login from the settings, SQL dialect 3; its
// transaction is the script transaction (read_committed, rec_version,
// waiting up to 10 seconds on a lock, script::scriptTransactionParams).
struct MaintenanceDatabase {
    MaintenanceDatabase();
    ibx::TIBDatabase ibdMain;
    ibx::TIBTransaction ibtTransaction;
    ibx::TIBSQL ibsqlExe;
    ibx::TIBQuery ibqSelect;
    ibx::TIBQuery ibqTableList;  // the user tables without views, by name

    // Whether the table list (opened by the caller) holds a table of exactly
    // this name, blanks around the catalogue's name ignored.
    bool TableExists(const QString& name);
};

// A script was stopped before one of its statements because the run was
// asked to stop (ScriptRunInput::interrupted); what() names the place.
class EUpdateInterrupted : public std::runtime_error {
public:
    explicit EUpdateInterrupted(const QString& where) : std::runtime_error(where.toStdString()), where_(where) {}
    // The statement that was not run: its file and line.
    const QString& where() const { return where_; }

private:
    QString where_;
};

// What the restore after a failed update run came to.
enum class RestoreOutcome { NotAttempted, Restored, NotRestored };

// What the update-script run works on: the texts of the fields it reads.
struct ScriptRunInput {
    QString databasePath;    // the connection path; may carry "127.0.0.1:" or a server name
    QString updateListPath;  // the update list file
    QString programFolder;   // the update list's relative paths start here
    QString restoreTarget;   // the database file a failed run puts the backup back over
    // Called with the run connected, just before each script runs (the
    // initial script too), with the script's path.  A text it returns fails
    // the run with that report, and the script does not run.
    std::function<QString(const QString& script)> beforeScript = {};
    // Set when the run is to stop: looked at before each script and each
    // statement; the run then fails there (rolled back, and put back as
    // after any failure).
    const std::atomic<bool>* interrupted = nullptr;
    // A failed run puts the database back from this program run's backup
    // (false: a run on a copy that is thrown away, which has no backup).
    bool putBackOnFailure = true;
    // The scripts may reach no other database and create no file beside it
    // (CONNECT, CREATE DATABASE, CREATE SHADOW, ... fail): a run on a copy.
    bool stayOnDatabase = false;
    // The folder of the engine's echo file DEBUG.SQL (empty: the current
    // one): a run on a copy keeps it beside the copy.
    QString echoFolder = {};
};

// A script of the update list that the update-script run would run, as the
// database stands: the initial script where a product's version table is
// missing, and every entry newer than the product's version.
struct PendingScript {
    QString product;  // field 1 of the update list's line
    QString path;     // the script file
    // An entry after a product's initial script: it runs only when it is
    // newer than the version that the initial script sets.
    bool afterInitial = false;
};

// Before an update stops anything: the first file the update list leads
// to (the list itself, each product's script list, initial script and
// listed scripts) that is there but is no regular file (a device, a pipe, a
// socket, a folder), which a run would block on or read forever, with the
// report that refuses the update; empty when there is none.  Missing and
// unreadable files are left to the run, which reports them.
QString NonRegularScriptFile(const ScriptRunInput& input);

class Maintenance {
public:
    explicit Maintenance(MaintenanceHost& host);

    MaintenanceHost& Host() { return host_; }
    MaintenanceDatabase& Db() { return db_; }
    script::ScriptSession& Session() { return session_; }

    bool Unattended() const { return unattended_; }
    void SetUnattended(bool on) { unattended_ = on; }
    bool ErrorFlag() const { return errorFlag_; }
    void SetErrorFlag(bool on) { errorFlag_ = on; }
    bool LayoutFlag() const { return layoutFlag_; }
    void SetLayoutFlag(bool on) { layoutFlag_ = on; }
    const BackupRecord& Backup() const { return backup_; }
    // What RestoreAfterFailure came to since the last ClearLastRestore: a
    // restore cut off by an exception counts as not restored.
    RestoreOutcome LastRestore() const { return lastRestore_; }
    void ClearLastRestore() { lastRestore_ = RestoreOutcome::NotAttempted; }

    // Step runner: the skip entry when the step's check box is clear;
    // otherwise the busy window while `operation` runs.  Outside unattended
    // mode the log is cleared before and shown after.  An exception of the
    // operation goes on to the caller once the window works again and the
    // log has been shown.
    void RunStep(Step step, const std::function<void()>& operation);

    // An error that ends a step or a run, into the log as a red entry with
    // its text, once however many layers it passes (RunStep writes its
    // operation's).
    void LogFailure(const std::exception_ptr& failure);

    // The step operations, on the texts of their fields.
    bool SetupBackupCopy(const QString& oldSetup, const QString& newSetup);
    bool DBBackup(const QString& source, const BackupOptions& options = {});
    bool GenControl(const QString& database);
    // Runs the pending update scripts of every product of the update list;
    // on a failure after connecting, the database is put back from this
    // run's backup.  True only when every product was processed.
    bool ScriptRun(const ScriptRunInput& input);
    // The scripts ScriptRun would run, in order, read from the database as
    // it stands; nothing is run and nothing is written to the log.  A
    // product whose version table is missing lists its initial script and
    // then every entry (the initial script sets the version); at a product
    // that ScriptRun would refuse (missing files, no valid version) the list
    // ends, as the run would.  `complete`, when given, tells whether every
    // product was looked at (false: the list ended early, or a product's
    // initial script was listed).  Errors of the connection pass out.
    std::vector<PendingScript> PendingScripts(const ScriptRunInput& input, bool* complete = nullptr);
    // After a failed update run: puts the database back from this run's
    // backup, or says why it cannot; LastRestore() tells which.
    void RestoreAfterFailure(const QString& target);

    // Runs one script, given as lines, in the script session.  True when
    // every statement ran; false when the engine stopped on a failure, which
    // the host has shown.  Other errors pass out.  `scriptFile` is the file
    // the lines were read from (failures name it), empty for typed lines.
    bool ExecuteScriptFile(const std::vector<std::string>& lines, const QString& scriptFile = {});
    // Whether the last ScriptRun got past its update list checks and went on
    // to the database: a failure from there is put back (false: it stopped
    // with nothing changed).
    bool LastRunReachedDatabase() const { return lastRunReachedDatabase_; }
    // Where the last failure of ExecuteScriptFile is (failurePosition), or
    // empty.
    const QStringList& LastFailurePosition() const { return lastFailurePosition_; }
    // What the engine said of that failure, as its error dialog shows it (the
    // detail, without the place), or empty.
    const QString& LastFailureText() const { return lastFailureText_; }

private:
    MaintenanceHost& host_;
    bool unattended_ = false;
    bool errorFlag_ = false;
    bool layoutFlag_ = false;
    BackupRecord backup_;
    RestoreOutcome lastRestore_ = RestoreOutcome::NotAttempted;
    bool lastRunReachedDatabase_ = false;
    QStringList lastFailurePosition_;
    QString lastFailureText_;
    std::exception_ptr loggedFailure_;
    // The ScriptRun's stop flag and run rules, while it runs.
    const std::atomic<bool>* interrupted_ = nullptr;
    bool stayOnDatabase_ = false;
    QString echoFolder_;
    MaintenanceDatabase db_;
    script::ScriptSession session_;
};

}  // namespace steps
