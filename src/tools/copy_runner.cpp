// corvel_ansa_copy: the table copy without windows.  Copies the tables a
// check-list file names from one database into another with the copy
// tool's engine, or writes their rows as INSERT statements or CSV lines to
// standard output; for unattended use and for measuring the engine.

#include "core/copy/copycommand.h"
#include "core/copy/sqlnames.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/log/timestamp.h"
#include "tools/cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <atomic>
#include <optional>
#include <variant>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kProgram = "corvel_ansa_copy";

const char* const kHelp =
    "Usage: corvel_ansa_copy [options] --source DB --tables LIST\n"
    "\n"
    "Copies the tables that the check-list file LIST names (one table a line,\n"
    "code page 932, as the copy tool stores it) from the database DB with the\n"
    "copy tool's engine:\n"
    "  with --target: every listed table of the target is emptied and filled\n"
    "                 with the source's rows, one transaction a table (DB update);\n"
    "  with --insert: each row is written to standard output as an INSERT statement;\n"
    "  with --csv:    each table is written to standard output as CSV lines.\n"
    "INSERT and CSV lines are written in code page 932 (Shift-JIS, as the product's\n"
    "files are), one LF a line; when standard output is a terminal, in the\n"
    "terminal's encoding instead (the locale's, \"?\" for what it cannot show).\n"
    "The log entries go to standard error; on a terminal a progress line shows\n"
    "the table and the rows done.\n"
    "\n"
    "Options:\n"
    "  --source DB     the database the rows come from (a path, or 127.0.0.1:PATH)\n"
    "  --target DB     the database the rows go to (DB update)\n"
    "  --tables LIST   the check-list file naming the tables\n"
    "  --insert        INSERT statements to standard output\n"
    "  --csv           CSV lines to standard output\n"
    "  --verify        after a DB update, compare each copied table with its\n"
    "                  source, each value in the source column's own type; a\n"
    "                  table that differs is reported with its first differing\n"
    "                  values; after the last table every matching table is\n"
    "                  checked once more (row count and checksum)\n"
    "  --masters       then the bank and branch master transfer (bank 9900)\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n"
    "Login from ISC_USER and ISC_PASSWORD, else the product's standard login.\n"
    "\n"
    "A list line names the table it spells (trailing blanks aside), else the table\n"
    "whose name it spells in code page 932, else the one table it spells without\n"
    "regard to letter case.\n"
    "\n"
    "Values are copied exactly as the source holds them (an empty text stays\n"
    "empty); only a CHAR value's trailing blanks, its pad, are left off.  INSERT\n"
    "and CSV lines do not depend on the locale.  A table with an ARRAY column, or\n"
    "whose emptying would delete or change rows of another table through a\n"
    "foreign key (ON DELETE CASCADE, SET NULL, SET DEFAULT), is not copied; it is\n"
    "reported and the run goes on with the next table.\n"
    "\n"
    "SIGINT or SIGTERM stops the copy: the table in progress is rolled back and\n"
    "left as it was, and no later table is touched.\n"
    "\n"
    "Exit status: 0 every table was copied (and matched); 1 a table failed, was\n"
    "refused or did not match; 2 bad command line, unreadable list, a listed\n"
    "table the source does not have (or a line that fits several), or a database\n"
    "that cannot be opened; 130 interrupted.\n";

// SIGINT, SIGTERM and SIGHUP only set the flag (cli::catchInterrupts),
// which the engine tests before every row; it then rolls the table back.
// (A cancel of the running request, fb_cancel_operation, can leave a
// request through the server without an answer: the flag waits for the
// request.)
std::atomic<bool> gInterrupted{false};

