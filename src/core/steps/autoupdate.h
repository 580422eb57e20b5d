#pragma once
// The automatic update sequence behind the update wizard's "更新開始": the
// database service is stopped, the database backed up, the service started
// again and waited for, then the pending scripts run (or, after a failed
// backup, the update is abandoned), and the database server is started.
// The wizard keeps what is its own: the path checks before, the cursor, its
// disabled state and the modal log after.

#include "core/steps/maintenance.h"

#include <QString>

namespace steps {

struct AutoUpdateInput {
    QString databasePath;      // the database file to back up and, after a failure, to put back
    QString scriptConnection;  // the same database as the scripts reach it ("127.0.0.1:" or a server name first)
    QString updateListPath;    // the update list file
    QString programFolder;     // the update list's relative paths start here
};

// Runs the sequence in unattended mode: the steps show no log of their own,
// and their entries gather in one log, cleared first.  Unattended mode stays
// on; the caller switches it off when it shows the log.  An exception of a
// step skips the rest of the sequence and passes out.
void AutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input);

// How long the sequence waits for the service after starting it.
inline constexpr std::uint32_t kServiceWaitMs = 5000;

}  // namespace steps
