/*
 * Tries an update's pending scripts on the database copy at copy_, with Maintenance doing the
 * work. Scripts builds the input afresh for both Pending and Run, so the two cannot differ in
 * their settings.
 */
#include "core/update/rehearsal.h"

#include <QFileInfo>

namespace steps {

UpdateRehearsal::UpdateRehearsal(Maintenance& maintenance, const AutoUpdateInput& input, const QString& copy)
    : maintenance_(maintenance), input_(input), copy_(copy) {}

ScriptRunInput UpdateRehearsal::Scripts() {
    ScriptRunInput scripts{copy_, input_.updateListPath, input_.programFolder, QString()};
    scripts.interrupted = input_.interrupted;
    scripts.putBackOnFailure = false;
    scripts.stayOnDatabase = true;
    scripts.echoFolder = QFileInfo(copy_).absolutePath();
    return scripts;
}

std::vector<PendingScript> UpdateRehearsal::Pending(bool* complete) {
    return maintenance_.PendingScripts(Scripts(), complete);
}

UpdateRehearsal::Outcome UpdateRehearsal::Run() {
    maintenance_.SetUnattended(true);
    maintenance_.SetErrorFlag(false);
    maintenance_.Host().Log().ClearLog();
    const ScriptRunInput scripts = Scripts();
    // Starts false so that a step which ends without ScriptRun having returned true is not
    // reported as AllRan.
    bool ran = false;
    maintenance_.RunStep(Step::Script, [&] { ran = maintenance_.ScriptRun(scripts); });
    if (ran) return Outcome::AllRan;
    return maintenance_.LastRunReachedDatabase() ? Outcome::Failed : Outcome::Refused;
}

}  // namespace steps
