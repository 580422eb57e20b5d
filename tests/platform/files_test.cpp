/*
 * Exercises file and process helpers against a real temporary folder and real child processes. The
 * Files tests put files on disk, call a helper, then read back content, mode, owner and folder
 * listing, so a stray temporary file fails a test as surely as wrong bytes. Failed copies, deletes
 * and starts show as a false result plus an errno value in lastError(), read straight after the
 * call. The process tests take their evidence from files the child shell writes, and poll for them
 * because startProcess returns while the child may still be running.
 */
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/process.h"
#include "expect_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// An ASSERT that fails here ends only this helper; the calling test goes on. The file is flushed
// and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// The placeholder keeps a file that cannot be opened apart from an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// Hidden files count too, and QDir sorts by name, which the expected lists rely on.
QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

class Files : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Runs even when an ASSERT ends the test early, so an unspent fault cannot reach the next
    // test's copy.
    void TearDown() override { injectWriteFault(-1, 0); }
};

}  // namespace

TEST_F(Files, CopyOverwritesAndKeepsSourceMode) {
    QByteArray data(3 * 1024 * 1024 + 17, 'x');
    // 31 is odd, so the bytes take all 256 values before the pattern repeats (0, 31, 62, ...), and
    // a lost or shifted byte shows up in the comparison.
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 31);
    writeFile(path("src.gdb"), data);
    ::chmod(QFile::encodeName(path("src.gdb")), 0640);
    writeFile(path("dst.gdb"), "old contents");

    ASSERT_TRUE(copyFile(path("src.gdb"), path("dst.gdb")));
    EXPECT_EQ(readFile(path("dst.gdb")), data);
    struct stat st {};
    ::stat(QFile::encodeName(path("dst.gdb")), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), (QStringList{"dst.gdb", "src.gdb"})) << "no temporary file left";
}

// A copy killed part-way leaves its temporary file; the next copy to the
// same target clears it away and leaves other files alone.
TEST_F(Files, CopyRemovesTheLeftoversOfAnInterruptedCopy) {
    writeFile(path("src.gdb"), "new");
    writeFile(path("dst.gdb.copy-Ab3xZ9"), QByteArray(4096, 'p'));
    // Same prefix as the leftover above, but a suffix of five characters instead of six: the
    // prefix alone must not be enough to delete a file.
    writeFile(path("dst.gdb.copy-notes"), "mine");
    writeFile(path("other.gdb.copy-Ab3xZ9"), "another target's");
    ASSERT_TRUE(copyFile(path("src.gdb"), path("dst.gdb")));
    EXPECT_EQ(entries(dir.path()), (QStringList{"dst.gdb", "dst.gdb.copy-notes", "other.gdb.copy-Ab3xZ9", "src.gdb"}));
}

TEST_F(Files, CopyKeepsTheReplacedFilesOwnershipWhenAsked) {
    writeFile(path("src"), "new");
    writeFile(path("dst"), "old");
    ::chmod(QFile::encodeName(path("src")), 0644);
    ::chmod(QFile::encodeName(path("dst")), 0660);
    // Only root may give a file to another user; run as anyone else, the test checks just the
    // mode.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path("dst")), 12345, 23456), 0);
    }

    CopyOptions keepOwner;
    keepOwner.keepTargetOwnership = true;
    ASSERT_TRUE(copyFile(path("src"), path("dst"), keepOwner));
    struct stat st {};
    ::stat(QFile::encodeName(path("dst")), &st);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 23456u);
    }
    EXPECT_EQ(readFile(path("dst")), "new");
}

TEST_F(Files, CopyFailuresLeaveTheTargetAsItWas) {
    writeFile(path("src"), QByteArray(4 * 1024 * 1024, 'n'));
    writeFile(path("dst"), "old");

    // Missing source.
    EXPECT_FALSE(copyFile(path("missing"), path("dst")));
    EXPECT_EQ(lastError(), ENOENT);

    // A write that fails part-way.
    injectWriteFault(1024 * 1024 + 5, ENOSPC);
    // The fault lies at 1 MiB + 5 of a 4 MiB source, so part of the copy is already written and
    // has to be cleaned up.
    EXPECT_FALSE(copyFile(path("src"), path("dst")));
    EXPECT_EQ(lastError(), ENOSPC);
    EXPECT_EQ(readFile(path("dst")), "old");
    EXPECT_EQ(entries(dir.path()), (QStringList{"dst", "src"})) << "partial copy removed";

    // A read-only target is refused, like a copy over a read-only file.
    ::chmod(QFile::encodeName(path("dst")), 0444);
    EXPECT_TRUE(isReadOnly(path("dst")));
    // Mode 0444 stops neither root's writes nor a rename over the file, so the refusal has to come
    // from a check of the mode itself.
    EXPECT_FALSE(copyFile(path("src"), path("dst")));
    EXPECT_EQ(lastError(), EACCES);
    ASSERT_TRUE(setArchiveOnly(path("dst")));
    EXPECT_FALSE(isReadOnly(path("dst")));
    // Nothing has reset the injected fault since the failed copy of this same source, so success
    // here also needs the fault to fire only once.
    EXPECT_TRUE(copyFile(path("src"), path("dst")));

    // Target folder missing.
    EXPECT_FALSE(copyFile(path("src"), path("nofolder/dst")));
    EXPECT_EQ(lastError(), ENOENT);
}

