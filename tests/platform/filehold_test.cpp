// Database files held as the database server holds them (an exclusive
// flock): a copy refuses a file that another process holds, holds its own
// files while it works, waits for a file released within its bound, and puts
// a copy in place only with the content it was asked for.

#include "core/platform/digest.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/process.h"
#include "testdata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace platform;
using testsupport::readFile;

namespace {

// Another process holding a file with the lock Firebird takes on a database
// it attaches, for `seconds`, or until the object goes.
class Holder {
public:
    explicit Holder(const QString& file, double seconds = 60) {
        // flock(1) takes the lock, then runs the shell, which says so and waits.
        process_.start("flock", {"-x", file, "sh", "-c", QStringLiteral("echo held; sleep %1").arg(seconds)});
        process_.waitForReadyRead(10000);
        held_ = process_.readAllStandardOutput().startsWith("held");
    }
    ~Holder() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

// Whether another process could take the lock on `file` now.
bool freeForOthers(const QString& file) { return QProcess::execute("flock", {"-n", file, "true"}) == 0; }

class Hold : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString src = dir.filePath("new.gdb");
    QString dst = dir.filePath("orvane.gdb");
    QByteArray content = [] {
        QByteArray data(17 * 1024 * 1024 + 5, '\0');  // over two of the digesting copy's chunks
        for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 7) ^ (i >> 11));
        return data;
    }();

    void SetUp() override {
        ASSERT_TRUE(testsupport::writeFile(src, content));
        ASSERT_TRUE(testsupport::writeFile(dst, "the database as it was"));
    }
    CopyOptions held(std::uint32_t waitMs = 0) const {
        CopyOptions options;
        options.holdFiles = true;
        options.holdWaitMs = waitMs;
        return options;
    }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

struct HeldCase {
    const char* name;
    bool sourceHeld;  // else the target
};

class HeldByAnother : public Hold, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldByAnother, IsNotCopiedNorReplacedAndTheReasonSaysWhatToDo) {
    const QString file = GetParam().sourceHeld ? src : dst;
    Holder holder(file);
    ASSERT_TRUE(holder.held());

    EXPECT_FALSE(copyFile(src, dst, held()));
    EXPECT_EQ(lastError(), kErrorFileInUse);
    EXPECT_EQ(readFile(dst), "the database as it was");
    EXPECT_EQ(entries(), (QStringList{"new.gdb", "orvane.gdb"})) << "nothing was written";
    const QString reason = lastErrorText();
    EXPECT_TRUE(reason.contains("他のプロセスがこのデータベースを開いています") &&
                reason.contains("ＤＢサービスを停止") && reason.contains("プログラムを終了"))
        << reason.toStdString();

    // The size measurement opens the file as a database too.
    try {
        fileSizeKB(file);
        ADD_FAILURE() << "measured a held file";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), kErrorFileInUse);
    }

    // A plain copy (not of a database) does not ask.
    EXPECT_TRUE(copyFile(src, dst));
}

INSTANTIATE_TEST_SUITE_P(Copy, HeldByAnother,
                         ::testing::Values(HeldCase{"source", true}, HeldCase{"replaced_target", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While it copies, the source, the file it replaces and the replacement are
// all held; afterwards none is.
TEST_F(Hold, ACopyHoldsItsFilesUntilItIsDone) {
    CopyOptions options = held();
    int checks = 0;
    options.progress = [&](std::uint64_t) {
        if (checks++ > 0) return;
        EXPECT_FALSE(freeForOthers(src));
        EXPECT_FALSE(freeForOthers(dst));
        const QStringList temp = QDir(dir.path()).entryList({"orvane.gdb.copy-*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(temp.size(), 1);
        EXPECT_FALSE(freeForOthers(dir.filePath(temp[0]))) << "the replacement";
    };
    ASSERT_TRUE(copyFile(src, dst, options));
    EXPECT_GT(checks, 0);
    EXPECT_EQ(readFile(dst), content);
    EXPECT_TRUE(freeForOthers(src));
    EXPECT_TRUE(freeForOthers(dst));

    // A hold of this process keeps others out; its release lets them in.
    FileHold hold;
    ASSERT_TRUE(hold.take(dst));
    EXPECT_EQ(hold.size(), content.size());
    EXPECT_FALSE(freeForOthers(dst));
    hold.release();
    EXPECT_TRUE(freeForOthers(dst));
}

// A server that is stopping closes its files a moment later: a file released
// within the wait bound is copied; one held beyond it is not.
TEST_F(Hold, AHeldFileIsWaitedForWithinTheBound) {
    {
        Holder stopping(dst, 0.4);
        ASSERT_TRUE(stopping.held());
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(copyFile(src, dst, held(10000))) << lastErrorText().toStdString();
        EXPECT_GE(clock.elapsed(), 250);
        EXPECT_EQ(readFile(dst), content);
    }
    Holder staying(src);
    ASSERT_TRUE(staying.held());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(copyFile(src, dst, held(300)));
    EXPECT_EQ(lastError(), kErrorFileInUse);
    EXPECT_GE(clock.elapsed(), 280);  // the bound, give or take the clocks' rounding
    EXPECT_LT(clock.elapsed(), 5000);
}

// The digest comes from the copy's own pass; a copy whose content is not the
// one expected is not put in place.
TEST_F(Hold, TheCopyTakesTheDigestAndChecksTheExpectedContent) {
    ContentDigest copied;
    CopyOptions options = held();
    options.digest = &copied;
    ASSERT_TRUE(copyFile(src, dst, options));
    EXPECT_EQ(copied.size, content.size());
    EXPECT_EQ(copied, digestFile(dst).value());
    ContentHasher pieces;  // fed in uneven pieces: chunk joins do not matter
    for (qsizetype at = 0, step = 1; at < content.size(); at += step, step = step * 3 + 1)
        pieces.add(content.constData() + at, static_cast<std::size_t>(std::min(step, content.size() - at)));
    EXPECT_EQ(pieces.result(), copied);
    EXPECT_EQ(ContentHasher().result().hex, "99aa06d3014798d86001c324468d497f") << "XXH3-128, as xxh128sum prints it";

    // Another source of the same size: refused before it replaces anything.
    QByteArray other = content;
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x20);
    ASSERT_TRUE(testsupport::writeFile(src, other));
    ASSERT_TRUE(testsupport::writeFile(dst, "the database as it was"));
    CopyOptions checked = held();
    checked.expected = &copied;
    EXPECT_FALSE(copyFile(src, dst, checked));
    EXPECT_EQ(lastError(), kErrorContentDiffers);
    EXPECT_EQ(readFile(dst), "the database as it was");
    EXPECT_EQ(entries(), (QStringList{"new.gdb", "orvane.gdb"}));

    ASSERT_TRUE(testsupport::writeFile(src, content));
    EXPECT_TRUE(copyFile(src, dst, checked));
    EXPECT_EQ(readFile(dst), content);

    EXPECT_FALSE(digestFile(dir.filePath("none")));
    EXPECT_EQ(lastError(), ENOENT);
}
