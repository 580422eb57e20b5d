#pragma once
// Runs a program with a pseudo-terminal as its terminal, for what a program
// prints only on a terminal (colours, a line that overwrites itself).

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct TerminalRun {
    int status = -1;      // as waitpid gives it
    QByteArray terminal;  // everything the program wrote to its terminal
};

// `inChild` runs in the child before the program starts (redirect a stream,
// set the environment, change folder); it may _exit to fail the run.
inline TerminalRun runOnTerminal(const QByteArray& program, const QStringList& args,
                                 const std::function<void()>& inChild = {}) {
    std::vector<QByteArray> bytes = {program};
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    TerminalRun run;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) return run;
    if (child == 0) {
        if (inChild) inChild();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has gone
        run.terminal.append(buffer, n);
    }
    ::waitpid(child, &run.status, 0);
    ::close(master);
    return run;
}

}  // namespace testsupport
