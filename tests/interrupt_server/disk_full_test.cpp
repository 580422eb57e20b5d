// The backup on a disk that fills up during the copy: a small tmpfs holds
// the database and its backup folder; the database fits, its backup does
// not.

#include "interrupt.h"

#include "RecordingHost.h"
#include "core/platform/lasterror.h"
#include "core/console/dbbackup.h"
#include "support/fbtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace interrupt;

namespace {

// A tmpfs of `megabytes` on `folder`, for the server (firebird, 0770);
// unmounted when it goes out of scope, whatever the test did.
class Tmpfs {
public:
    Tmpfs(const std::string& folder, int megabytes) : folder_(folder) {
        const passwd* user = ::getpwnam("firebird");
        const group* users = ::getgrnam("firebird");
        if (user == nullptr || users == nullptr) throw std::runtime_error("no user or group \"firebird\"");
        QDir().mkpath(QFile::decodeName(folder.c_str()));
        const std::string options = "size=" + std::to_string(megabytes) +
                                    "m,mode=0770,uid=" + std::to_string(user->pw_uid) +
                                    ",gid=" + std::to_string(users->gr_gid);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("cannot mount a tmpfs on " + folder + ": " + std::strerror(errno));
    }
    ~Tmpfs() {
        // The server may still be closing the database file.
        for (int i = 0; i < 50; ++i) {
            if (::umount2(folder_.c_str(), 0) == 0 || errno != EBUSY) return;
            QThread::msleep(200);
        }
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool resize(int megabytes) {
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }
    std::int64_t freeBytes() const {
        struct statvfs st {};
        ::statvfs(folder_.c_str(), &st);
        return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
    }

private:
    std::string folder_;
};

}  // namespace

TEST(DiskFull, TheBackupFailsAndLeavesTheDatabaseAndNoBackup) {
    fbtest::ServerFolder folder;
    Tmpfs disk(folder.file("disk"), 48);
    const std::string path = folder.file("disk/orvane.gdb");
    const QString db = QFile::decodeName(path.c_str());
    fbtest::DropGuard drop(fbtest::serverName(path));
    createCustomerDatabase(path, 500, 3500);  // some 30 MB
    const std::int64_t size = QFileInfo(db).size();
    ASSERT_GT(size, disk.freeBytes()) << "the backup must not fit";
    ASSERT_GT(disk.freeBytes(), size / 4) << "the copy must get part-way";
    const QByteArray before = digest(db);

    testsupport::RecordingHost host;
    steps::BackupRecord record;
    EXPECT_FALSE(steps::DBBackup({db}, host, record));
    EXPECT_EQ(host.entries().last(),
              QStringLiteral("error: ▲バックアップに失敗しました。 - ") + platform::errorText(ENOSPC));
    const QString backupFolder = steps::backupFolder(db);
    for (const Entry& e : filesIn(backupFolder)) ADD_FAILURE() << "left in the backup folder: " << e.name.toStdString();
    EXPECT_EQ(digest(db), before) << "the database file is untouched";

    const Validation v = validate(path);
    EXPECT_TRUE(v.clean()) << v.output.toStdString();
    EXPECT_EQ(customerCount(path), 500);

    // With room on the disk again, the next backup is whole.
    ASSERT_TRUE(disk.resize(96));
    ASSERT_TRUE(steps::DBBackup({db}, host, record)) << host.events.join('\n').toStdString();
    EXPECT_EQ(digest(record.BackupFileName), digest(db));
    ASSERT_EQ(filesIn(backupFolder).size(), 1u);
}
