/*
 * Checks how blocking work is run away from the user-interface thread while the window stays
 * alive. runBlocking hands the work to another thread and returns when it has ended; meanwhile
 * timers and painting go on, but mouse and key events are kept and delivered afterwards in order.
 * Exceptions, results and the last error value cross between the two threads. The runner is a
 * global pointer, set and cleared around each test, and without one the work runs on the calling
 * thread.
 */
#include "core/platform/blocking.h"
#include "core/platform/lasterror.h"
#include "shell/QtBlockingRunner.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Puts the runner in place as start-up does, and takes it out again.
class BlockingRunner : public ::testing::Test {
protected:
    void SetUp() override { shell::installQtBlockingRunner(); }
    void TearDown() override { shell::uninstallQtBlockingRunner(); }
};

TEST_F(BlockingRunner, HoldsInputBackUntilTheWorkHasEndedThenDeliversItInOrder) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("実行"), &window);
    auto* edit = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    // Counted on the user-interface thread, like the look at the state below, so a plain int is
    // enough.
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    // During the work, on the user-interface thread: a click and two keys
    // arrive, and a little later the state is looked at.
    int clicksDuringWork = -1;
    // Starts as something other than empty, so the later check for an empty text cannot pass
    // unless the look took place.
    QString textDuringWork = QStringLiteral("<not looked at>");
    // Timers set before runBlocking fire while it waits: the input is posted at about 20 ms and
    // looked for at about 200 ms.
    QTimer::singleShot(20, [&] {
        const QPointF at = button->rect().center();
        // Posted events go through the queue, as real input does, and Qt deletes them after
        // delivery.
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QCoreApplication::postEvent(edit,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QCoreApplication::postEvent(edit,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
    });
    // The work lasts until the state has been looked at, so a slow machine
    // cannot end it before the look.
    std::atomic<bool> looked{false};
    QTimer::singleShot(200, [&] {
        clicksDuringWork = clicks;
        textDuringWork = edit->text();
        looked = true;
    });

    platform::runBlocking([&] {
        // Gives up after 1000 pauses of 10 ms, about 10 s, so a user-interface thread that stands
        // still fails the test and does not hang it.
        for (int i = 0; i < 1000 && !looked; ++i) sleepMs(10);
    });
    ASSERT_TRUE(looked) << "the user-interface thread did not run during the work";
    EXPECT_EQ(clicksDuringWork, 0) << "a click started something while the work ran";
    EXPECT_EQ(textDuringWork, QString());

    // The kept events may need further turns of the event loop. Waits up to 200 times 10 ms, but
    // stops once the click and both letters have arrived.
    for (int i = 0; i < 200 && (clicks == 0 || edit->text().size() < 2); ++i) QTest::qWait(10);
    EXPECT_EQ(clicks, 1) << "the held-back click was lost";
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

TEST_F(BlockingRunner, WorkRunsOnAnotherThreadAndItsExceptionAndLastErrorComeBack) {
    // Starts from 0, so the 32 read further down can only have come from the work.
    platform::setLastError(0);
    std::thread::id workThread;
    try {
        // Capturing locals by reference is sound because runBlocking does not return before the
        // work has ended.
        platform::runBlocking([&] {
            workThread = std::this_thread::get_id();
            platform::setLastError(32);
            throw std::runtime_error("コピーに失敗しました");
        });
        FAIL() << "the exception did not come back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "コピーに失敗しました");
    }
    EXPECT_NE(workThread, std::this_thread::get_id());
    // The value set on the other thread has to be carried over even though the work ended by
    // throwing.
    EXPECT_EQ(platform::lastError(), 32);

    // The caller's last error reaches the work, and a value comes back.
    platform::setLastError(5);
    const int seen = platform::runBlockingResult([] { return platform::lastError(); });
    EXPECT_EQ(seen, 5);
}

// A nested call must not be handed over a second time; the inner part runs on the thread that is
// already doing the work.
TEST_F(BlockingRunner, WorkThatBlocksAgainRunsTheInnerPartInline) {
    std::thread::id outer, inner;
    platform::runBlocking([&] {
        outer = std::this_thread::get_id();
        platform::runBlocking([&] { inner = std::this_thread::get_id(); });
    });
    EXPECT_EQ(inner, outer);
}

// TearDown uninstalls once more after this test, so a second uninstall has to be harmless.
TEST_F(BlockingRunner, UninstallPutsBackThePreviousRunner) {
    platform::BlockingRunner* installed = platform::blockingRunner();
    ASSERT_NE(installed, nullptr);
    shell::uninstallQtBlockingRunner();
    EXPECT_EQ(platform::blockingRunner(), nullptr);
    std::thread::id at;
    platform::runBlocking([&] { at = std::this_thread::get_id(); });
    EXPECT_EQ(at, std::this_thread::get_id());
}

}  // namespace
