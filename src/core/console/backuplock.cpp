/*
 * Opens a database file, or uses the descriptor the caller already holds, and judges it by its
 * header page alone. The lock query turns a header state other than Normal into the state and
 * delta path, from which the log text is then built. The other two queries open the file
 * themselves and share nothing with it. Paths go through nativePath and encodeName before they
 * reach the system calls.
 */
#include "core/console/backuplock.h"

#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace steps {

std::optional<BackupLock> BackupLockOf(const QString& file, int fd) {
    const QByteArray path = QFile::encodeName(platform::nativePath(file));
    // own stays -1 when the caller passed a descriptor, so only one opened here is closed below
    // and the caller's stays open.
    const int own = fd < 0 ? ::open(path.constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 && own < 0) return std::nullopt;
    const std::optional<ibx::DatabaseHeader> header = ibx::readDatabaseHeader(fd < 0 ? own : fd);
    if (own >= 0) ::close(own);
    if (!header || header->backupState == ibx::BackupState::Normal) return std::nullopt;
    return BackupLock{header->backupState,
                      QFile::decodeName(QByteArray::fromStdString(ibx::deltaFileOf(path.toStdString(), *header)))};
}

QString NotADatabaseText(const QString& path) {
    const int fd = ::open(QFile::encodeName(platform::nativePath(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("[ ") + path + QStringLiteral(" ]を読み込めません。 - ") +
               platform::errorText(errno).trimmed();
    // errno is cleared first so that a value left by an earlier call is not taken for this read's,
    // and it is saved before close, which may change it.
    errno = 0;
    const bool database = ibx::readDatabaseHeader(fd).has_value();
    const int error = errno;
    ::close(fd);
    if (database) return {};
    // Only EINVAL leads to the text for a file that is no database; a header missing for another
    // reason is reported as a read failure.
    if (error != EINVAL)
        return QStringLiteral("[ ") + path + QStringLiteral(" ]を読み込めません。 - ") +
               platform::errorText(error).trimmed();
    return QStringLiteral("[ ") + path +
           QStringLiteral(
               " ]はFirebird 3 のデータベースファイルではありません。データベースファイルを選択してください。");
}

QString DeltaFileOf(const QString& file) {
    const QByteArray path = QFile::encodeName(platform::nativePath(file));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    std::optional<ibx::DatabaseHeader> header;
    if (fd >= 0) {
        header = ibx::readDatabaseHeader(fd);
        ::close(fd);
    }
    // A file that cannot be opened or has no header goes in with a default header, so a path
    // always comes back.
    return QFile::decodeName(
        QByteArray::fromStdString(ibx::deltaFileOf(path.toStdString(), header.value_or(ibx::DatabaseHeader{}))));
}

QString BackupLockText(const QString& file, const BackupLock& lock) {
    // Merge means the lock is already being ended, so it gets its own wording; other states read
    // as a lock still in force.
    const QString what =
        lock.state == ibx::BackupState::Merge
            ? QStringLiteral("データベース[ ") + file +
                  QStringLiteral(" ]はバックアップロックの終了（差分ファイルの統合）が済んでいません。")
            : QStringLiteral("データベース[ ") + file +
                  QStringLiteral(
                      " ]はバックアップロック中です（nbackup -L、ALTER DATABASE BEGIN "
                      "BACKUP、または途中で終わったバックアップ）。");
    return what + QStringLiteral("最新の変更はデータベースファイルではなく差分ファイル[ ") + lock.delta +
           QStringLiteral(
               " ]にあり、データベースファイルだけをコピーすると失われます。\r\n"
               "実行中のバックアップがないことを確かめてから、バックアップを終了して"
               "（ALTER DATABASE END BACKUP、または nbackup -N）、やり直してください。");
}

}  // namespace steps
