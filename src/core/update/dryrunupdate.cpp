/*
 * Runs an update's pending scripts on a copy of the database, all through the one Maintenance
 * object it is given. Pending and Run both take their settings from Scripts, so the list shown and
 * the scripts run follow the same rules.
 */
#include "core/update/dryrunupdate.h"

#include <QFileInfo>

namespace steps {

UpdateDryRun::UpdateDryRun(Maintenance& maintenance, const AutoUpdateInput& input, const QString& copy)
    : maintenance_(maintenance), input_(input), copy_(copy) {}

ScriptRunInput UpdateDryRun::Scripts() {
    ScriptRunInput scripts{copy_, input_.updateListPath, input_.programFolder, QString()};
    scripts.interrupted = input_.interrupted;
    scripts.putBackOnFailure = false;
    scripts.stayOnDatabase = true;
    scripts.echoFolder = QFileInfo(copy_).absolutePath();
    return scripts;
}

std::vector<PendingScript> UpdateDryRun::Pending(bool* complete) {
    return maintenance_.PendingScripts(Scripts(), complete);
}

UpdateDryRun::Outcome UpdateDryRun::Run() {
    maintenance_.SetUnattended(true);
    maintenance_.SetErrorFlag(false);
    maintenance_.Host().Log().ClearLog();
    const ScriptRunInput scripts = Scripts();
    bool ran = false;
    maintenance_.RunStep(Step::Script, [&] { ran = maintenance_.ScriptRun(scripts); });
    if (ran) return Outcome::AllRan;
    // A false from ScriptRun covers both cases; whether the run reached the database tells them
    // apart.
    return maintenance_.LastRunReachedDatabase() ? Outcome::Failed : Outcome::Refused;
}

}  // namespace steps
