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
#include "core/console/scriptrun.h"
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
    ibx::TIBQuery ibqTableList;  // the user tables without views, by name (TableExists)

    // Whether the connected database holds a user table of exactly this
    // name, blanks around the catalogue's name ignored.  Reads the table list
    // afresh, in the connection's transaction, and closes it again.
    bool TableExists(const QString& name);
};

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
