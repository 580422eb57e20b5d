// Database backup copy: copies SOURCE to TARGET with the same copy the
// backup and restore steps use (written to a temporary file, flushed to
// disk, renamed into place) and prints the time.  Make the 1 GiB source
// first, for example:
//   head -c 1G /dev/urandom > /var/tmp/big.gdb
//   bench_backup_copy /var/tmp/big.gdb /var/tmp/copy.gdb
// and time `cp` of the same file on the same disk beside it (bench/README.md).

#include "core/platform/files.h"
#include "core/platform/lasterror.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!platform::copyFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "copy failed: %s", platform::lastErrorText().toLocal8Bit().constData());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double size = double(platform::fileSize(QString::fromLocal8Bit(argv[2])));
    std::printf("copied %.0f MiB in %.3f s (%.0f MiB/s)\n", size / 1048576.0, seconds, size / 1048576.0 / seconds);
    return 0;
}
