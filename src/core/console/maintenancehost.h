#pragma once
// What the maintenance operations need from the window that runs them, apart
// from the operations themselves: a window can implement it without taking
// in the data-access layer and the script engine.

#include "core/log/busyindicator.h"
#include "core/console/stephost.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace script {
struct ScriptOutcome;
struct StatementProgress;
}  // namespace script

namespace steps {

// The maintenance steps, one per step button.
enum class Step { SetupBackup, DBBackup, DataCopy, Gen, Script };

// What the operations need from the window that runs them, beyond the
// step host's log, detail line, error report and wait cursor.
class MaintenanceHost : public StepHost {
public:
    virtual corelog::BusyIndicator& Busy() = 0;
    // The step's run check box.
    virtual bool StepChecked(Step step) = 0;
    // Shows the processing log modally; returns when the user closed it.
    virtual void ShowLog() = 0;
    // The window takes no input while a step runs.
    virtual void SetWorking(bool working) = 0;
    // A step has run (or was skipped) and its log has been shown.
    virtual void StepFinished(Step step) {}
    // A progress window for `total` items, shown; released by the caller.
    virtual std::unique_ptr<corelog::ProgressIndicator> NewProgress(int total, const QString& unit,
                                                                    const QString& title) = 0;
    // A script is about to run / has run.  A failure of the engine is shown
    // to the user (modally) before ScriptEnded returns.  After an error that
    // is no engine failure, the outcome is empty.
    virtual void ScriptStarting(const std::vector<std::string>& lines) {}
    virtual void ScriptEnded(const script::ScriptOutcome& outcome) = 0;
    // A statement of the running script is about to run (a host without
    // windows shows where the script is).
    virtual void StatementStarting(const script::StatementProgress& progress) {}
};

}  // namespace steps
