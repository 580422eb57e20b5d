#include "core/steps/trialcopy.h"

#include "core/ibx/ibx.h"
#include "core/ibx/login.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdlib.h>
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

// Runs one statement in a transaction of its own, committed.
void runStatement(ibx::TIBDatabase& db, const std::string& sql) {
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

// The whole of `source` into the open file `out`, the flag looked at
// between chunks.
void copyData(const QString& source, int out, const std::atomic<bool>& interrupted) {
    platform::CopyOptions options;
    options.cancelled = [&] { return interrupted.load(); };
    if (platform::copyInto(source, out, options)) return;
    if (platform::lastError() == ECANCELED) throw ETrialInterrupted();
    throw ETrialCopy("Cannot copy the database file " + text(source) + ": " +
                     platform::lastErrorText().trimmed().toStdString());
}

// "nbackup -F": the copy was taken in backup mode; this makes it a normal
// database of its own.
void fixUp(const QString& copy) {
    const QString nbackup = QStandardPaths::findExecutable(QStringLiteral("nbackup"));
    if (nbackup.isEmpty())
        throw ETrialCopy("nbackup (the Firebird utilities) was not found: the copy cannot be fixed up for use");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(nbackup, {QStringLiteral("-F"), copy});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(1000);
        throw ETrialCopy("nbackup -F did not finish for the copy " + text(copy));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ETrialCopy("nbackup -F failed for the copy " + text(copy) + ": " +
                         QString::fromLocal8Bit(process.readAll()).trimmed().toStdString());
}

}  // namespace

QString localDatabaseFile(const QString& connectName) {
    const QString name = platform::databasePath(connectName);
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 2 && !name.left(colon).contains(u'/')) {
        const QString host = name.left(colon);
        if (!isThisMachine(host))
            throw ETrialCopy("A dry run copies the database file, so the database must be on this machine; " +
                             text(host) + " is another machine");
        return name.mid(colon + 1);
    }
    return name;
}

TrialCopy::TrialCopy(const QString& connectName, const QString& folder, const std::atomic<bool>& interrupted) {
    const QString file = localDatabaseFile(connectName);
    if (!QFileInfo(file).isFile()) throw ETrialCopy("The database file " + text(file) + " does not exist");

    QByteArray name = QFile::encodeName(folder + QStringLiteral("/corvel-dry-run-XXXXXX.fdb"));
    const int out = ::mkstemps(name.data(), 4);  // mode 0600: only this user reads the copy
    if (out < 0) throw ETrialCopy("Cannot create the copy in " + text(folder) + ": " + errnoText(errno));
    path_ = QFile::decodeName(name);
    pathBytes_ = name.toStdString();
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{out};

    try {
        ibx::TIBDatabase db;
        db.SetDatabaseName(QFile::encodeName(platform::databasePath(connectName)).toStdString());
        db.Params() = ibx::loginParams();
        db.SetLoginPrompt(false);
        db.Open();
        try {
            runStatement(db, "ALTER DATABASE BEGIN BACKUP");
        } catch (const std::exception& e) {
            throw ETrialCopy(std::string("The database cannot be locked for copying: ") + e.what());
        }
        // From here on the lock is released whatever happens to the copy.
        std::exception_ptr copyFailure;
        try {
            copyData(file, out, interrupted);
        } catch (...) {
            copyFailure = std::current_exception();
        }
        try {
            runStatement(db, "ALTER DATABASE END BACKUP");
        } catch (const std::exception& e) {
            throw ETrialCopy(std::string("The database could not be released from its backup lock (run ALTER "
                                         "DATABASE END BACKUP on it): ") +
                             e.what());
        }
        db.Close();
        if (copyFailure) std::rethrow_exception(copyFailure);
        if (::close(closer.fd) != 0) {
            closer.fd = -1;
            throw ETrialCopy("Cannot write the copy " + pathBytes_ + ": " + errnoText(errno));
        }
        closer.fd = -1;
        if (interrupted) throw ETrialInterrupted();
        fixUp(path_);
    } catch (...) {
        remove();
        throw;
    }
}

TrialCopy::~TrialCopy() { remove(); }

TrialCopy::TrialCopy(TrialCopy&& other) noexcept
    : path_(std::move(other.path_)), pathBytes_(std::move(other.pathBytes_)) {
    other.path_.clear();
    other.pathBytes_.clear();
}

void TrialCopy::remove() {
    if (pathBytes_.empty()) return;
    ::unlink(pathBytes_.c_str());
    pathBytes_.clear();
    path_.clear();
}

}  // namespace steps
