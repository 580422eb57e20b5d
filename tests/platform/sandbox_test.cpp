// A confined child process: it writes in its own folder and nowhere else,
// reaches no TCP port, and ends with a status the parent passes on, also
// when a signal ends it.

#include "core/platform/sandbox.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>

using namespace platform;

namespace {

struct ConfinedCase {
    const char* name;
    const char* command;  // bash; %1: the confined folder, %2: a folder outside it holding "existing"
    int exitCode;
};

class ConfinedChild : public ::testing::Test {
protected:
    QTemporaryDir inside, outside;

    void SetUp() override {
        ASSERT_TRUE(testsupport::writeFile(outside.filePath("existing"), "kept"));
        ASSERT_TRUE(testsupport::writeFile(inside.filePath("own"), "own"));
    }
    int run(const QString& command, const std::atomic<bool>& interrupted = std::atomic<bool>{false}) {
        QString whyNot;
        const std::optional<Confinement> confinement = Confinement::prepare(inside.path(), whyNot);
        EXPECT_TRUE(confinement) << whyNot.toStdString();
        if (!confinement) return -1;
        return runConfined(*confinement, {QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command}, {}, -1},
                           interrupted);
    }
};

class Confined : public ConfinedChild, public ::testing::WithParamInterface<ConfinedCase> {};

}  // namespace

TEST_P(Confined, WritesOnlyInItsFolder) {
    const QString command = QString::fromUtf8(GetParam().command)
                                .replace(QStringLiteral("%1"), inside.path())
                                .replace(QStringLiteral("%2"), outside.path());
    EXPECT_EQ(run(command), GetParam().exitCode);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"existing"});
    EXPECT_EQ(testsupport::readFile(outside.filePath("existing")), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, Confined,
    ::testing::Values(ConfinedCase{"writes_inside",
                                   "echo x > %1/f && mkdir %1/d && mv %1/f %1/d/g && : > %1/own && rm -r %1/d", 0},
                      ConfinedCase{"writes_dev_null", "echo x > /dev/null", 0},
                      ConfinedCase{"reads_outside", "test \"$(cat %2/existing)\" = kept", 0},
                      ConfinedCase{"creates_outside", "echo x > %2/f", 1},
                      ConfinedCase{"appends_outside", "echo x >> %2/existing", 1},
                      ConfinedCase{"truncates_outside", "truncate -s 0 %2/existing", 1},
                      ConfinedCase{"removes_outside", "rm -f %2/existing", 1},
                      ConfinedCase{"makes_a_folder_outside", "mkdir %2/d", 1},
                      ConfinedCase{"links_outside", "ln -s %1/own %2/link", 1},
                      ConfinedCase{"moves_its_file_out", "mv %1/own %2/moved", 1},
                      ConfinedCase{"exit_status_passed_on", "exit 7", 7},
                      ConfinedCase{"ended_by_a_signal", "kill -TERM $$", 128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// A file the parent has open for writing, without O_CLOEXEC, does not
// reach the child; the one it is told to keep does.
TEST_F(ConfinedChild, KeepsOnlyTheFileItIsGiven) {
    const QByteArray file = QFile::encodeName(outside.filePath("existing"));
    const int open = ::open(file.constData(), O_WRONLY | O_APPEND);
    const int kept = ::open("/dev/null", O_WRONLY);
    ASSERT_TRUE(open >= 0 && kept >= 0);
    QString whyNot;
    const std::optional<Confinement> confinement = Confinement::prepare(inside.path(), whyNot);
    ASSERT_TRUE(confinement) << whyNot.toStdString();
    const QString command = QStringLiteral("echo x >&%1; test $? -ne 0 && echo x >&%2").arg(open).arg(kept);
    EXPECT_EQ(runConfined(*confinement, {QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command}, {}, kept},
                          std::atomic<bool>{false}),
              0);
    ::close(open);
    ::close(kept);
    EXPECT_EQ(testsupport::readFile(outside.filePath("existing")), "kept");
}

// The database server listens on 3050: reached without the confinement,
// not with it.
TEST_F(ConfinedChild, ReachesNoTcpPort) {
    const QString connect = QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/3050");
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), connect}), 0)
        << "the server is not listening on 3050";
    EXPECT_NE(run(connect), 0);
}

// A signal to the parent reaches the child, also one that came just before
// the child started; a child killed by it gives 128 + the signal.
TEST_F(ConfinedChild, TakesTheSignalsItsParentPassesOn) {
    EXPECT_FALSE(forwardToConfinedChild(SIGINT)) << "no child runs";
    std::atomic<bool> forwarded{false};
    std::thread signaller([&] {
        for (int i = 0; i < 1000 && !forwarded; ++i) {
            forwarded = forwardToConfinedChild(SIGINT);
            if (!forwarded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(run(QStringLiteral("sleep 30")), 128 + SIGINT);
    signaller.join();
    EXPECT_TRUE(forwarded);

    forwardToConfinedChild(SIGHUP);  // kept: no child runs yet
    const std::atomic<bool> interrupted{true};
    EXPECT_EQ(run(QStringLiteral("sleep 30"), interrupted), 128 + SIGHUP);
}
