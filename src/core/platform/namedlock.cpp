#include "core/platform/namedlock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

NamedLock::Try NamedLock::tryTake(const QByteArray& path, bool writable) {
    release();
    for (;;) {
        int fd = -1;
        if (writable) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        } else {
            fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        if (fd < 0) {
            // Made meanwhile by another taker: open that one.  (ENOENT after a
            // create means the folder itself is missing: no retry can help.)
            if (errno == EEXIST) continue;
            return Try::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return error == EWOULDBLOCK || error == EINTR ? Try::Busy : Try::Failed;
        }
        struct stat locked {
        }, named{};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            path_ = path;
            fd_ = fd;
            return Try::Held;
        }
        ::close(fd);  // the holder before removed it as it ended: take the one under the name now
    }
}

void NamedLock::release() noexcept {
    if (fd_ < 0) return;
    // While still held: a waiter sees it gone and takes a new one.
    ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
