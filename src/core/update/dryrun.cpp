/*
 * Gives one dry run a locked private folder, a copy of the database inside it and a confined child
 * process that works on that copy. The constructor of `DryRun` builds these in turn, and `Run`
 * then starts the child with its lock and temporary paths pointed into the folder. Ownership rests
 * on an flock rather than on a name or a process number, so the kernel drops the claim when the
 * last holder dies. The sweep for leftovers and the making of a new folder can meet on the same
 * entry, and both settle it through that lock.
 */
#include "core/update/dryrun.h"

#include "core/platform/lasterror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace steps {

namespace {

// The sweep matches on this prefix, so a folder made under another one would never be cleared
// after a kill.
const char kPrefix[] = "corvel-dry-run-";

std::string errnoText(int error) { return std::strerror(error); }

// The length test comes first because the subtraction is unsigned and would wrap on a shorter
// text. For "a.fdb" and ".fdb" the comparison starts at 5 - 4 = 1.
bool endsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Subfolders of the private folder: the engine's lock files and its
// temporary files.
QString lockFolder(const QString& folder) { return folder + QStringLiteral("/lock"); }
QString tempFolder(const QString& folder) { return folder + QStringLiteral("/tmp"); }

platform::Confinement confinementFor(const QString& folder) {
    QString whyNot;
    std::optional<platform::Confinement> confinement = platform::Confinement::prepare(folder, whyNot);
    if (!confinement)
        throw EDryRunUnconfined(
            "A dry run runs its script where the system keeps it away from the database and the "
            "network, and " +
            whyNot.toStdString() + "; the dry run is refused");
    return std::move(*confinement);
}

}  // namespace

// Best effort: a folder that cannot be listed, or an entry that cannot be examined or opened, is
// passed over without an error.
void removeAbandonedDryRuns(const QString& folder) {
    const QByteArray where = QFile::encodeName(folder);
    DIR* dir = ::opendir(where.constData());
    if (!dir) return;
    const uid_t me = ::getuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string path = where.toStdString() + '/' + name;
        struct stat st {};
        // lstat judges a symbolic link as itself, so a link with a matching name counts as neither
        // folder nor file and its target stays untouched.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != me) continue;
        const bool folderOfARun = S_ISDIR(st.st_mode);
        // A copy of the time before the private folders; the engine that has
        // it open holds its lock, as on every database file.
        const bool oldCopy = S_ISREG(st.st_mode) && (endsWith(name, ".fdb") || endsWith(name, ".fdb.delta"));
        if (!folderOfARun && !oldCopy) continue;  // the lock files of the copy's turn, and what is not ours
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folderOfARun ? O_DIRECTORY : 0));
        if (fd < 0) continue;
        // Held while it goes: a run that is making this folder waits, then
        // sees it gone and makes another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (folderOfARun)
                QDir(QFile::decodeName(QByteArray::fromStdString(path))).removeRecursively();
            else
                ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

DryRunFolder::DryRunFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        throw EDryRun("The folder for the copy, " + folder.toStdString() + " (TMPDIR), does not exist");
    removeAbandonedDryRuns(folder);
    for (;;) {
        // mkdtemp writes the chosen letters over the X's in place, so the template is built afresh
        // on each round.
        QByteArray name =
            QFile::encodeName(folder + QStringLiteral("/") + QLatin1String(kPrefix) + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(name.data()))  // mode 0700: only this user reads the copy
            throw EDryRun("Cannot create the dry run's folder in " + folder.toStdString() + ": " + errnoText(errno));
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // taken for a leftover meanwhile
            throw EDryRun("Cannot open the dry run's folder " + name.toStdString() + ": " + errnoText(errno));
        }
        // Waits while another dry run removes it, taking it for a leftover
        // in the moment before this lock: it is then gone, and another is made.
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            // Saved before the clean-up calls, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::rmdir(name.constData());
            throw EDryRun("Cannot lock the dry run's folder " + name.toStdString() + ": " + errnoText(error));
        }
        struct stat held {
        }, named{};
        // A lock on the descriptor succeeds even when the folder has been deleted meanwhile. Only
        // if the name still leads to the same device and inode is the folder kept; otherwise the
        // loop makes another.
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = QFile::decodeName(name);
            break;
        }
        ::close(fd);
    }
    // A constructor that throws gets no destructor call, so a failure here removes the folder by
    // hand, still under its lock.
    for (const QString& sub : {lockFolder(path_), tempFolder(path_)}) {
        if (::mkdir(QFile::encodeName(sub).constData(), 0700) != 0) {
            const int error = errno;
            QDir(path_).removeRecursively();
            ::close(std::exchange(fd_, -1));
            throw EDryRun("Cannot create " + sub.toStdString() + ": " + errnoText(error));
        }
    }
}

DryRunFolder::~DryRunFolder() {
    if (fd_ < 0) return;
    // Removed before the lock is released, so that a sweep running now finds it held and leaves it
    // alone.
    QDir(path_).removeRecursively();
    ::close(fd_);
    fd_ = -1;
}

// Members are built in the order the class declares them: the confinement is ready before the copy
// starts, and a throw from either one destroys the folder already made.
DryRun::DryRun(const QString& connectName, const QString& folder, const std::atomic<bool>& interrupted,
               const CopyProgressFn& progress)
    : folder_(folder),
      confinement_(confinementFor(folder_.path())),
      copy_(connectName, folder_.path(), interrupted, progress) {}

QString DryRun::EchoFile() const { return folder_.path() + QStringLiteral("/DEBUG.SQL"); }

int DryRun::Run(const QString& program, const QStringList& arguments, const std::atomic<bool>& interrupted) {
    platform::ConfinedRun run{program, arguments, {}, folder_.lockFd()};
    run.environment = {{QStringLiteral("FIREBIRD_LOCK"), lockFolder(folder_.path())},
                       {QStringLiteral("FIREBIRD_TMP"), tempFolder(folder_.path())},
                       {QStringLiteral("TMPDIR"), tempFolder(folder_.path())}};
    // A negative status means the child never started. Others pass through unchanged, such as 143
    // (128 + 15) after SIGTERM.
    const int status = platform::runConfined(confinement_, run, interrupted);
    if (status < 0)
        throw EDryRunUnconfined("Cannot start " + program.toStdString() +
                                " confined for the dry run: " + platform::lastErrorText().trimmed().toStdString());
    return status;
}

}  // namespace steps
