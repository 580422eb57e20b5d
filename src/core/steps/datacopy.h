#pragma once
// Data migration: the product's database becomes a copy of the new, empty
// database of the current release, which the copy tool then fills with the
// rows of the listed tables from the work database, without a question.

#include "core/copy/copyengine.h"
#include "core/steps/stephost.h"

#include <QString>

namespace steps {

// The texts of the maintenance window's fields.  A database path may carry a
// host prefix ("127.0.0.1:"); its file is then the path after the prefix.
struct DataCopyInput {
    QString newDatabase;      // the new, empty database; copied, never changed
    QString productDatabase;  // replaced by the copy; the target of the rows
    QString workDatabase;     // the source of the rows
    QString tableList;        // check-list file naming the tables to copy
    bool ginkoMove = false;   // the bank and branch master transfer follows
};

// True when the copy run was started and has returned; false when a check
// or a file operation before it failed (said in the log; a new or product
// database in the server's backup lock through the host's error report).
// The table list is read once, and must name a table of the work database
// before the product's database is replaced.  The run is the copy tool's:
// `tool` is its host (the copy tool window shows it, ShowRun and CloseRun)
// on `connections`, the tool's own, whose lists the window shows.  What the
// run reports does not change the result, but a table that failed or
// differed gets one red entry before the last one; an error that leaves the
// run passes out once the tool is closed.
bool DBCopy(const DataCopyInput& input, StepHost& host, copy::CopyConnections& connections, copy::CopyHost& tool);

}  // namespace steps
