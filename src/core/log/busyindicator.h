#pragma once
// What a step operation may do with the busy window while it runs: put a new
// detail line on it and have it painted before the next blocking phase.

#include <QString>

namespace corelog {

class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void SetDetail(const QString& text) = 0;  // sets the detail line and repaints at once
};

}  // namespace corelog