TEST_F(Files, ExistenceFoldersAndDelete) {
    writeFile(path("f"), "1");
    EXPECT_TRUE(fileExists(path("f")));
    EXPECT_FALSE(directoryExists(path("f")));
    EXPECT_FALSE(fileExists(dir.path()));
    EXPECT_TRUE(directoryExists(dir.path()));
    EXPECT_FALSE(fileExists(path("nothing")));

    const QString deep = path("a/b/バックアップ/c");
    EXPECT_TRUE(forceDirectories(deep));
    EXPECT_TRUE(directoryExists(deep));
    EXPECT_TRUE(forceDirectories(deep + "/")) << "existing folder is success";
    EXPECT_FALSE(forceDirectories(path("f") + "/sub")) << "a file in the way";

    EXPECT_EQ(fileSize(path("f")), 1);
    EXPECT_TRUE(deleteFile(path("f")));
    EXPECT_FALSE(fileExists(path("f")));
    EXPECT_FALSE(deleteFile(path("f")));
    EXPECT_EQ(lastError(), ENOENT);
    // -1 keeps a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(fileSize(path("f")), -1);
}

TEST(LastError, TextIsTheSystemsAndEndsWithALineBreak) {
    setLastError(ENOENT);
    const QString text = lastErrorText();
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("No such file")) << text.toStdString();
}

TEST(Process, StartsWithoutShellAndWithoutWaiting) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("a b;touched");  // a shell would split this
    const QString go = dir.filePath("go");
    // The child waits (at most 5 s) for a file the test makes only after
    // startProcess has returned: a start that waited would take the 5 s.
    const std::uint32_t before = tickCount();
    // With sh -c the first argument after the script is $0 and the next $1, so $0 is the marker
    // and $1 the go file. The loop gives up after 100 x 0.05 s.
    ASSERT_TRUE(startProcess(
        "sh", {"-c", "i=0; while [ ! -e \"$1\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; : > \"$0\"",
               marker, go}));
    EXPECT_LT(tickCount() - before, 4000u) << "did not wait";
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Up to 10 s, longer than the child's own 5 s limit.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i) sleepMs(50);
    EXPECT_TRUE(QFile::exists(marker));

    EXPECT_FALSE(startProcess("/nonexistent/program", {}));
    EXPECT_EQ(lastError(), ENOENT);
}

// A command-line program blocks SIGINT and SIGTERM in every thread and
// ignores SIGPIPE; a server that it starts must still stop when told to.
TEST(Process, AStartedProgramGetsTheSignalsBack) {
    QTemporaryDir dir;
    const QString out = dir.filePath("status");
    // A blocked-signal mask and an ignored signal both survive fork and exec, so the child would
    // inherit this state unless startProcess undoes it.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupts, &before), 0);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const bool started = startProcess("sh", {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status > \"$0\"", out});
    // Put back before the ASSERT below, which would otherwise leave the whole test process with
    // SIGPIPE ignored and the interrupts blocked.
    std::signal(SIGPIPE, oldPipe);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(started);
    // The shell creates the file empty before grep writes to it, so the wait is for content, not
    // existence.
    for (int i = 0; i < 100 && QFileInfo(out).size() == 0; ++i) sleepMs(50);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString status = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(status.contains("SigBlk:\t0000000000000000")) << status.toStdString();
    const qsizetype ign = status.indexOf("SigIgn:\t");
    ASSERT_GE(ign, 0);
    const quint64 ignored = status.mid(ign + 8, 16).toULongLong(nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so bit 12, 0x1000. Other bits may
    // be set by whatever launched the tests.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << status.toStdString();
}

TEST(Process, TickCountAdvancesWithSleep) {
    const std::uint32_t t0 = tickCount();
    sleepMs(120);
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 114 gives 120.
    const std::uint32_t elapsed = tickCount() - t0;
    EXPECT_GE(elapsed, 120u);
    EXPECT_LT(elapsed, 5000u);
}

TEST_F(Files, SizeInWholeKilobytes) {
    struct Case {
        qsizetype bytes;
        std::int32_t kb;
    };
    // Rounds down: 2000000 / 1024 is 1953.125, giving 1953.
    for (const Case c : {Case{0, 0}, Case{1023, 0}, Case{1024, 1}, Case{2000000, 1953}}) {
        writeFile(path("f"), QByteArray(c.bytes, 'x'));
        EXPECT_EQ(fileSizeKB(path("f")), c.kb) << c.bytes;
    }
    EXPECT_IO_ERROR(fileSizeKB(path("missing")), ENOENT);
    EXPECT_IO_ERROR(fileSizeKB(dir.path()), EISDIR);
}
