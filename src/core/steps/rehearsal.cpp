/*
 * Copies the database on construction, then lists or runs the update scripts against that copy.
 * Pending and Run both build their input with Scripts, so they work from the same paths and rules.
 */
#include "core/steps/rehearsal.h"

namespace steps {

namespace {

// The flag of a rehearsal that nothing interrupts.
const std::atomic<bool> kNeverInterrupted{false};

}  // namespace

UpdateRehearsal::UpdateRehearsal(Maintenance& maintenance, const AutoUpdateInput& input)
    : maintenance_(maintenance),
      input_(input),
      copy_(input.scriptConnection, trialCopyFolder(), input.interrupted ? *input.interrupted : kNeverInterrupted) {}

ScriptRunInput UpdateRehearsal::Scripts() {
    // The restore target stays empty because putBackOnFailure is false.
    ScriptRunInput scripts{copy_.path(), input_.updateListPath, input_.programFolder, QString()};
    scripts.interrupted = input_.interrupted;
    scripts.putBackOnFailure = false;
    scripts.stayOnDatabase = true;
    return scripts;
}

std::vector<PendingScript> UpdateRehearsal::Pending() { return maintenance_.PendingScripts(Scripts()); }

UpdateRehearsal::Outcome UpdateRehearsal::Run() {
    maintenance_.SetUnattended(true);
    maintenance_.SetErrorFlag(false);
    maintenance_.Host().Log().ClearLog();
    const ScriptRunInput scripts = Scripts();
    bool ran = false;
    maintenance_.RunStep(Step::Script, [&] { ran = maintenance_.ScriptRun(scripts); });
    if (ran) return Outcome::AllRan;
    // ScriptRun sets this flag once the update list has been read: a missing list gives Refused, a
    // failed connection Failed.
    return maintenance_.LastRunReachedDatabase() ? Outcome::Failed : Outcome::Refused;
}

}  // namespace steps
