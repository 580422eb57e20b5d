// corvel_ansa_copy: the table copy without windows.  Copies the tables a
// check-list file names from one database into another with the copy
// tool's engine, or writes their rows as INSERT statements or CSV lines to
// standard output; for unattended use and for measuring the engine.

#include "core/copy/checklist.h"
#include "core/copy/copyengine.h"
#include "core/copy/mastertransfer.h"
#include "core/copy/sqlnames.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/log/timestamp.h"
#include "tools/cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <atomic>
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

class TerminalHost : public copy::CopyHost {
public:
    TerminalHost(copy::CopyConnections& c, std::vector<bool> ticked) : c_(c), ticked_(std::move(ticked)) {}

    std::vector<std::string> tables;
    bool failed = false;
    bool linesWanted = false;

    void WriteText(const QString& text) override { entry(text); }
    void WriteError(const QString& text) override {
        failed = true;
        entry(text);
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
    void ShowError(const QString& message) override {
        failed = true;
        entry(message);
    }
    void Warning(const QString& message) override { entry(message); }
    bool Confirm(const QString&) override { return true; }
    bool OutputLinesWanted() override { return linesWanted; }
    bool Interrupted() override { return gInterrupted; }
    void SetRowLabel(const QString& text) override {
        row_ = text;
        progress();
    }
    void SetRemaining(const QString& text) override { remaining_ = text; }
    std::vector<std::string> SourceTables() override { return tables; }
    bool IsTicked(std::size_t index) override { return index < ticked_.size() && ticked_[index]; }
    void TableSelected(std::size_t index) override { table_ = copy::nameText(copy::unpadded(tables.at(index))); }

    void endProgress() {
        if (shown_) std::fputs("\r\x1b[K", stderr);
        shown_ = false;
    }

private:
    void entry(const QString& text) {
        endProgress();
        cli::printLine(stderr, corelog::errorTimeStamp(QDateTime::currentDateTime()) + text);
    }
    // One line that overwrites itself, only where a person watches it.
    void progress() {
        if (!isatty(STDERR_FILENO)) return;
        const QString line = table_ + QStringLiteral("  ") + row_ + QStringLiteral("  残り ") + remaining_;
        const QByteArray bytes = cli::terminalBytes(line);
        std::fputs("\r\x1b[K", stderr);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        shown_ = true;
    }

    copy::CopyConnections& c_;
    std::vector<bool> ticked_;
    const bool outputOnTerminal_ = cli::isTerminal(stdout);
    QString table_, row_, remaining_;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Before any other thread starts: all of them leave the signals to the
    // one that waits for them.
    try {
        cli::catchInterrupts(gInterrupted);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvel_ansa_copy: %s\n", e.what());
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvel_ansa_copy"));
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
    if (const std::optional<int> status = cli::parseCommandLine(parser, app.arguments(), kProgram, kHelp))
        return *status;
    if (!parser.positionalArguments().isEmpty()) return usage("unexpected argument '" + parser.positionalArguments()[0] + "'");
    if (!parser.isSet(source)) return usage(QStringLiteral("no --source given"));
    if (!parser.isSet(tables)) return usage(QStringLiteral("no --tables given"));
    const int kinds = int(parser.isSet(target)) + int(parser.isSet(insert)) + int(parser.isSet(csv));
    if (kinds != 1) return usage(QStringLiteral("give exactly one of --target, --insert and --csv"));

    copy::CopyRequest request;
    request.kind = parser.isSet(target) ? copy::OutputKind::DBUpdate
                   : parser.isSet(insert) ? copy::OutputKind::Insert
                                          : copy::OutputKind::Csv;
    request.silent = true;
    request.ginkoMove = parser.isSet(masters);
    request.verify = parser.isSet(verify);

    std::vector<std::string> lines;
    try {
        lines = copy::ReadCheckList(parser.value(tables));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvel_ansa_copy: %s\n", qPrintable(platform::displayBytes(e.what())));
        return 2;
    }

    copy::CopyConnections c;
    auto open = [](ibx::TIBDatabase& db, const QString& name) {
        db.SetDatabaseName(QFile::encodeName(platform::databasePath(name)).toStdString());
        db.Open();
    };
    std::vector<std::string> sourceTables;
    try {
        open(c.ibDataBase1, parser.value(source));
        if (request.kind == copy::OutputKind::DBUpdate) open(c.ibDataBase2, parser.value(target));
        c.ibqTableList1.Open();
        sourceTables = copy::catalogueList(c.ibqTableList1, "TABLE_NAME");
        c.ibqTableList1.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvel_ansa_copy: %s\n", qPrintable(platform::displayBytes(e.what())));
        return 2;
    }

    // Every listed table must be one the source has: a misspelt name would
    // otherwise be skipped without a word.  The window's rule says which.
    std::vector<bool> ticked(sourceTables.size(), false);
    for (const std::string& line : lines) {
        if (copy::trimValue(line).empty()) continue;
        const copy::NamedEntry named = copy::EntryNamedBy(sourceTables, line);
        if (named.kind == copy::NamedEntry::Kind::One) {
            ticked[named.index] = true;
            continue;
        }
        const char* problem = named.kind == copy::NamedEntry::Kind::None
                                  ? "the source database has no table \"%s\" (named in %s); nothing was copied\n"
                                  : "\"%s\" (named in %s) fits several tables that differ only in letter case; "
                                    "write the name exactly; nothing was copied\n";
        std::fprintf(stderr, "corvel_ansa_copy: ");
        std::fprintf(stderr, problem, qPrintable(platform::displayBytes(copy::unpadded(line))), qPrintable(parser.value(tables)));
        return 2;
    }
    TerminalHost host(c, ticked);
    host.tables = sourceTables;
    host.linesWanted = request.kind != copy::OutputKind::DBUpdate;
    copy::CopyEngine engine(c, host);
    int status = 0;
    try {
        if (!engine.Run(request)) status = 2;
    } catch (const copy::EInterrupted& e) {
        host.endProgress();
        if (e.table().empty())
            std::fputs("corvel_ansa_copy: interrupted between tables; no later table was touched\n", stderr);
        else
            std::fprintf(stderr, "corvel_ansa_copy: interrupted: %s was rolled back and is as it was; no later table was touched\n",
                         qPrintable(copy::nameText(e.table())));
        status = 130;
    } catch (const std::exception& e) {
        host.endProgress();
        std::fprintf(stderr, "corvel_ansa_copy: %s\n", qPrintable(platform::displayBytes(e.what())));
        if (gInterrupted) std::fputs("corvel_ansa_copy: interrupted; the table in progress was rolled back\n", stderr);
        status = gInterrupted ? 130 : 1;
    }
    host.endProgress();
    if (status == 0 && (host.failed || !engine.FailedTables().empty() || !engine.MismatchedTables().empty())) status = 1;
    try {
        if (c.ibDataBase1.Connected()) c.ibDataBase1.Close();
        if (c.ibDataBase2.Connected()) c.ibDataBase2.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvel_ansa_copy: %s\n", qPrintable(platform::displayBytes(e.what())));
        if (status == 0) status = 1;
    }
    return status;
}
