// A dry run's confined run as the programs start it: refused before
// anything is copied where the kernel cannot confine it; otherwise run on
// the copy in the private folder with the engine's folders there, kept to
// that folder, its status passed back, and the folder gone afterwards.

#include "core/platform/sandbox.h"
#include "core/update/dryrun.h"
#include "support/fbtest.h"
#include "testdata.h"
#include "expect_error.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class DryRunTest : public ::testing::Test {
protected:
    fbtest::ScratchDatabase scratch;
    QString copies = QString::fromStdString(scratch.folder().file("copies"));
    const std::atomic<bool> notInterrupted{false};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(copies)); }
    void TearDown() override { platform::setLandlockAbiForTesting(-1); }
    QStringList leftovers() const {
        return QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

struct OldKernel {
    const char* name;
    int abi;
    const char* says;
};

class WithoutConfinement : public DryRunTest, public ::testing::WithParamInterface<OldKernel> {};

}  // namespace

// Refused first: a database that does not exist would otherwise be the
// failure, and nothing is left in TMPDIR.
TEST_P(WithoutConfinement, IsRefusedBeforeTheCopy) {
    platform::setLandlockAbiForTesting(GetParam().abi);
    try {
        steps::DryRun dryRun(QString::fromStdString(scratch.folder().file("none.fdb")), copies, notInterrupted);
        FAIL() << "a dry run without its confinement";
    } catch (const steps::EDryRunUnconfined& e) {
        EXPECT_TRUE(std::string(e.what()).find(GetParam().says) != std::string::npos) << e.what();
        EXPECT_TRUE(std::string(e.what()).find("the dry run is refused") != std::string::npos) << e.what();
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DryRun, WithoutConfinement,
                         ::testing::Values(OldKernel{"no_landlock", 0, "offers no Landlock"},
                                           OldKernel{"without_tcp_rules", 3, "version 3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DryRunTest, RunsConfinedInItsFolder) {
    const QString outside = QString::fromStdString(scratch.folder().file("outside"));
    QString folder;
    {
        steps::DryRun dryRun(QString::fromStdString(scratch.remote()), copies, notInterrupted);
        folder = QFileInfo(dryRun.CopyPath()).absolutePath();
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "mode 0700";
        EXPECT_EQ(dryRun.EchoFile(), folder + "/DEBUG.SQL");
        // The copy is there to be read and written, and the engine's folders
        // lie beside it; nothing outside can be written.
        const QString check = QStringLiteral(
            "test -r \"$1\" && test -w \"$1\" && test \"$FIREBIRD_LOCK\" = \"$2/lock\" && test \"$FIREBIRD_TMP\" = "
            "\"$2/tmp\" && "
            "test \"$TMPDIR\" = \"$2/tmp\" && : > \"$FIREBIRD_TMP/t\" && : > \"$FIREBIRD_LOCK/t\" && ! : > \"$3\" "
            "2>/dev/null");
        EXPECT_EQ(dryRun.Run("/bin/bash", {"-c", check, "check", dryRun.CopyPath(), folder, outside}, notInterrupted),
                  0);
        EXPECT_EQ(dryRun.Run("/bin/bash", {"-c", "kill -INT $$"}, notInterrupted), 128 + SIGINT);
        EXPECT_THROW_TEXT(dryRun.Run(folder + "/no-such-program", {}, notInterrupted), steps::EDryRunUnconfined,
                          "/no-such-program confined for the dry run: No such file or directory");
    }
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}
