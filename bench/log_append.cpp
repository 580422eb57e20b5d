// Processing log: appending many entries, showing the window, saving it.
//
//   bench_log_append            runs itself once per size (25,000, 50,000,
//                               100,000 entries) and prints a table; each
//                               size in its own process, so that the peak
//                               memory belongs to that size alone
//   bench_log_append N          one run with N entries, one result line
//
// Runs headless unless QT_QPA_PLATFORM says otherwise.

#include "shell/frmLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Times three steps on one log window (filling it, its first paint, the save on closing) and reads
// the process's memory around the filling. Without an argument, main prints the header and starts
// this same program once per size, one after another; with one, runOnce does the work and prints
// the line that goes under that header. The steps share one clock and must keep their order, as
// each works on what the step before left.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The memory resident now, which can also fall, unlike the peak. The kernel counts it in pages,
// taken as 4 KiB each: 25,000 pages give 100,000 KB. If the file can't be read, the result is 0.
long currentRssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        // False lets the event go on to the viewport, so the paint being timed still happens.
        return false;
    }
};

int runOnce(int entries) {
    QTemporaryDir dir;
    // The saved log is looked for in this folder afterwards, so the change must come before the
    // window closes.
    QDir::setCurrent(dir.path());
    TfrmLogForm log;
    const long rssBefore = currentRssKb();

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < entries; ++i) {
        switch (i % 3) {
        case 0:
            log.WriteText(QStringLiteral("▼スクリプト実行開始します。 [ ML%1.sql ]").arg(i, 5, 10, QLatin1Char('0')));
            break;
        case 1:
            log.WriteInfo(QStringLiteral("[ d:\\db\\backup_br\\br_bk01.gdb ] を作成しました。 %1").arg(i));
            break;
        default:
            log.WriteError(QStringLiteral("▲スクリプト実行に失敗しました。 - 行 %1").arg(i));
            break;
        }
    }
    // restart() returns the time so far and begins the next step's time at once.
    const qint64 appendMs = clock.restart();
    const long rssAppended = currentRssKb();

    PaintWatch watch;
    // A text edit draws on its viewport, so a filter on the edit itself would miss the paint.
    log.rchLog->viewport()->installEventFilter(&watch);
    log.show();
    while (!watch.painted && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 showMs = clock.restart();

    log.done(QDialog::Accepted);  // saves "corvel_ansa.Log"
    const qint64 saveMs = clock.elapsed();
    const qint64 fileBytes = QFileInfo(dir.filePath(QStringLiteral("corvel_ansa.Log"))).size();

    std::printf("%8d %10lld %10lld %10lld %12.1f %14.1f %12.1f %10.1f\n", entries, static_cast<long long>(appendMs),
                static_cast<long long>(showMs), static_cast<long long>(saveMs), rssBefore / 1024.0,
                rssAppended / 1024.0, peakRssKb() / 1024.0, fileBytes / 1048576.0);
    return watch.painted ? 0 : 1;
}

void header() {
    std::printf("%8s %10s %10s %10s %12s %14s %12s %10s\n", "entries", "append_ms", "show_ms", "save_ms",
                "rss_start_MB", "rss_appended_MB", "peak_rss_MB", "file_MB");
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this when QApplication is made, so it must be set before; the child processes
    // inherit it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1) {
        QApplication app(argc, argv);
        return runOnce(std::atoi(argv[1]));
    }
    header();
    // The children write to the same output, so a header still in the buffer could come out after
    // their lines.
    std::fflush(stdout);
    int rc = 0;
    for (int n : {25000, 50000, 100000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::number(n)});
        child.waitForFinished(-1);
        rc |= child.exitCode();
    }
    return rc;
}
