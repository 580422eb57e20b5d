#pragma once
// A child process that the kernel keeps to one folder: Linux Landlock.  It
// may read and execute anything, but write, create, remove, rename or
// truncate files only beneath that folder (and write /dev/null); it can
// neither connect to nor listen on any TCP port, and it can reach no
// abstract unix socket and signal no process outside its own confinement.
// A dry run's engine runs so, on its copy: whatever its script asks for
// (EXECUTE STATEMENT ... ON EXTERNAL, a shadow, a difference file), the
// real database stays out of reach.
//
// The confinement covers the thread that takes it on and what it starts,
// so it is taken on by the child between its fork and its exec.

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The Landlock version this kernel offers; 0 without Landlock.
int landlockAbi();

// Test hook: while it is 0 or more, landlockAbi() gives it instead of
// asking the kernel (an older kernel, for the refusal); -1 asks again.
void setLandlockAbiForTesting(int abi);

// The prepared rules, held as the kernel's ruleset.  Move-only.
class Confinement {
public:
    // The rules for writing beneath `folder` alone (an existing folder).
    // Nothing, with `whyNot` saying why, when this kernel cannot give them
    // whole: no Landlock, or one older than TCP rules (version 4).
    static std::optional<Confinement> prepare(const QString& folder, QString& whyNot);

    ~Confinement();
    Confinement(Confinement&& other) noexcept : fd_(std::exchange(other.fd_, -1)), abi_(other.abi_) {}
    Confinement& operator=(Confinement&&) = delete;
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

    int abi() const { return abi_; }

    // Takes the rules on for the calling thread and what it starts, for
    // good.  Async-signal-safe: for a child between fork and exec.  False
    // with errno.
    bool apply() const noexcept;

private:
    Confinement(int fd, int abi) : fd_(fd), abi_(abi) {}
    int fd_;
    int abi_;
};

// A confined program's run.
struct ConfinedRun {
    QString program;  // an absolute path
    QStringList arguments;
    std::vector<std::pair<QString, QString>> environment;  // set over this process's environment
    int keepOpen = -1;  // a file descriptor of this process that the child keeps (a lock it shares)
};

// Starts `run.program`, confined by `confinement`, with this process's
// standard streams (and `run.keepOpen`, no other open file) and without
// this process's signal mask and handlers, and waits for it.  Its exit status, or 128 + the signal that ended it.
// While it runs, forwardToConfinedChild passes signals on to it; a signal
// that arrived just before it started (`interrupted` set) follows it at
// once.  -1 with lastError() when it cannot be started (or cannot be
// confined: it then does not run).
int runConfined(const Confinement& confinement, const ConfinedRun& run, const std::atomic<bool>& interrupted);

// From a signal handler or a signal thread: `signal` to the child that
// runConfined waits for.  False when none runs; the signal is kept for a
// child that is about to start.  Async-signal-safe.
bool forwardToConfinedChild(int signal) noexcept;

}  // namespace platform
