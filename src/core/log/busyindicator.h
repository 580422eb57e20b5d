#pragma once
// The busy window as the operations see it: shown with a title line while a
// step blocks the user-interface thread, a detail line that the step sets
// before each blocking phase, and an animation that keeps moving meanwhile.

#include <QString>

namespace corelog {

class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    virtual void SetDetail(const QString& text) = 0;  // sets the detail line and repaints at once
    virtual void SetTitle(const QString& text) = 0;   // sets the title line and repaints at once
    // Shows the window with `title` and an empty detail line, paints it and
    // starts the animation.
    virtual void Begin(const QString& title) = 0;
    // Stops the animation and hides the window.
    virtual void End() noexcept = 0;
};

// The busy window for one scope: shown at construction, hidden however the
// scope is left.
class BusyScope {
public:
    BusyScope(BusyIndicator& busy, const QString& title) : busy_(busy) { busy_.Begin(title); }
    ~BusyScope() { busy_.End(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyIndicator& busy_;
};

// A count of items done, shown while a run goes through a list (the update
// scripts of one product).  Released by its owner when the list is done.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void StepTo(int n) = 0;  // item n of the total is being done; repaints at once
};

}  // namespace corelog
