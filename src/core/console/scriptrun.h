#pragma once
// What the update-script run works on and reports: its input (the update
// list, the database, the run's rules), the scripts it would run, how the
// restore after a failure came out.  The run itself is
// Maintenance::ScriptRun (maintenance.h, scriptrun.cpp).

#include <QString>
#include <atomic>
#include <functional>

namespace steps {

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

}  // namespace steps
