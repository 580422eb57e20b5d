#pragma once
// The processing log as the operations see it.  The log window implements
// it; tests record entries with their own implementation.

#include <QString>

namespace corelog {

class ProcessLog {
public:
    virtual ~ProcessLog() = default;
    virtual void WriteError(const QString& text) = 0;  // red
    virtual void WriteInfo(const QString& text) = 0;   // blue
    virtual void WriteText(const QString& text) = 0;   // black
    virtual void ClearLog() = 0;
};

}  // namespace corelog
