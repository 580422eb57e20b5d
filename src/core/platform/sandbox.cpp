#include "core/platform/sandbox.h"

#include "core/platform/lasterror.h"
#include "core/platform/process.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's Landlock interface (linux/landlock.h), written out here: the
// system's headers predate the versions this uses.
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
constexpr std::uint32_t kRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;
constexpr long kCloseRange = 436;
constexpr unsigned kCloseRangeCloexec = 1u << 2;

struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;  // version 4
    std::uint64_t scoped;            // version 6
};

struct [[gnu::packed]] PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

// File system rights.  Reading and executing (bits 0, 2, 3) stay unhandled:
// allowed everywhere.
constexpr std::uint64_t kWriteFile = 1ull << 1;
constexpr std::uint64_t kRemoveDir = 1ull << 4;
constexpr std::uint64_t kRemoveFile = 1ull << 5;
constexpr std::uint64_t kMakeChar = 1ull << 6;
constexpr std::uint64_t kMakeDir = 1ull << 7;
constexpr std::uint64_t kMakeReg = 1ull << 8;
constexpr std::uint64_t kMakeSock = 1ull << 9;
constexpr std::uint64_t kMakeFifo = 1ull << 10;
constexpr std::uint64_t kMakeBlock = 1ull << 11;
constexpr std::uint64_t kMakeSym = 1ull << 12;
constexpr std::uint64_t kRefer = 1ull << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ull << 14;  // version 3
constexpr std::uint64_t kIoctlDev = 1ull << 15;  // version 5

constexpr std::uint64_t kBindTcp = 1ull << 0;     // version 4
constexpr std::uint64_t kConnectTcp = 1ull << 1;  // version 4

constexpr std::uint64_t kScopeAbstractUnixSocket = 1ull << 0;  // version 6
constexpr std::uint64_t kScopeSignal = 1ull << 1;              // version 6

// The version from which the confinement is whole: writes and TCP.
constexpr int kNeededAbi = 4;

std::uint64_t writeRights(int abi) {
    std::uint64_t rights = kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg | kMakeSock |
                           kMakeFifo | kMakeBlock | kMakeSym;
    if (abi >= 2) rights |= kRefer;
    if (abi >= 3) rights |= kTruncate;
    if (abi >= 5) rights |= kIoctlDev;
    return rights;
}

// Allows `rights` on what `path` names and beneath it.
bool allowBeneath(int ruleset, const QByteArray& path, std::uint64_t rights, QString& whyNot) {
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        whyNot = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(path), errorText(errno).trimmed());
        return false;
    }
    const PathBeneathAttr rule{rights, fd};
    const long rc = ::syscall(kAddRule, ruleset, kRulePathBeneath, &rule, 0);
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        whyNot = QStringLiteral("the kernel refused the rule for %1: %2")
                     .arg(QFile::decodeName(path), errorText(error).trimmed());
        return false;
    }
    return true;
}

// In the child: every file this process has open, but the standard
// streams, closed at the exec; a database file or a connection the parent
// still had open without O_CLOEXEC would reach past the confinement.
void closeOnExec() noexcept {
    if (::syscall(kCloseRange, 3u, ~0u, kCloseRangeCloexec) == 0) return;
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

std::atomic<int> gAbiForTesting{-1};
std::atomic<pid_t> gChild{0};
std::atomic<int> gKeptSignal{0};

}  // namespace

void setLandlockAbiForTesting(int abi) { gAbiForTesting = abi; }

