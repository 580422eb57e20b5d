#pragma once
// What the command-line programs corvel_ansa_script and corvel_ansa_copy
// share: a line of text on the terminal, and their command line's parsing
// with the answers to --help, --version and a command line that cannot be
// parsed.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class QCommandLineParser;

namespace tools {

// `text` in the locale's encoding, and a line end.
void printLine(FILE* stream, const QString& text);

// "<program>: <problem> (see --help)" on standard error.  Returns 2, the
// exit status of a command line that cannot be run.
int usageError(const char* program, const QString& problem);

// Adds -h/--help and --version to `parser` and parses `arguments`.  The
// exit status when the program ends here: 0 after `help` or
// "<program> <version>" on standard output, 2 after usageError for a
// command line that cannot be parsed; nothing when the program goes on.
std::optional<int> parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, const char* program,
                                    const char* help);

}  // namespace tools
