#pragma once
// The automatic update's scripts tried on a private copy of the database:
// the support engineer's dry run of a customer's update.  The copy is the
// dry run's (dryrun.h), and this runs in the dry run's confined process:
// on the copy the pending scripts of the update list run in order with the
// update run's rules and log entries.  Nothing of the update's own sequence
// runs: no service is stopped or started, and no backup, journal or
// configuration file is written.

#include "core/update/autoupdate.h"
#include "core/console/maintenance.h"

#include <QString>
#include <vector>

namespace steps {

class UpdateDryRun {
public:
    // On `copy`, a dry run's copy of the database that
    // `input.scriptConnection` names, opened embedded; the engine's echo
    // file goes beside it.
    UpdateDryRun(Maintenance& maintenance, const AutoUpdateInput& input, const QString& copy);

    // The scripts the update would run, as the copy stands.
    // `complete` as Maintenance::PendingScripts tells it.
    std::vector<PendingScript> Pending(bool* complete = nullptr);

    // How the update's scripts would end.
    enum class Outcome {
        AllRan,   // every pending script ran (or none was pending)
        Failed,   // a script, the connection or a version check failed: the update would put its backup back
        Refused,  // the update list cannot be used: the update would stop with nothing changed
    };

    // Runs them on the copy as the update's script step does: unattended,
    // the log cleared first, a commit after each script.  The scripts may
    // reach no other database.  A failure puts nothing back (there is no
    // backup: the copy is thrown away).  After a failed script,
    // Maintenance::LastFailurePosition() says where.
    Outcome Run();

private:
    ScriptRunInput Scripts();

    Maintenance& maintenance_;
    AutoUpdateInput input_;
    QString copy_;
};

}  // namespace steps
