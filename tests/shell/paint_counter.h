#pragma once
// Counts the paint events a widget receives, to tell "painted at once" from
// "painted when the event loop gets to it".

#include <QEvent>
#include <atomic>
#include <QObject>
#include <QWidget>

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    std::atomic<int> count{0};  // read by work on another thread

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};
