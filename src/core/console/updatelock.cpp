#include "core/console/updatelock.h"

#include "core/platform/lasterror.h"
#include "core/platform/namedlock.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace steps {

struct UpdateLock::Held {
    platform::NamedLock lock;  // released (the file removed) with the last of this process's holds
};

namespace {

// The locks this process holds, by lock file: a second Take in the same
// process shares the first one's.
std::mutex gHeldMutex;
QMap<QByteArray, std::weak_ptr<UpdateLock::Held>> gHeld;

// The process ID the holder wrote into the lock file, or 0.
long holderOf(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

QString UpdateLockPath(const QString& databasePath) { return databasePath + QStringLiteral(".update-lock"); }

std::optional<UpdateLock> UpdateLock::Take(const QString& databasePath, QString& report) {
    const QString database = platform::nativePath(databasePath);
    if (!QFileInfo(QFileInfo(database).absolutePath()).isDir()) return UpdateLock(nullptr);
    // One name for one file, however the path was written.
    const QString canonical = QFileInfo(database).absoluteFilePath();
    const QString lockPath =
        UpdateLockPath(QFileInfo(canonical).canonicalPath() + u'/' + QFileInfo(canonical).fileName());
    const QByteArray path = QFile::encodeName(lockPath);

    std::lock_guard<std::mutex> guard(gHeldMutex);
    if (const std::shared_ptr<Held> held = gHeld.value(path).lock()) return UpdateLock(held);

    auto held = std::make_shared<Held>();
    switch (held->lock.tryTake(path, true)) {
    case platform::NamedLock::Try::Held:
        break;
    case platform::NamedLock::Try::Busy: {
        const long holder = holderOf(path);
        report = QStringLiteral("▲このデータベース[ ") + databasePath + QStringLiteral(" ]は、ほかの更新") +
                 (holder > 0 ? QStringLiteral("（プロセス ID %1）").arg(holder) : QString()) +
                 QStringLiteral(
                     "が処理中です。何も変更せずに更新を中止します。その更新が終わってから、やり直してください。");
        return std::nullopt;
    }
    case platform::NamedLock::Try::Failed:
        report = QStringLiteral("▲更新の排他用ファイル[ ") + lockPath +
                 QStringLiteral(" ]を作成できないか、ロックできないため、更新を中止します。 - ") +
                 platform::errorText(errno).trimmed();
        return std::nullopt;
    }
    // The owner, for a second update's refusal; not needed for the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(held->lock.fd(), 0) == 0) (void)!::pwrite(held->lock.fd(), pid.data(), pid.size(), 0);
    gHeld.insert(path, held);
    return UpdateLock(held);
}

UpdateLock::~UpdateLock() = default;
UpdateLock::UpdateLock(UpdateLock&&) noexcept = default;
UpdateLock& UpdateLock::operator=(UpdateLock&&) noexcept = default;

}  // namespace steps