int landlockAbi() {
    if (gAbiForTesting >= 0) return gAbiForTesting;
    const long abi = ::syscall(kCreateRuleset, nullptr, 0, kRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

std::optional<Confinement> Confinement::prepare(const QString& folder, QString& whyNot) {
    const int abi = landlockAbi();
    if (abi < kNeededAbi) {
        whyNot = abi == 0 ? QStringLiteral(
                                "this kernel offers no Landlock (Linux 5.13 or later, with Landlock "
                                "enabled), which keeps it away from every file but its own")
                          : QStringLiteral(
                                "this kernel's Landlock (version %1) cannot keep it from the network; "
                                "version 4 (Linux 6.7) is needed")
                                .arg(abi);
        return std::nullopt;
    }
    const std::uint64_t write = writeRights(abi);
    RulesetAttr attr{write, kBindTcp | kConnectTcp, abi >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0};
    const long fd = ::syscall(kCreateRuleset, &attr, sizeof attr, 0);
    if (fd < 0) {
        whyNot = QStringLiteral("the kernel refused its Landlock rules: ") + errorText(errno).trimmed();
        return std::nullopt;
    }
    Confinement confinement(static_cast<int>(fd), abi);
    // No TCP port is allowed; writes only beneath the folder, and to
    // /dev/null, which programs write what they throw away to.
    if (!allowBeneath(confinement.fd_, QFile::encodeName(folder), write, whyNot) ||
        !allowBeneath(confinement.fd_, "/dev/null", kWriteFile | (abi >= 3 ? kTruncate : 0), whyNot))
        return std::nullopt;
    return confinement;
}

Confinement::~Confinement() {
    if (fd_ >= 0) ::close(fd_);
}

bool Confinement::apply() const noexcept {
    // Landlock takes no_new_privs: a set-user-ID program would otherwise be
    // left confined with rights it was not meant to run with.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(kRestrictSelf, fd_, 0) == 0;
}

namespace {

// The child's program, arguments and environment as exec takes them, made
// before the fork: between fork and exec only async-signal-safe calls.
// argv and envp point into storage.
struct ChildStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> argv, envp;
};

void makeChildStrings(const ConfinedRun& run, ChildStrings& out) {
    out.storage.push_back(QFile::encodeName(run.program));
    for (const QString& a : run.arguments) out.storage.push_back(a.toLocal8Bit());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : run.environment) environment.insert(name, value);
    const std::size_t argc = out.storage.size();
    for (const QString& entry : environment.toStringList()) out.storage.push_back(entry.toLocal8Bit());
    for (std::size_t i = 0; i < out.storage.size(); ++i)
        (i < argc ? out.argv : out.envp).push_back(out.storage[i].data());
    out.argv.push_back(nullptr);
    out.envp.push_back(nullptr);
}

// In the child: confined, then the program; on the way, the errno of what
// failed goes to `report` and the child ends.
[[noreturn]] void execConfined(const Confinement& confinement, const ConfinedRun& run, ChildStrings& strings,
                               int report) {
    resetSignalsForChild();
    int error = 0;
    closeOnExec();
    if (run.keepOpen >= 0 && ::fcntl(run.keepOpen, F_SETFD, 0) != 0) error = errno;
    if (error == 0 && !confinement.apply()) error = errno;
    if (error == 0) {
        ::execve(strings.argv[0], strings.argv.data(), strings.envp.data());
        error = errno;
    }
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// Waits for the child: its exit status as runConfined returns it, or -1
// when it reported on `report` that it did not get as far as its program.
int reapConfined(pid_t pid, int report) {
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report);

    // Waited for without reaping first, so that a signal forwarded meanwhile
    // cannot reach another process that took over its number.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    gChild = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == sizeof error) {
        setLastError(error);
        return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

int runConfined(const Confinement& confinement, const ConfinedRun& run, const std::atomic<bool>& interrupted) {
    ChildStrings strings;
    makeChildStrings(run, strings);

    // The child's errno if it does not get as far as its program.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        setLastError(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        setLastError(errno);
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        execConfined(confinement, run, strings, report[1]);
    }
    ::close(report[1]);
    gChild = pid;
    // A signal that came while it was started: the child was not there to
    // receive it.
    if (interrupted) {
        const int kept = gKeptSignal.exchange(0);
        ::kill(pid, kept != 0 ? kept : SIGTERM);
    }
    return reapConfined(pid, report[0]);
}

bool forwardToConfinedChild(int signal) noexcept {
    const pid_t pid = gChild;
    if (pid <= 0) {
        gKeptSignal = signal;
        return false;
    }
    ::kill(pid, signal);
    return true;
}

}  // namespace platform
