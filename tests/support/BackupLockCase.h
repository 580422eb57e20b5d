#pragma once
// The two ways a database comes into the server's backup lock, and what a
// step that refuses such a database says of it after its own words.

#include "core/ibx/dbheader.h"
#include "support/fbtest.h"

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace testsupport {

struct Lock {
    const char* name;
    std::function<void(const std::string& path)> begin;
};

inline void PrintTo(const Lock& lock, std::ostream* os) { *os << lock.name; }

inline const Lock kNbackupLock{"nbackup_lock", [](const std::string& p) { fbtest::nbackup("-L", p); }};
inline const Lock kBeginBackup{"begin_backup", [](const std::string& p) {
                                   fbtest::execute(fbtest::serverName(p), {"ALTER DATABASE BEGIN BACKUP"});
                               }};

inline QString lockText(const QString& database, const QString& delta) {
    return "データベース[ " + database +
           " ]はバックアップロック中です（nbackup -L、ALTER DATABASE BEGIN BACKUP、または途中で終わったバックアップ）。"
           "最新の変更はデータベースファイルではなく差分ファイル[ " +
           delta +
           " ]にあり、データベースファイルだけをコピーすると失われます。\r\n"
           "実行中のバックアップがないことを確かめてから、バックアップを終了して（ALTER DATABASE END BACKUP、"
           "または nbackup -N）、やり直してください。";
}

// The entry of a put-back that removed the replaced database's delta.
inline QString deltaRemoved(const QString& database, const QString& delta) {
    return "info: 戻す前のデータベース[ " + database + " ]の差分ファイル[ " + delta +
           " ]（バックアップロックで作られたもの）は、戻したデータベースでは使われないため、削除しました。";
}

inline std::optional<ibx::DatabaseHeader> headerOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<ibx::DatabaseHeader> header = ibx::readDatabaseHeader(fd);
    ::close(fd);
    return header;
}

// Ends a lock that a test left, so the database can be dropped.
inline void endLockIfAny(const QString& path) {
    const std::optional<ibx::DatabaseHeader> header = headerOf(path);
    if (header && header->backupState == ibx::BackupState::Stalled) fbtest::nbackup("-N", path.toStdString());
}

}  // namespace testsupport
