#include "core/update/dryruncopy.h"
#include "core/ibx/databasename.h"

#include "core/ibx/ibx.h"
#include "core/platform/files.h"
#include "core/platform/interrupted.h"
#include "core/platform/lasterror.h"
#include "core/platform/namedlock.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace steps {

namespace {

std::string text(const QString& s) { return s.toStdString(); }

std::string errnoText(int error) { return std::strerror(error); }

bool isThisMachine(const QString& host) {
    const QString h = host.toLower();
    if (h == QStringLiteral("127.0.0.1") || h == QStringLiteral("localhost") || h == QStringLiteral("::1") ||
        h == QStringLiteral("[::1]"))
        return true;
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && h == QString::fromLocal8Bit(name).toLower();
}

// Runs one statement in a transaction of its own, committed; `read`, when
// given, sees the executed statement first.
void runStatement(ibx::TIBDatabase& db, const std::string& sql, const std::function<void(ibx::TIBSQL&)>& read = {}) {
    ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    ibx::TIBSQL statement;
    statement.SetDatabase(&db);
    statement.SetTransaction(&tr);
    statement.SetParamCheck(false);
    statement.SetSQLText(sql);
    try {
        statement.ExecQuery();
        if (read) read(statement);
        statement.FreeHandle();
        tr.Commit();
    } catch (...) {
        statement.FreeHandle();
        try {
            tr.Rollback();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// The integer a one-row query gives, read in a transaction of its own.
std::int32_t queryInteger(ibx::TIBDatabase& db, const std::string& sql) {
    std::int32_t value = 0;
    runStatement(db, sql, [&value](ibx::TIBSQL& query) {
        value = query.Fields(0).AsInteger();
        query.Close();
    });
    return value;
}

// The whole of `source` into the open file `out`, the flag looked at
// between chunks.
void copyData(const QString& source, int out, const std::atomic<bool>& interrupted, const CopyProgressFn& progress) {
    platform::CopyOptions options;
    options.cancelled = [&] { return interrupted.load(); };
    if (progress) {
        const auto total = static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(source).size()));
        options.progress = [&progress, total](std::uint64_t done) { progress(done, total); };
    }
    if (platform::copyInto(source, out, options)) return;
    if (platform::lastError() == ECANCELED) throw platform::EInterrupted();
    throw EDryRun("Cannot copy the database file " + text(source) + ": " +
                  platform::lastErrorText().trimmed().toStdString());
}

// "nbackup -F": the copy was taken in backup mode; this makes it a normal
// database of its own.  A Ctrl-C on the terminal reaches nbackup too: it
// ends, and the dry run was interrupted rather than failed.
void fixUp(const QString& copy, const std::atomic<bool>& interrupted) {
    const QString nbackup = QStandardPaths::findExecutable(QStringLiteral("nbackup"));
    if (nbackup.isEmpty())
        throw EDryRun("nbackup (the Firebird utilities) was not found: the copy cannot be fixed up for use");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(nbackup, {QStringLiteral("-F"), copy});
    if (!process.waitForStarted())
        throw EDryRun("nbackup -F could not be started for the copy " + text(copy) + ": " +
                      process.errorString().toStdString());
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(1000);
        throw EDryRun("nbackup -F did not finish for the copy " + text(copy));
    }
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return;
    // A crashed QProcess's exit code is the signal that ended it.
    const int signal = process.exitStatus() == QProcess::CrashExit ? process.exitCode() : 0;
    if (interrupted || signal == SIGINT || signal == SIGTERM || signal == SIGHUP) throw platform::EInterrupted();
    const QString reason =
        !said.isEmpty() ? said
        : signal != 0
            ? QStringLiteral("it was ended by the signal SIG%1").arg(QString::fromLatin1(sigabbrev_np(signal)))
            : QStringLiteral("it ended with exit status %1 and said nothing").arg(process.exitCode());
    throw EDryRun("nbackup -F failed for the copy " + text(copy) + ": " + reason.toStdString());
}

// Files the database's header names beside its main file (RDB$FILES).
// Secondary files: a copy of the main file would go on in the real ones.
// A difference file: the copy's own backup lock would write its changes
// there, beside the real database.  (A shadow names its database, so a
// copy does not write into the real one's.)
const char* const kSecondaryFiles =
    "select count(*) from RDB$FILES where coalesce(RDB$SHADOW_NUMBER, 0) = 0 "
    "and bin_and(coalesce(RDB$FILE_FLAGS, 0), 32) = 0";
const char* const kDifferenceFiles =
    "select count(*) from RDB$FILES where bin_and(coalesce(RDB$FILE_FLAGS, 0), 32) <> 0";

// A dry run's turn to hold a database in its backup lock.  Two at once would
// share one lock, and the first END BACKUP would end it while the second
// still copies.  The turn is an exclusive flock on a lock file named after
// the database file's device and inode, in /tmp whatever TMPDIR says, so
// every dry run of the file meets the same one; a second dry run waits.
class CopyTurn {
public:
    CopyTurn(const QString& database, const std::atomic<bool>& interrupted) {
        struct stat st {};
        if (::stat(QFile::encodeName(database).constData(), &st) != 0)
            throw EDryRun("Cannot read the database file " + text(database) + ": " + errnoText(errno));
        path_ = "/tmp/corvel-dry-run-" + QByteArray::number(qulonglong(st.st_dev), 16) + '-' +
                QByteArray::number(qulonglong(st.st_ino)) + ".lock";
        for (;;) {
            if (interrupted) throw platform::EInterrupted();
            switch (lock_.tryTake(path_, false)) {
            case platform::NamedLock::Try::Held:
                return;
            case platform::NamedLock::Try::Busy:
                break;
            case platform::NamedLock::Try::Failed:
                throw EDryRun("Cannot lock the dry run's lock file " + path_.toStdString() + ": " + errnoText(errno));
            }
            platform::sleepMs(100);
        }
    }
    CopyTurn(const CopyTurn&) = delete;
    CopyTurn& operator=(const CopyTurn&) = delete;

private:
    QByteArray path_;
    platform::NamedLock lock_;
};

// On the copy: forgets the difference file it took over from the database,
// so that a backup lock begun on the copy keeps its changes beside the copy.
void dropDifferenceFile(const QString& copy) {
    ibx::TIBDatabase db;
    db.SetDatabaseName(QFile::encodeName(copy).toStdString());
    ibx::useProgramLogin(db);
    db.Open();
    runStatement(db, "ALTER DATABASE DROP DIFFERENCE FILE");
    db.Close();
}

}  // namespace

