#pragma once
// A step host for tests: records log entries, detail lines, error reports
// and the wait cursor, in one ordered list.

#include "core/console/stephost.h"

#include <QRegularExpression>
#include <QStringList>

namespace testsupport {

class RecordingHost : public steps::StepHost, public corelog::ProcessLog {
public:
    // Everything in order: "error: ...", "info: ...", "text: ...",
    // "detail: ...", "abort: ...", "cursor: on/off", "clear".
    QStringList events;

    corelog::ProcessLog& Log() override { return *this; }
    void SetDetail(const QString& text) override { events << "detail: " + text; }
    void AbortWithError(const QString& text) override {
        events << "abort: " + text;
        WriteError(text);
    }
    void SetWaitCursor(bool on) override { events << (on ? "cursor: on" : "cursor: off"); }

    void WriteError(const QString& text) override { events << "error: " + text; }
    void WriteInfo(const QString& text) override { events << "info: " + text; }
    void WriteText(const QString& text) override { events << "text: " + text; }
    void ClearLog() override { events << "clear"; }

    // Only the log entries ("error: ", "info: ", "text: ").
    QStringList entries() const {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith("error: ") || e.startsWith("info: ") || e.startsWith("text: ")) out << e;
        return out;
    }
    QStringList aborts() const { return events.filter(QRegularExpression("^abort: ")); }
};

}  // namespace testsupport
