#pragma once
// What the command-line programs share on the terminal: lines in the
// locale's encoding, log entries in the log window's colours, one status
// line that overwrites itself, the usual answers to --version and to a bad
// command line, and SIGINT and SIGTERM taken by a thread of their own.

#include "core/log/logfile.h"
#include "core/script/zluSQL.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

class QCommandLineParser;

namespace cli {

// Whether `stream` is a terminal: colours and the status line go only there.
bool isTerminal(FILE* stream);

// `text` in the terminal's encoding: the locale's character set
// (nl_langinfo(CODESET) once setlocale has read the environment), "?" for a
// character it cannot write.
QByteArray terminalBytes(const QString& text);

// `text` and a line end, flushed.  Line breaks inside (CR LF, CR) are
// written as LF.
void printLine(FILE* stream, const QString& text);

// A log entry's line: red (error) or blue (notice) on a terminal, plain
// elsewhere.
void printEntry(FILE* stream, corelog::EntryKind kind, const QString& line);

// An error in red on a terminal, plain elsewhere.
void printError(FILE* stream, const QString& text);

// A line that keeps being overwritten while something runs, shown only on a
// terminal, brought up to date at most ten times a second (`now`: at once,
// for a change the reader must not miss).  Other output clears it first
// (clear) and may put it back after (restore).
class StatusLine {
public:
    explicit StatusLine(FILE* stream);
    ~StatusLine() { end(); }  // a line left behind would run into the next output
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    void show(const QString& text, bool now = false);
    // Removes it from the screen; restore() shows it again.
    void clear();
    void restore();
    // Removes it and forgets it.
    void end();

private:
    void draw();

    FILE* stream_;
    bool terminal_;
    bool shown_ = false;
    QString text_;
    std::chrono::steady_clock::time_point last_;
};

// A dry run's copy of a large database on the status line: `what`, then
// the bytes done of the total, the rate and the time left
// (steps::CopyProgressText); nothing for a copy of 256 MB or less.
std::function<void(std::uint64_t done, std::uint64_t total)> copyProgressLine(StatusLine& line, const QString& what);

// Where a script run stands, as the script runner's progress line says it:
// "N of M statements run; FILE, line L".
QString statementProgressText(const script::StatementProgress& p);

// --version: "<program> <version>" on standard output.
void printVersion(const char* program);

// A command line that cannot be run: "<program>: <problem> (see --help)" on
// standard error.  Returns the exit status for it, 2.
int usageError(const char* program, const QString& problem);

// Adds -h/--help and --version to `parser` and parses `arguments`.  The
// exit status when the program ends here: 0 after `help` or printVersion on
// standard output, 2 after usageError for a command line that cannot be
// parsed; nothing when the program goes on.
std::optional<int> parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, const char* program,
                                    const char* help);

// SIGINT, SIGTERM and SIGHUP for the whole program: blocked in the calling
// thread (and so in every thread started after it, the client library's
// too) and taken by a thread of their own, which sets `flag` and then calls
// `onSignal` with the signal; the program stops where it can stop safely.
// A signal the program was started to ignore (nohup) stays ignored.  The
// client library keeps its attachments on them.  Processes the program
// starts get them back (platform::resetSignalsForChild).  Call first thing
// in main, before any other thread exists.  Throws when the client library
// refuses.
void catchInterrupts(std::atomic<bool>& flag, std::function<void(int)> onSignal = {});

}  // namespace cli
