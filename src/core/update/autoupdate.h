#pragma once
// The automatic update sequence behind the update wizard's "更新開始": the
// database service is stopped, the database backed up, the service started
// again and waited for, then the pending scripts run (or, after a failed
// backup, the update is abandoned), and the database server is started.
// The wizard keeps what is its own: the path checks before, the cursor, its
// disabled state and the modal log after.

#include "core/console/maintenance.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace steps {

// How long the sequence waits for the service after starting it.
inline constexpr std::uint32_t kServiceWaitMs = 5000;

struct AutoUpdateInput {
    QString databasePath;      // the database file to back up and, after a failure, to put back
    QString scriptConnection;  // the same database as the scripts reach it ("127.0.0.1:" or a server name first)
    QString updateListPath;    // the update list file
    QString programFolder;     // the update list's relative paths start here
    // An interrupted update's backup goes back even where the database may
    // have been used since, and the work since is lost; the log says so.
    // Off, such an update stops before anything changes.
    bool putBackInterrupted = false;
    // Set when the program is asked to stop (SIGINT, SIGTERM).  The update
    // then stops where it can stop safely: before the service is stopped,
    // during the backup's copy or the wait for the service, before a script
    // or the next statement of one.  Stopped once scripts have run, it ends
    // as a failed update does: rolled back and put back from the backup.  A
    // restore and a put-back, once begun, are never cut short.
    const std::atomic<bool>* interrupted = nullptr;
    // The wait for the service after its start (a caller whose service
    // manager only answers needs none).
    std::uint32_t serviceWaitMs = kServiceWaitMs;
};

// How an automatic update ended.
enum class AutoUpdateResult {
    Updated,     // every pending script ran, or none was pending
    PutBack,     // it failed, and the database is as it was before the update
    Refused,     // it stopped before anything changed
    NotPutBack,  // it failed and the database could not be put back: the journal stays
};

// Runs the sequence in unattended mode: the steps show no log of their own,
// and their entries gather in one log, cleared first.  Unattended mode stays
// on; the caller switches it off when it shows the log.  An exception of a
// step skips the rest of the sequence and passes out.
//
// After the backup an update journal beside the database names the backup
// and where the database stood, and before each script the run adds where
// it stands then (updatejournal.h); the journal goes once the database is
// updated or put back.  An update that finds one left behind checks, with
// the service stopped, whether anything but the interrupted run has
// attached the database since: if not, it puts that backup back, so that an
// update cut off part-way and the next one together take the database from
// the old version to the new; if so, or where it cannot tell, it stops with
// the database, the backup and the journal as they are (unless
// `putBackInterrupted`), and the service is started again.  One cut off
// before its first script leaves nothing to put back: its journal goes and
// the update goes on.  A journal that cannot be read, or whose backup is
// missing or changed, stops the update before anything is touched.
AutoUpdateResult AutoUpdate(Maintenance& maintenance, const AutoUpdateInput& input);

// How an update that an error ended (AutoUpdate let it out) came out: as
// its restore came out, else, with no restore, NotPutBack while its journal
// is beside the database (scripts may have run) and Refused otherwise.
AutoUpdateResult ResultAfterError(const Maintenance& maintenance, const AutoUpdateInput& input);

}  // namespace steps
