// The lock file taken only under its name: one holder at a time, the file
// gone when it ends, and a refusal (never a wait) where no file can be made.

#include "core/platform/namedlock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using platform::NamedLock;

TEST(NamedLock, OneHolderAtATimeAndTheFileGoesWithIt) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("x.lock"));
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        NamedLock first, second;
        ASSERT_EQ(first.tryTake(path, writable), NamedLock::Try::Held);
        EXPECT_EQ(second.tryTake(path, writable), NamedLock::Try::Busy);
        first.release();
        EXPECT_FALSE(QFile::exists(QFile::decodeName(path))) << "removed while still held";
        EXPECT_EQ(second.tryTake(path, writable), NamedLock::Try::Held);
    }
}

// A folder that is missing (a mount gone, a folder renamed) cannot hold the
// lock: the attempt fails at once with ENOENT instead of trying forever.
TEST(NamedLock, AMissingFolderFailsAtOnce) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("gone/x.lock"));
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        NamedLock lock;
        errno = 0;
        EXPECT_EQ(lock.tryTake(path, writable), NamedLock::Try::Failed);
        EXPECT_EQ(errno, ENOENT);
    }
}