// The command on the terminal: entries on standard error, lines on
// standard output, one progress line where a person watches it.
class TerminalHost : public copy::CopyCommandHost {
public:
    // Errors in red on a terminal, as the log window shows them.
    void Entry(const QString& text, bool error) override {
        endProgress();
        cli::printEntry(stderr, error ? corelog::EntryKind::Error : corelog::EntryKind::Text,
                        corelog::errorTimeStamp(QDateTime::currentDateTime()) + text);
    }
    void Problem(const QString& text) override {
        endProgress();
        cli::printError(stderr, QString::fromLatin1(kProgram) + QStringLiteral(": ") + text);
    }
    // Code page 932, as the product's files; on a terminal its own encoding.
    void AddOutputLine(const std::string& line) override {
        if (outputOnTerminal_) {
            endProgress();
            const QByteArray bytes = cli::terminalBytes(platform::displayBytes(line));
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        } else {
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fputc('\n', stdout);
    }
    bool Interrupted() override { return gInterrupted; }
    void SetRowLabel(const QString& text) override {
        row_ = text;
        progress();
    }
    void SetRemaining(const QString& text) override { remaining_ = text; }
    void TableSelected(std::size_t index) override {
        table_ = copy::nameText(copy::unpadded(SourceTables().at(index)));
    }
    ~TerminalHost() override { endProgress(); }

private:
    void endProgress() {
        if (shown_) std::fputs("\r\x1b[K", stderr);
        shown_ = false;
    }
    void progress() {
        if (!isatty(STDERR_FILENO)) return;
        const QByteArray bytes =
            cli::terminalBytes(table_ + QStringLiteral("  ") + row_ + QStringLiteral("  残り ") + remaining_);
        std::fputs("\r\x1b[K", stderr);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        shown_ = true;
    }

    const bool outputOnTerminal_ = cli::isTerminal(stdout);
    QString table_, row_, remaining_;
    bool shown_ = false;
};

// The command line as a command, or the exit status when the program ends here.
std::variant<int, copy::CopyCommand> ParseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("source"), QStringLiteral("DB"));
    const QCommandLineOption target(QStringLiteral("target"), QStringLiteral("target"), QStringLiteral("DB"));
    const QCommandLineOption tables(QStringLiteral("tables"), QStringLiteral("tables"), QStringLiteral("LIST"));
    const QCommandLineOption insert(QStringLiteral("insert"), QStringLiteral("insert"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("csv"));
    const QCommandLineOption verify(QStringLiteral("verify"), QStringLiteral("verify"));
    const QCommandLineOption masters(QStringLiteral("masters"), QStringLiteral("masters"));
    parser.addOptions({source, target, tables, insert, csv, verify, masters});
    auto usage = [](const QString& problem) { return cli::usageError(kProgram, problem); };
    if (const std::optional<int> status = cli::parseCommandLine(parser, arguments, kProgram, kHelp)) return *status;
    if (!parser.positionalArguments().isEmpty())
        return usage("unexpected argument '" + parser.positionalArguments()[0] + "'");
    if (!parser.isSet(source)) return usage(QStringLiteral("no --source given"));
    if (!parser.isSet(tables)) return usage(QStringLiteral("no --tables given"));
    const int kinds = int(parser.isSet(target)) + int(parser.isSet(insert)) + int(parser.isSet(csv));
    if (kinds != 1) return usage(QStringLiteral("give exactly one of --target, --insert and --csv"));
    copy::CopyCommand command{parser.value(source), parser.value(target), parser.value(tables), {}};
    command.request.kind = parser.isSet(target)   ? copy::OutputKind::DBUpdate
                           : parser.isSet(insert) ? copy::OutputKind::Insert
                                                  : copy::OutputKind::Csv;
    command.request.ginkoMove = parser.isSet(masters);
    command.request.verify = parser.isSet(verify);
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any other thread starts: all of them leave the signals to the
    // one that waits for them.
    try {
        cli::catchInterrupts(gInterrupted);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return copy::kCopyNotStarted;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    std::variant<int, copy::CopyCommand> parsed = ParseArguments(app.arguments());
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    TerminalHost host;
    return copy::RunCopyCommand(std::get<copy::CopyCommand>(parsed), host);
}