QString dryRunFolder() {
    const QString folder = qEnvironmentVariable("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

QString localDatabaseFile(const QString& connectName) {
    const platform::HostAndFile name = platform::splitHostPrefix(platform::databasePath(connectName));
    if (!name.host.isEmpty() && !isThisMachine(name.host))
        throw EDryRun("A dry run copies the database file, so the database must be on this machine; " +
                      text(name.host) + " is another machine");
    return name.file;
}

namespace {

// The database file `file`, which `connectName` names, copied to `out` in
// the server's backup lock, this dry run's turn held (CopyTurn); the lock
// ends whatever happens to the copy.  Whether the database names a
// difference file (which the copy must drop).
bool copyInBackupLock(const QString& connectName, const QString& file, int out, const std::atomic<bool>& interrupted,
                      const CopyProgressFn& progress) {
    CopyTurn turn(file, interrupted);
    ibx::TIBDatabase db;
    db.SetDatabaseName(ibx::databaseName(connectName));
    ibx::useProgramLogin(db);
    db.Open();
    if (queryInteger(db, kSecondaryFiles) != 0)
        throw EDryRun(
            "The database has secondary files; a dry run copies only the main file, and the copy "
            "would go on in the database's own secondary files");
    const bool differenceFile = queryInteger(db, kDifferenceFiles) != 0;
    // Only a lock this run begins is ended by it: one that is there
    // already belongs to someone else (nbackup -L, an administrator),
    // and ending it would spoil their backup.
    const std::int32_t state = queryInteger(db, "select MON$BACKUP_STATE from MON$DATABASE");
    if (state != 0)
        throw EDryRun("The database is already in a backup lock (MON$BACKUP_STATE " + std::to_string(state) +
                      ") that this dry run did not begin: another backup (nbackup -L, ALTER DATABASE BEGIN "
                      "BACKUP) is running, or one was cut off.  It is left as it is; try again once that "
                      "backup has ended, or end a forgotten one with ALTER DATABASE END BACKUP");
    if (interrupted) throw platform::EInterrupted();
    try {
        runStatement(db, "ALTER DATABASE BEGIN BACKUP");
    } catch (const std::exception& e) {
        throw EDryRun(std::string("The database cannot be locked for copying: ") + e.what());
    }
    // From here on the lock is released whatever happens to the copy.
    std::exception_ptr copyFailure;
    try {
        copyData(file, out, interrupted, progress);
    } catch (...) {
        copyFailure = std::current_exception();
    }
    try {
        runStatement(db, "ALTER DATABASE END BACKUP");
    } catch (const std::exception& e) {
        throw EDryRun(std::string("The database could not be released from its backup lock (run ALTER "
                                  "DATABASE END BACKUP on it): ") +
                      e.what());
    }
    db.Close();
    if (copyFailure) std::rethrow_exception(copyFailure);
    return differenceFile;
}

}  // namespace

DryRunCopy::DryRunCopy(const QString& connectName, const QString& folder, const std::atomic<bool>& interrupted,
                       const CopyProgressFn& progress) {
    const QString file = localDatabaseFile(connectName);
    if (!QFileInfo(file).isFile()) throw EDryRun("The database file " + text(file) + " does not exist");
    if (!QFileInfo(folder).isDir())
        throw EDryRun("The folder for the copy, " + text(folder) + " (TMPDIR), does not exist");

    QByteArray name = QFile::encodeName(folder + QStringLiteral("/corvel-dry-run-XXXXXX.fdb"));
    const int out = ::mkstemps(name.data(), 4);  // mode 0600: only this user reads the copy
    if (out < 0) throw EDryRun("Cannot create the copy in " + text(folder) + ": " + errnoText(errno));
    path_ = QFile::decodeName(name);
    pathBytes_ = name.toStdString();
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{out};

    try {
        const bool differenceFile = copyInBackupLock(connectName, file, out, interrupted, progress);
        if (::close(closer.fd) != 0) {
            closer.fd = -1;
            throw EDryRun("Cannot write the copy " + pathBytes_ + ": " + errnoText(errno));
        }
        closer.fd = -1;
        if (interrupted) throw platform::EInterrupted();
        fixUp(path_, interrupted);
        if (differenceFile) dropDifferenceFile(path_);
    } catch (...) {
        remove();
        throw;
    }
}

DryRunCopy::~DryRunCopy() { remove(); }

DryRunCopy::DryRunCopy(DryRunCopy&& other) noexcept
    : path_(std::move(other.path_)), pathBytes_(std::move(other.pathBytes_)) {
    other.path_.clear();
    other.pathBytes_.clear();
}

void DryRunCopy::remove() {
    if (pathBytes_.empty()) return;
    ::unlink(pathBytes_.c_str());
    ::unlink(deltaPath(pathBytes_).c_str());  // left by a backup lock a script began on the copy
    pathBytes_.clear();
    path_.clear();
}

std::string deltaPath(const std::string& copy) { return copy + ".delta"; }

}  // namespace steps
