#include "core/steps/updatelock.h"

#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steps {

struct UpdateLock::Held {
    QByteArray path;
    int fd = -1;
    ~Held() {
        if (fd < 0) return;
        // Removed while still held: a waiter that locks the removed file sees
        // that it is no longer the one under the name and takes that one.
        ::unlink(path.constData());
        ::close(fd);
    }
};

namespace {

// The locks this process holds, by lock file: a second Take in the same
// process shares the first one's.
std::mutex gHeldMutex;
QMap<QByteArray, std::weak_ptr<UpdateLock::Held>> gHeld;

// The process ID the holder wrote into the lock file, or 0.
long holderOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

QString UpdateLockPath(const QString& databasePath) { return databasePath + QStringLiteral(".update-lock"); }

std::optional<UpdateLock> UpdateLock::Take(const QString& databasePath, QString& report) {
    const QString database = platform::nativePath(databasePath);
    if (!QFileInfo(QFileInfo(database).absolutePath()).isDir()) return UpdateLock(nullptr);
    // One name for one file, however the path was written.
    const QString canonical = QFileInfo(database).absoluteFilePath();
    const QString lockPath = UpdateLockPath(QFileInfo(canonical).canonicalPath() + u'/' + QFileInfo(canonical).fileName());
    const QByteArray path = QFile::encodeName(lockPath);

    std::lock_guard<std::mutex> guard(gHeldMutex);
    if (const std::shared_ptr<Held> held = gHeld.value(path).lock()) return UpdateLock(held);

    auto held = std::make_shared<Held>();
    held->path = path;
    const auto cannot = [&](const char* what, int error) {
        report = QStringLiteral("▲更新の排他用ファイル[ ") + lockPath + QString::fromUtf8(what) +
                 QStringLiteral("ため、更新を中止します。 - ") + QString::fromLocal8Bit(std::strerror(error));
        return std::nullopt;
    };
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return cannot(" ]を作成できない", errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const long holder = error == EWOULDBLOCK ? holderOf(fd) : 0;
            ::close(fd);
            if (error != EWOULDBLOCK) return cannot(" ]をロックできない", error);
            report = QStringLiteral("▲このデータベース[ ") + databasePath + QStringLiteral(" ]は、ほかの更新") +
                     (holder > 0 ? QStringLiteral("（プロセス ID %1）").arg(holder) : QString()) +
                     QStringLiteral("が処理中です。何も変更せずに更新を中止します。その更新が終わってから、やり直してください。");
            return std::nullopt;
        }
        struct stat locked {}, named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            held->fd = fd;
            break;
        }
        ::close(fd);  // the holder before removed it as it ended: take the one under the name now
    }
    // The owner, for a second update's refusal; not needed for the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(held->fd, 0) == 0) (void)!::pwrite(held->fd, pid.data(), pid.size(), 0);
    gHeld.insert(path, held);
    return UpdateLock(held);
}

UpdateLock::~UpdateLock() = default;
UpdateLock::UpdateLock(UpdateLock&&) noexcept = default;
UpdateLock& UpdateLock::operator=(UpdateLock&&) noexcept = default;

}  // namespace steps
