#pragma once
// A maintenance host for tests of the update run and the automatic update:
// records what the operations report, in order, and needs no window.

#include "core/console/maintenance.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>

namespace testsupport {

// Everything the operations report, in order: log entries ("error: ",
// "info: ", "text: "), "abort: ", "busy: <title>", "title: ", "detail: ",
// "end busy", "progress: <total>", "step n", "script: ok|failed", "log shown".
class RecordingMaintenanceHost : public steps::MaintenanceHost,
                                 public corelog::ProcessLog,
                                 public corelog::BusyIndicator {
public:
    QStringList events;
    bool checked = true;
    // Called as each script is about to run.
    std::function<void()> onScriptStarting;

    corelog::ProcessLog& Log() override { return *this; }
    void SetDetail(const QString& text) override { events << "detail: " + text; }
    void AbortWithError(const QString& text) override {
        events << "abort: " + text;
        WriteError(text);
    }
    void SetWaitCursor(bool) override {}
    corelog::BusyIndicator& Busy() override { return *this; }
    bool StepChecked(steps::Step) override { return checked; }
    void ShowLog() override { events << "log shown"; }
    void SetWorking(bool) override {}
    std::unique_ptr<corelog::ProgressIndicator> NewProgress(int total, const QString&, const QString&) override {
        events << QStringLiteral("progress: %1").arg(total);
        struct Progress : corelog::ProgressIndicator {
            QStringList& events;
            explicit Progress(QStringList& e) : events(e) {}
            void StepTo(int n) override { events << QStringLiteral("step %1").arg(n); }
            ~Progress() override { events << "progress released"; }
        };
        return std::make_unique<Progress>(events);
    }
    void ScriptStarting(const std::vector<std::string>&) override {
        if (onScriptStarting) onScriptStarting();
    }
    void ScriptEnded(const script::ScriptOutcome& outcome) override {
        events << (outcome.ok ? "script: ok" : "script: failed");
        if (outcome.failure) failure = outcome.failure->what();
    }
    std::string failure;  // the text of the last script's failure

    void WriteError(const QString& text) override { events << "error: " + text; }
    void WriteInfo(const QString& text) override { events << "info: " + text; }
    void WriteText(const QString& text) override { events << "text: " + text; }
    void ClearLog() override { events << "clear"; }

    void SetTitle(const QString& text) override { events << "title: " + text; }
    void Begin(const QString& title) override { events << "busy: " + title; }
    void End() noexcept override { events << "end busy"; }

    QStringList aborts() const { return events.filter(QRegularExpression("^abort: ")); }
};

}  // namespace testsupport
