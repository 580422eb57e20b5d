#pragma once
// The busy window: a title line, a detail line and a looping animation of
// files being copied, shown without a frame while a step blocks the
// user-interface thread.  Blocking work goes through QtBlockingRunner, so the
// animation's timer keeps firing while the step runs.

#include "core/log/busyindicator.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

// A sheet of paper flying from one folder into another, frames 0..34,
// looping while it plays.
class TCopyAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameCount = 35;
    static constexpr int FrameInterval = 50;  // milliseconds per frame

    explicit TCopyAnimation(QWidget* parent = nullptr);

    void play();  // from the first frame, looping until stop()
    void stop();  // keeps the frame it has reached
    bool isPlaying() const;
    int frame() const { return frame_; }

signals:
    void frameChanged(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();

    QTimer* timer_;
    int frame_ = 0;
};

class TfrmAnime : public QWidget, public corelog::BusyIndicator {
    Q_OBJECT
public:
    explicit TfrmAnime(QWidget* parent = nullptr);
    ~TfrmAnime() override;

    void StartAnimation();
    void StopAnimation();

    // BusyIndicator: the detail and title lines, painted at once; Begin
    // shows the window with an empty detail line and starts the animation,
    // End stops it and hides the window.
    void SetDetail(const QString& text) override;
    void SetTitle(const QString& text) override;
    void Begin(const QString& title) override;
    void End() noexcept override;

    QFrame* Panel1;
    QLabel* lblTitle;
    QLabel* lblSyori;
    TCopyAnimation* anmCopy;

protected:
    void showEvent(QShowEvent* event) override;
};
