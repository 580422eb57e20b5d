#include "core/platform/filehold.h"

#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kRetryMs = 100;

// Locks `fd` as Firebird locks a database it attaches; false with errno
// (EWOULDBLOCK when another open file holds it).
bool lockExclusive(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether `path` still names the file open as `fd` (it may have been renamed
// over while this process waited for it).
bool stillNamed(const QByteArray& path, int fd) {
    struct stat byName {
    }, byFd{};
    return ::stat(path.constData(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

}  // namespace

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FileHold::take(const QString& path, std::uint32_t waitMs, Access access) {
    release();
    const QByteArray name = QFile::encodeName(nativePath(path));
    const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    const std::uint32_t started = tickCount();
    for (;;) {
        const int fd = ::open(name.constData(), flags);
        if (fd < 0) {
            setLastError(errno);
            return false;
        }
        if (lockExclusive(fd)) {
            if (stillNamed(name, fd)) {
                fd_ = fd;
                return true;
            }
            ::close(fd);  // replaced meanwhile: hold the file that has the name now
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            setLastError(error);
            return false;
        }
        const std::uint32_t elapsed = tickCount() - started;
        if (elapsed >= waitMs) {
            setLastError(kErrorFileInUse);
            return false;
        }
        sleepMs(std::min(kRetryMs, waitMs - elapsed));
    }
}

bool FileHold::adopt(int fd) {
    release();
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        setLastError(errno);
        return false;
    }
    if (!lockExclusive(copy)) {
        const int error = errno;
        ::close(copy);
        setLastError(error == EWOULDBLOCK ? kErrorFileInUse : error);
        return false;
    }
    fd_ = copy;
    return true;
}

std::int64_t FileHold::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        setLastError(errno);
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

void FileHold::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the last descriptor of the open file ends the lock
    fd_ = -1;
}

}  // namespace platform
