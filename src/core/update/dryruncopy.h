#pragma once
// A private copy of a database to try a script on: the support engineer's
// dry run.  The database file is copied while it stays in use, inside the
// server's backup lock (ALTER DATABASE BEGIN BACKUP ... END BACKUP: the
// main file does not change meanwhile, changes go to its delta file), and
// the copy is then fixed up with "nbackup -F" so it opens as a database of
// its own.  The copy is opened embedded (a plain path); the real database
// is only read.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace steps {

// A dry run that cannot be prepared; what() says why.
class EDryRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a dry run puts its copy: TMPDIR, else /tmp, as written (a folder
// that does not exist is refused by DryRunCopy, naming it).
QString dryRunFolder();

// The delta file that a backup lock begun on a copy leaves beside it.
std::string deltaPath(const std::string& copy);

// The database file that a connection name reaches on this machine: the
// name itself, or the path after a host prefix that names this machine
// ("127.0.0.1:", "localhost:", this machine's host name).  Throws
// EDryRun for another host.
QString localDatabaseFile(const QString& connectName);

// Told the bytes copied so far and the whole size, as a copy goes.
using CopyProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The copy, removed with this object.  Move-only.
class DryRunCopy {
public:
    // Copies the database that `connectName` names (as the runner would
    // connect to it: a path, or a host prefix and a path) into a new file in
    // `folder`, logged in with `loginParams`.  `interrupted` is polled while
    // the file is copied; once it is set the copy stops, the backup lock is
    // released, the partial copy removed and platform::EInterrupted thrown.
    // Throws EDryRun (or a connection error) when the copy cannot be
    // made; the real database is left out of its backup lock in every case
    // but a kill of this process.  One dry run of a database holds it in the
    // backup lock at a time (a second waits for its turn), and a lock that
    // this run did not begin is neither used nor ended: the dry run is
    // refused.  A database with secondary files is refused; a difference
    // file the database names is dropped from the copy.  `folder` must
    // exist.
    // `progress`, when given, is told the bytes copied and the file's size
    // as the copy goes.
    DryRunCopy(const QString& connectName, const QString& folder, const std::atomic<bool>& interrupted,
               const CopyProgressFn& progress = {});
    ~DryRunCopy();
    DryRunCopy(DryRunCopy&& other) noexcept;
    DryRunCopy& operator=(DryRunCopy&&) = delete;
    DryRunCopy(const DryRunCopy&) = delete;
    DryRunCopy& operator=(const DryRunCopy&) = delete;

    // The copy's path, to be opened embedded.
    const QString& path() const { return path_; }
    // The same as bytes, for removing it from a signal handler.
    const std::string& pathBytes() const { return pathBytes_; }
    // Removes the copy now, and the delta file a backup lock on it left
    // (idempotent).
    void remove();

private:
    QString path_;
    std::string pathBytes_;
};

}  // namespace steps
