#pragma once
// A dry run end to end, as its program does it: a private folder, the copy
// in it (dryruncopy.h), and the engine's run on the copy in a child process
// that the kernel keeps to that folder (platform/sandbox.h).  The copy
// needs the server (its backup lock); the script must reach nothing but
// the copy, whatever it asks for: no other file, no server, no shadow or
// difference file elsewhere.  So the program starts itself again, confined,
// naming the copy, and passes on how that run ended.

#include "core/platform/sandbox.h"
#include "core/update/dryruncopy.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace steps {

// This kernel cannot keep the dry run's engine away from the database: the
// dry run is refused before anything is copied.
class EDryRunUnconfined : public EDryRun {
public:
    using EDryRun::EDryRun;
};

// A dry run's private folder, FOLDER/corvel-dry-run-XXXXXX (mode 0700): the
// copy, the engine's lock and temporary files, the echo file.  An flock on
// the folder, which the confined run shares, says that a run owns it; a
// folder whose owner is gone (killed) is removed by the next dry run that
// uses FOLDER.  Removed with this object.
class DryRunFolder {
public:
    // Removes what killed dry runs left in `folder` (removeAbandonedDryRuns),
    // then makes the private folder.  Throws EDryRun.
    explicit DryRunFolder(const QString& folder);
    ~DryRunFolder();
    DryRunFolder(const DryRunFolder&) = delete;
    DryRunFolder& operator=(const DryRunFolder&) = delete;

    const QString& path() const { return path_; }
    // The folder held open with its lock, for the confined run to share.
    int lockFd() const { return fd_; }

private:
    QString path_;
    int fd_ = -1;
};

// What dry runs that are gone left in `folder`: this user's
// corvel-dry-run-* folders that no run holds, and the copies that runs
// before the private folders left there (corvel-dry-run-*.fdb, and their
// delta files) that no engine has open.
void removeAbandonedDryRuns(const QString& folder);

class DryRun {
public:
    // Makes the private folder in `folder` (dryRunFolder()), prepares the
    // confinement and copies the database that `connectName` names into the
    // private folder (DryRunCopy).  Throws EDryRun when the copy cannot be
    // made, EDryRunUnconfined (before anything is copied) when this kernel
    // cannot confine the run, platform::EInterrupted when `interrupted` was set
    // meanwhile.
    // `progress` is the copy's (DryRunCopy).
    DryRun(const QString& connectName, const QString& folder, const std::atomic<bool>& interrupted,
           const CopyProgressFn& progress = {});

    const QString& CopyPath() const { return copy_.path(); }
    // Where the engine writes its echo file DEBUG.SQL in the confined run:
    // the private folder, so that a dry run leaves the current folder's own.
    QString EchoFile() const;

    // Runs `program` with `arguments` (the program itself, told to run on
    // CopyPath()), confined to the private folder, with the engine's lock
    // and temporary files there (FIREBIRD_LOCK, FIREBIRD_TMP, TMPDIR).  Its
    // exit status, 128 + the signal that ended it; signals the program
    // forwards (platform::forwardToConfinedChild) reach it.  Throws
    // EDryRunUnconfined when it cannot be started confined (it then does not
    // run at all).
    int Run(const QString& program, const QStringList& arguments, const std::atomic<bool>& interrupted);

private:
    DryRunFolder folder_;
    platform::Confinement confinement_;
    DryRunCopy copy_;
};

}  // namespace steps
