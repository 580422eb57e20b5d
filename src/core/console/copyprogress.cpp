/*
 * Turns the byte counts a running copy reports into a detail line on the step's host. CopyProgress
 * makes the callback, which limits how often the line changes, has CopyProgressText format it and
 * hands it to SetDetailFromAnyThread, which moves the update to the main thread when needed. The
 * host is held by reference throughout, so it must outlive the callback and any update still
 * queued.
 */
#include "core/console/copyprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace steps {

namespace {

QString size(std::uint64_t bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mb >= 1024.0) return QString::number(mb / 1024.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(mb, 'f', 0) + QStringLiteral(" MB");
}

// Hours are not padded: 3725 seconds give "1:02:05".
QString duration(std::int64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

}  // namespace

QString CopyProgressText(std::uint64_t done, std::uint64_t total, std::int64_t elapsedMs) {
    // A total of 0 counts as finished, which also avoids dividing by zero.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    QString text = size(done) + QStringLiteral(" / ") + size(total) + QStringLiteral("（%1%）").arg(percent);
    // A rate from the first moment would say little.
    if (elapsedMs >= 500 && done > 0) {
        const double perSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
        // min keeps the unsigned subtraction from wrapping when done exceeds total. Adding 0.999
        // before the cut rounds up: 1000 bytes left at 400 a second is 2.5, shown as 3 seconds.
        const auto left =
            static_cast<std::int64_t>(static_cast<double>(total - std::min(done, total)) / perSecond + 0.999);
        text += QStringLiteral("  ") + size(static_cast<std::uint64_t>(perSecond)) + QStringLiteral("/秒  残り ") +
                duration(left);
    }
    return text;
}

void SetDetailFromAnyThread(StepHost& host, const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        host.SetDetail(text);
        return;
    }
    // Runs in the main thread's event loop, which the blocking runner keeps
    // turning while the copy runs; queued events keep their order, and all
    // run before the runner's loop ends.
    QMetaObject::invokeMethod(
        app, [&host, text] { host.SetDetail(text); }, Qt::QueuedConnection);
}

std::function<void(std::uint64_t)> CopyProgress(StepHost& host, const QString& detail, std::uint64_t total) {
    if (total <= kCopyProgressFrom) return {};
    struct State {
        QElapsedTimer clock;
        std::int64_t shownAt = -1;
    };
    // std::function may be copied, so the clock and the last time shown sit behind a shared
    // pointer and copies keep one common limit.
    auto state = std::make_shared<State>();
    state->clock.start();
    return [&host, detail, total, state](std::uint64_t done) {
        const std::int64_t now = state->clock.elapsed();
        // The first call and one that reaches the total are shown regardless of the interval.
        // After a line at 1000 ms, a call at 1300 is dropped and one at 1400 is shown.
        if (done < total && state->shownAt >= 0 && now - state->shownAt < 400) return;
        state->shownAt = now;
        SetDetailFromAnyThread(host, detail + QStringLiteral("  ") + CopyProgressText(done, total, now));
    };
}

}  // namespace steps
