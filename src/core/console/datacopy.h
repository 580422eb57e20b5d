#pragma once
// Data migration: the product's database becomes a copy of the new, empty
// database of the current release, which the copy tool then fills with the
// rows of the listed tables from the work database, without a question.

#include "core/console/stephost.h"

#include <QString>
#include <QStringList>

namespace steps {

// The copy tool window as the data migration drives it.  The presses run
// the buttons' handlers as a click would; what they throw reaches the caller.
class CopyToolControl {
public:
    virtual ~CopyToolControl() = default;
    // The path fields of the source ("元DB") and the target ("先DB").
    virtual void SetDatabasePaths(const QString& source, const QString& target) = 0;
    // The DB update kind, without output lines.
    virtual void SelectDBUpdate() = 0;
    virtual void SetLogOutput(bool on) = 0;
    // Whether the bank and branch master transfer follows the tables.
    virtual void SetGinkoMove(bool on) = 0;
    // Whether a run starts without its confirmation question.
    virtual void SetSilent(bool on) = 0;
    // Whether a DB update compares each copied table with its source.
    virtual void SetVerify(bool on) = 0;
    // How many tables of the database `source` the check-list file names;
    // asked before anything is connected or replaced.  Throws when either
    // cannot be read.
    virtual std::size_t ListedTables(const QString& source, const QString& tableList) = 0;
    // The tables of the last run that failed or differed from their source.
    virtual QStringList TablesNotCopied() = 0;
    virtual void PressClear() = 0;
    // The connect buttons; both connections are closed while the window is
    // not showing, so a press connects and fills the table list.
    virtual void PressSourceConnect() = 0;
    virtual void PressTargetConnect() = 0;
    // Ticks exactly the source tables that the check-list file names.
    virtual void LoadCheckedList(const QString& fileName) = 0;
    // Shows the window without making it modal and paints it.
    virtual void ShowTool() = 0;
    // The whole run, inside the press.
    virtual void PressCreate() = 0;
    // Lets pending window messages run.
    virtual void LetMessagesRun() = 0;
    // Closes the window, which closes both connections.
    virtual void CloseTool() = 0;
};

// The texts of the maintenance window's fields.  A database path may carry a
// host prefix ("127.0.0.1:"); its file is then the path after the prefix.
struct DataCopyInput {
    QString newDatabase;      // the new, empty database; copied, never changed
    QString productDatabase;  // replaced by the copy; the target of the rows
    QString workDatabase;     // the source of the rows
    QString tableList;        // check-list file naming the tables to copy
    bool ginkoMove = false;   // the bank and branch master transfer follows
};

// True when the copy tool's run was started and has returned; false when a
// check or a file operation before it failed (said in the log; a new or
// product database in the server's backup lock through the host's error
// report).  The table
// list must name a table of the work database before the product's
// database is replaced.  What the copy tool reports does not change the
// result, but a table that failed or differed gets one red entry before the
// last one; an error that leaves one of its handlers passes out once the
// window is closed.
bool DBCopy(const DataCopyInput& input, StepHost& host, CopyToolControl& tool);

}  // namespace steps
