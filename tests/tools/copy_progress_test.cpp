// The status line of a long copy on a terminal of 80 columns:
// corvel_ansa_update --dry-run copies a 1 GB database and shows the bytes
// done of the total, the rate and the time left, drawn again at least
// twice a second until the copy is done.

#include "DemoInstall.h"
#include "UpdateProgram.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using testsupport::DemoInstall;
using testsupport::UpdateProgram;

namespace {

// What the program wrote to its terminal, each piece with when it came
// (milliseconds since the start).
struct Piece {
    qint64 at;
    QByteArray bytes;
};

struct Timed {
    int status = -1;
    std::vector<Piece> pieces;
};

Timed runOnTerminalTimed(const QByteArray& program, const QStringList& args, const QByteArray& tmpdir,
                         const QByteArray& folder) {
    std::vector<QByteArray> bytes = {program};
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    Timed run;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return run;
    if (child == 0) {
        ::setenv("TMPDIR", tmpdir.constData(), 1);
        if (::chdir(folder.constData()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        run.pieces.push_back({clock.elapsed(), QByteArray(buffer, n)});
    }
    ::waitpid(child, &run.status, 0);
    ::close(master);
    return run;
}

}  // namespace

TEST(CopyProgressOnATerminal, AGigabyteCopyShowsBytesRateAndTimeLeftAtLeastTwiceASecond) {
    DemoInstall demo;
    UpdateProgram program{demo};
    demo.createDatabase("TBL_VERSION", "ML00861", {"CREATE TABLE T_APPLIED (NAME VARCHAR(10))"});
    demo.writeUpdateList({"Brellic,\\SCRIPT\\BRELLIC\\ScriptList.txt,\\SCRIPT\\BRELLIC\\,TBL_VERSION,VERSION"});
    demo.writeText("SCRIPT\\BRELLIC\\ScriptList.txt", {"ML00860", "ML00862.sql"});
    demo.writeScript("SCRIPT\\BRELLIC\\ML00862.sql", testsupport::versionScript(862));
    // 1 GB: a sparse tail beyond the database's pages, as the server's own
    // growth leaves one; the copy reads and writes it whole.
    constexpr off_t kGigabyte = off_t(1) << 30;
    ASSERT_EQ(::truncate(QFile::encodeName(demo.database()).constData(), kGigabyte), 0);

    const Timed run = runOnTerminalTimed(CORVEL_UPDATE_RUNNER, {"--dry-run", "--program-folder", demo.programFolder()},
                                         program.copies().toLocal8Bit(), program.work().toLocal8Bit());
    QByteArray all;
    for (const Piece& p : run.pieces) all += p.bytes;
    const QString text = QString::fromUtf8(all);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << text.toStdString();

    // Each drawing of the status line: the line cleared, then its text; at
    // 80 columns its beginning may be cut ("..."), never its figures.
    static const QRegularExpression drawn(
        QStringLiteral("\r\x1b\\[K[^\r\n]*?(\\d+ MB|\\d+\\.\\d\\d GB) / 1\\.00 GB（(\\d+)%）(  (\\d+ MB|\\d+\\.\\d\\d "
                       "GB)/秒  残り (\\d+:\\d\\d:\\d\\d))?"));
    struct Line {
        qint64 at;
        int percent;
        bool rateAndTimeLeft;
    };
    std::vector<Line> lines;
    std::size_t piece = 0;
    qsizetype pieceEnd = 0;
    const QByteArray marker = "\r\x1b[K";
    for (qsizetype at = all.indexOf(marker); at >= 0; at = all.indexOf(marker, at + 1)) {
        while (piece < run.pieces.size() && pieceEnd + run.pieces[piece].bytes.size() <= at)
            pieceEnd += run.pieces[piece++].bytes.size();
        const qint64 when = piece < run.pieces.size() ? run.pieces[piece].at : run.pieces.back().at;
        const qsizetype end = all.indexOf('\r', at + marker.size());
        const QString one = QString::fromUtf8(all.mid(at, end < 0 ? -1 : end - at));
        const QRegularExpressionMatch m = drawn.match(one);
        if (m.hasMatch() && m.capturedStart() == 0) lines.push_back({when, m.captured(2).toInt(), m.hasCaptured(3)});
    }
    ASSERT_GE(lines.size(), 3u) << text.toStdString();
    EXPECT_EQ(lines.back().percent, 100) << "the line shows the end of the copy";
    EXPECT_TRUE(lines.back().rateAndTimeLeft) << text.toStdString();
    int withRate = 0;
    qint64 longestGap = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_GE(lines[i].percent, lines[i - 1].percent);
        longestGap = std::max(longestGap, lines[i].at - lines[i - 1].at);
        if (lines[i].rateAndTimeLeft) ++withRate;
    }
    const qint64 copying = lines.back().at - lines.front().at;
    EXPECT_GE(withRate, 1) << text.toStdString();
    EXPECT_LE(longestGap, 500) << "drawn " << lines.size() << " times in " << copying << " ms";
    EXPECT_GE(static_cast<qint64>(lines.size()), 2 * copying / 1000) << copying << " ms";
    std::printf("status line drawn %zu times in %lld ms, longest gap %lld ms\n", lines.size(),
                static_cast<long long>(copying), static_cast<long long>(longestGap));
    EXPECT_TRUE(QDir(program.copies()).isEmpty()) << "the copy is removed";
}
