/*
 * Checks the two windows that show progress during long work, one with a count and a bar, the
 * other with a moving picture. Both have to paint at the moment they are changed, because their
 * callers may not return to the event loop soon; paint counters attached to single widgets prove
 * it. The animation tests run real blocking work through the runner and watch frames arrive
 * meanwhile. The bar's range belongs to the caller, and showing the count window puts the count
 * back to one.
 */
#include "paint_counter.h"
#include "shell/QtBlockingRunner.h"
#include "shell/frm_Anime.h"
#include "shell/frm_ProgressBar.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct CountCase {
    const char* name;
    int n;
    int total;
    const char* unit;
    const char* expected;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ProgressCountLine : public ::testing::TestWithParam<CountCase> {};

// CountLine needs no window, so the text is checked apart from any widget.
TEST_P(ProgressCountLine, IsBuiltFromTheNumbersAndTheUnit) {
    const CountCase& c = GetParam();
    EXPECT_EQ(TfrmProgressBar::CountLine(c.n, c.total, QString::fromUtf8(c.unit)), QString::fromUtf8(c.expected));
}

// With a total the line reads "n unit ／ total unit". An empty unit leaves its blanks behind, as in
// "3  ／ 10 ", and a total of 0 or less drops the second half.
INSTANTIATE_TEST_SUITE_P(Lines, ProgressCountLine,
                         ::testing::Values(CountCase{"with_total", 3, 10, "人", "3 人 ／ 10 人"},
                                           CountCase{"empty_unit", 3, 10, "", "3  ／ 10 "},
                                           CountCase{"no_total", 1, 0, "人", "1 人"},
                                           CountCase{"negative_total", 12, -5, "件", "12 件"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindow, ShowPutsCountOneAndTheStoredTitleAndStepToAdvancesByTen) {
    TfrmProgressBar w;
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("データ作成中・・・"));
    w.SetMaxCount(3);
    w.SetUnitText(QString());
    w.SetTitle(QStringLiteral("帳票データ更新中…"));
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("帳票データ更新中…"));  // before the window is shown
    // Spoils the label on purpose: show() has to write the stored title again and not rely on what
    // the label holds.
    w.lblTitle->setText(QStringLiteral("other"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.lblTitle->text(), QStringLiteral("帳票データ更新中…"));
    EXPECT_EQ(w.lbl_NINZU->text(), QStringLiteral("1  ／ 3 "));
    EXPECT_EQ(w.dxfpbProgress->value(), 0);

    // The caller owns the range: 10 per step, full after the last one.
    w.dxfpbProgress->setMaximum(30);
    w.dxfpbProgress->setValue(0);
    // Attached after the set-up above, so the count covers the steps alone. No event loop runs
    // inside the loop, which means a paint that was merely scheduled would not be counted.
    PaintCounter paints(w.dxfpbProgress);
    for (int i = 1; i <= 3; ++i) {
        w.StepTo(i);
        EXPECT_EQ(w.dxfpbProgress->value(), 10 * i);
        EXPECT_EQ(w.lbl_NINZU->text(), TfrmProgressBar::CountLine(i, 3, QString()));
        EXPECT_EQ(paints.count, i) << "StepTo must paint at once";
    }
    EXPECT_EQ(w.dxfpbProgress->text(), QStringLiteral("100%"));
    // Step 4 would be 40, beyond the maximum of 30.
    w.StepTo(4);
    EXPECT_EQ(w.dxfpbProgress->value(), 30) << "a step past the end keeps the bar full";
}

TEST(ProgressWindow, WithoutTotalShowsOnlyNumberAndUnit) {
    // No total, unit or title is set here, so the window shows its defaults: the unit 人 and no
    // second half.
    TfrmProgressBar w;
    w.show();
    EXPECT_EQ(w.lbl_NINZU->text(), QStringLiteral("1 人"));
    EXPECT_EQ(w.lblTitle->text(), QString()) << "the stored title (empty) replaces the design text";
    w.StepTo(7);
    EXPECT_EQ(w.lbl_NINZU->text(), QStringLiteral("7 人"));
}

// The busy window as the step runner uses it: shown, painted, animation
// started, then blocking work through the runner.
class BusyWindow : public ::testing::Test {
protected:
    TfrmAnime anime;
    // Used directly through run() and not installed as the global runner.
    shell::QtBlockingRunner runner;

    void SetUp() override {
        anime.lblTitle->setText(QStringLiteral("データベースバックアップ中"));
        anime.lblSyori->setText(QString());
        anime.show();
        // A fatal failure in SetUp keeps the test body from running with a window that did not
        // appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&anime));
        anime.repaint();
    }
};

TEST_F(BusyWindow, AnimationKeepsMovingAndPaintingWhileWorkBlocks) {
    EXPECT_EQ(anime.size(), QSize(402, 97));
    EXPECT_FALSE(anime.anmCopy->isPlaying()) << "not playing at creation";

    std::atomic<int> frames{0};
    // Owns the connection. It is destroyed before the counter the lambda refers to, so no late
    // frame can reach a dead local.
    QObject context;
    QObject::connect(anime.anmCopy, &TCopyAnimation::frameChanged, &context, [&] { ++frames; });
    PaintCounter paints(anime.anmCopy);
    anime.StartAnimation();
    // Starting may itself show a frame and paint. Both counters go back to 0 so that they hold
    // just what happens during the work.
    frames = 0;
    paints.count = 0;

    // The work blocks until it has seen the animation move and repaint (at
    // most 10 s), so a slow machine does not decide the outcome.
    runner.run([&] {
        for (int i = 0; i < 1000 && (frames < 3 || paints.count < 2); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_GE(frames, 3) << TCopyAnimation::FrameInterval << " ms a frame";
    EXPECT_GE(paints.count, 2);

    anime.StopAnimation();
    const int stoppedAt = anime.anmCopy->frame();
    frames = 0;
    // Four frame intervals are long enough for a timer still running to give itself away.
    QTest::qWait(4 * TCopyAnimation::FrameInterval);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(anime.anmCopy->frame(), stoppedAt);
}

TEST_F(BusyWindow, AnimationLoopsOverItsFrames) {
    std::vector<int> seen;
    QObject context;
    QObject::connect(anime.anmCopy, &TCopyAnimation::frameChanged, &context, [&](int f) { seen.push_back(f); });
    anime.StartAnimation();
    QElapsedTimer clock;
    clock.start();
    while (seen.size() <= std::size_t(TCopyAnimation::FrameCount + 2) && clock.elapsed() < 10000) QTest::qWait(10);
    anime.StopAnimation();
    ASSERT_GT(seen.size(), std::size_t(TCopyAnimation::FrameCount + 2));
    EXPECT_EQ(seen.front(), 0);
    // Each frame follows the one before by one, and FrameCount - 1 is followed by 0. A skipped or
    // repeated frame breaks the chain.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % TCopyAnimation::FrameCount);
}

TEST_F(BusyWindow, SetDetailShowsTheTextAndPaintsAtOnce) {
    // Called through the interface, which shows that the window's own SetDetail is reached that
    // way.
    corelog::BusyIndicator& busy = anime;
    PaintCounter paints(anime.lblSyori);
    busy.SetDetail(QStringLiteral("[ br_bk01.gdb ] 作成中"));
    EXPECT_EQ(anime.lblSyori->text(), QStringLiteral("[ br_bk01.gdb ] 作成中"));
    // Nothing has processed events since SetDetail, so a paint counted here was made inside the
    // call.
    EXPECT_GE(paints.count, 1) << "painted only when the event loop gets to it";
}

}  // namespace
