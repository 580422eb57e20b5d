// Update journal: the time to describe a backup (size and BLAKE2b-256, read in
// chunks) and write the journal beside it atomically, as the automatic
// update does between its backup and its first script.  Each run is timed
// with the file's pages dropped from the page cache first (as after a copy
// that another program's reading has pushed out) and with them cached (as
// right after the backup copy wrote them).  Make the 1 GiB file first:
//   head -c 1G /dev/urandom > /var/tmp/big.gdb
//   bench_journal_write /var/tmp/big.gdb 5
// The journal goes to FILE.update-journal and is removed at the end.

#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/steps/updatejournal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void dropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Describe and write once; the seconds taken, or a negative number on failure.
double journalOnce(const QString& file, const QString& journal) {
    const auto start = Clock::now();
    const std::optional<steps::UpdateJournal> described = steps::DescribeBackup(file);
    if (!described || !steps::WriteUpdateJournal(journal, *described)) return -1;
    return seconds(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString journal = steps::UpdateJournalPath(file);
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const double mib = double(platform::fileSize(file)) / 1048576.0;

    // The digest alone on data in memory: the CPU's share.
    {
        QByteArray block(64 << 20, 'x');
        QCryptographicHash hash(QCryptographicHash::Blake2b_256);
        const auto start = Clock::now();
        for (int i = 0; i < 4; ++i) hash.addData(block);
        hash.result();
        std::printf("BLAKE2b-256 of 256 MiB in memory: %.3f s (%.0f MiB/s)\n", seconds(start), 256 / seconds(start));
    }

    std::vector<double> cold, warm;
    for (int i = 0; i < runs; ++i) {
        dropFromCache(file);
        cold.push_back(journalOnce(file, journal));
        warm.push_back(journalOnce(file, journal));  // the pages the cold run read are cached now
        if (cold.back() < 0 || warm.back() < 0) {
            std::fprintf(stderr, "journal failed: %s", platform::lastErrorText().toLocal8Bit().constData());
            return 1;
        }
        std::printf("run %d: uncached %.3f s, cached %.3f s\n", i + 1, cold.back(), warm.back());
    }
    platform::deleteFile(journal);
    std::printf("%.0f MiB, median of %d: uncached %.3f s (%.0f MiB/s), cached %.3f s (%.0f MiB/s)\n", mib, runs,
                median(cold), mib / median(cold), median(warm), mib / median(warm));
    return 0;
}
