/*
 * Starts programs detached from this one, and offers a millisecond clock and a sleep. A start
 * forks an intermediate process, which opens a session of its own, resets its signals, spawns the
 * program and sends the spawn's result back through a pipe. The caller waits for that result and
 * for the intermediate process, but not for the program.
 */
#include "core/platform/process.h"

#include "core/platform/lasterror.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {
std::function<bool(const QString&, const QStringList&)>& starterHook() {
    static std::function<bool(const QString&, const QStringList&)> hook;
    return hook;
}
}  // namespace

void setProcessStarterForTesting(std::function<bool(const QString&, const QStringList&)> starter) {
    starterHook() = std::move(starter);
}

bool startProcess(const QString& program, const QStringList& arguments) {
    if (const auto& hook = starterHook()) return hook(program, arguments);
    // The child is started by a short-lived intermediate process, so that it
    // is re-parented and never left as a zombie of ours.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments) storage.push_back(a.toLocal8Bit());
    // These pointers lead into storage, which must stay unchanged until the spawn; the null ends
    // the list.
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        setLastError(errno);
        return false;
    }
    pid_t middle = ::fork();
    if (middle < 0) {
        setLastError(errno);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return false;
    }
    if (middle == 0) {
        ::close(pipeFd[0]);
        ::setsid();
        // The spawn below gets no attributes, so the program inherits the signal state set here.
        resetSignalsForChild();
        // Nobody reads what it says, and it is not to appear on a terminal
        // after this program has ended.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The actions run in order: standard output is already on /dev/null when it is duplicated.
        posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = 0;
        // posix_spawnp returns the error number instead of setting errno, so rc itself is what the
        // parent needs.
        int rc = ::posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
        (void)!::write(pipeFd[1], &rc, sizeof rc);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    int rc = -1;
    ssize_t n;
    do {
        n = ::read(pipeFd[0], &rc, sizeof rc);
    } while (n < 0 && errno == EINTR);
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The intermediate process ended without reporting, so there is no error number to pass on and
    // ECHILD stands in.
    if (n != sizeof rc) {
        setLastError(ECHILD);
        return false;
    }
    if (rc != 0) {
        setLastError(rc);
        return false;
    }
    return true;
}

void resetSignalsForChild() noexcept {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::uint32_t tickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits. Unsigned subtraction still gives the elapsed time across the
    // wrap: from 4294967290 to 10 is 16.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

void sleepMs(std::uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep leaves the remaining time in ts, so a signal does not shorten the sleep.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
