// Database backup and restore copies, each run as the steps run it, one per
// process so that a whole-process timer (/usr/bin/time, hyperfine) can
// compare them with `cp` and with each other.  Make the 1 GiB database first,
// for example:
//   mkdir -p /var/tmp/bk && head -c 1G /dev/urandom > /var/tmp/bk/orvane.gdb
// Modes:
//   copy SOURCE TARGET      the plain copy (temporary file, fsync, rename,
//                           folder flushed), as the backup copied before it
//                           held the database
//   backup DATABASE         the console's database backup (DBBackup): the
//                           database held, measured and copied to
//                           backup_br/br_bk01.gdb beside it
//   backup-journal DATABASE the update wizard's backup: the same, with the
//                           digest taken by the copy and the update journal
//                           written beside the database
//   digest FILE             prints the size and digest of FILE
//   restore DATABASE        the backup put back over the database without a
//                           check (CopyBackupOver)
//   restore-checked DATABASE SIZE DIGEST
//                           the same, put in place only with that content
// See bench/README.md for the figures.

#include "core/log/processlog.h"
#include "core/platform/digest.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/console/dbbackup.h"
#include "core/console/dbrestore.h"
#include "core/update/updatejournal.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

namespace {

class QuietLog : public corelog::ProcessLog {
public:
    void WriteError(const QString& text) override { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }
    void WriteInfo(const QString&) override {}
    void WriteText(const QString&) override {}
    void ClearLog() override {}
};

class QuietHost : public steps::StepHost {
public:
    corelog::ProcessLog& Log() override { return log_; }
    void SetDetail(const QString&) override {}
    void AbortWithError(const QString& text) override { log_.WriteError(text); }
    void SetWaitCursor(bool) override {}

private:
    QuietLog log_;
};

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s copy SOURCE TARGET | backup DATABASE | backup-journal DATABASE | digest FILE |\n"
                 "       restore DATABASE | restore-checked DATABASE SIZE DIGEST\n",
                 program);
    return 2;
}

QString backupOf(const QString& database) { return steps::backupFolder(database) + QStringLiteral("br_bk01.gdb"); }

bool run(const QStringList& args) {
    const QString& mode = args[0];
    QuietHost host;
    if (mode == QLatin1String("copy") && args.size() == 3) return platform::copyFile(args[1], args[2]);
    if ((mode == QLatin1String("backup") || mode == QLatin1String("backup-journal")) && args.size() == 2) {
        const bool journal = mode == QLatin1String("backup-journal");
        steps::BackupRecord record;
        steps::BackupOptions options;
        options.recordContent = journal;
        if (!steps::DBBackup({args[1], options}, host, record)) return false;
        return !journal || steps::WriteUpdateJournal(steps::UpdateJournalPath(args[1]),
                                                     steps::JournalOf(record.BackupFileName, *record.BackupContent));
    }
    if (mode == QLatin1String("digest") && args.size() == 2) {
        const std::optional<platform::ContentDigest> digest = platform::digestFile(args[1]);
        if (digest) std::printf("%lld %s\n", static_cast<long long>(digest->size), digest->hex.constData());
        return digest.has_value();
    }
    if (mode == QLatin1String("restore") && args.size() == 2) return steps::CopyBackupOver(backupOf(args[1]), args[1]);
    if (mode == QLatin1String("restore-checked") && args.size() == 4) {
        const platform::ContentDigest expected{args[2].toLongLong(), args[3].toLatin1()};
        return steps::CopyBackupOver(backupOf(args[1]), args[1], 0, &expected);
    }
    platform::setLastError(EINVAL);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage(argv[0]);
    const auto start = std::chrono::steady_clock::now();
    if (!run(args)) {
        if (platform::lastError() == EINVAL && args.size() < 2) return usage(argv[0]);
        std::fprintf(stderr, "%s failed: %s", argv[1], platform::lastErrorText().toLocal8Bit().constData());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (args[0] != QLatin1String("digest")) std::printf("%s: %.3f s\n", argv[1], seconds);
    return 0;
}
