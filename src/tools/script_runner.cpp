// corvel_ansa_script: runs one update script through the program's script
// engine, for machines without a display and for measuring the engine.

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/interrupted.h"
#include "core/platform/paths.h"
#include "core/script/runscriptfile.h"
#include "core/script/scriptcheckfile.h"
#include "core/script/scriptfile.h"
#include "core/script/settings.h"
#include "core/update/dryrun.h"
#include "tools/cli/dryrunguard.h"
#include "tools/cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Reads the command line into an Options, then compares how scripts are read, runs one script, or
// rehearses it on a copy of a database. A plain run goes from parseOptions through runScript to
// the script engine and back. A dry run takes runScript twice, in two processes: the first makes
// the copy in confinedDryRun and starts this program again with --dry-run-copy, and the second
// runs the script on that copy. Both processes use gInterrupted to learn of a signal. The
// functions return exit statuses, which main hands on unchanged, so they have to agree with the
// table at the end of the help text.
const char* const kHelp =
    "Usage: corvel_ansa_script [options] SCRIPT\n"
    "       corvel_ansa_script --check SCRIPT...\n"
    "\n"
    "Runs the SQL script SCRIPT (code page 932, interactive-SQL syntax) through\n"
    "the same script engine and with the same settings as the update-script run\n"
    "of corvel_ansa: statement by statement, DDL and data statements in one\n"
    "transaction, stopping at the first failure (also after SET BAIL OFF, with\n"
    "either syntax: an update goes no further than its first failure).\n"
    "\n"
    "The script runs on the database it connects to or creates itself (CONNECT,\n"
    "CREATE DATABASE), or on the database given with --database.  When the\n"
    "script has run to its end, what is still open is committed; on a failure\n"
    "everything still open is rolled back, the failure is printed (summary,\n"
    "then detail) and the exit status is 1.  A statement with \"?\" markers\n"
    "fails, as under interactive SQL (\"No SQLDA for input values provided\").\n"
    "At the end the ten statistics lines of the run are printed.\n"
    "\n"
    "A failure ends with the place of the failing statement, as interactive SQL\n"
    "gives it: \"At line N in file F\", then one such line for each INPUT\n"
    "statement that led to that file.  While the script runs, a line on standard\n"
    "error shows how many statements have run and where the current one is\n"
    "(only when standard error is a terminal, and not with --quiet).\n"
    "\n"
    "Options:\n"
    "  --database NAME   run on this database (a path, or 127.0.0.1:PATH through\n"
    "                    the server); login from ISC_USER and ISC_PASSWORD, else\n"
    "                    the product's standard login\n"
    "  --dry-run         run on a temporary copy of the --database instead, opened\n"
    "                    embedded; the database itself is only read.  The file is\n"
    "                    copied in the server's backup lock (ALTER DATABASE BEGIN\n"
    "                    BACKUP ... END BACKUP) so it may stay in use, and fixed up\n"
    "                    with nbackup -F.  The copy goes to a folder of its own,\n"
    "                    TMPDIR/corvel-dry-run-XXXXXX (TMPDIR else /tmp), removed\n"
    "                    at the end, also after a failure or an interrupt; the\n"
    "                    next dry run removes one that a killed run left.  The\n"
    "                    script runs in this program started again, where the\n"
    "                    system (Linux Landlock) lets it write only in that folder\n"
    "                    and reach no network port: CONNECT, CREATE DATABASE and\n"
    "                    what would reach another database or create a file\n"
    "                    elsewhere fail, also inside EXECUTE STATEMENT.  A kernel\n"
    "                    that cannot confine it so refuses the dry run.  The echo\n"
    "                    file DEBUG.SQL goes to that folder and is removed with it;\n"
    "                    the current folder's, a real run's, stays as it is.\n"
    "  --autoddl         commit each DDL statement at once (as after SET AUTODDL ON);\n"
    "                    with --syntax isql it is on unless the script turns it\n"
    "                    off, as in isql\n"
    "  --statistics      gather the memory, buffer and page figures of each data\n"
    "                    statement, as the update-script run does (one more server\n"
    "                    request a data statement); without it those lines show 0\n"
    "  --syntax SYNTAX   how the script is read: \"reader\" (the default), line by\n"
    "                    line as the update-script run reads it, or \"isql\", as\n"
    "                    interactive SQL reads it (terminators only outside\n"
    "                    quotes and comments, \"--\" comments, statements and\n"
    "                    commands anywhere on a line, EXIT and QUIT end the\n"
    "                    script, line ends stored as LF, SET options shortened\n"
    "                    as isql 3 takes them and its \"Command error\" for\n"
    "                    others, SHOW of a missing object fails, q'!...!'\n"
    "                    literals, INPUT files beside the file naming them,\n"
    "                    SET PLANONLY: each statement prepared, none executed\n"
    "                    (which the reader refuses),\n"
    "                    isql's transactions: SNAPSHOT and WAIT, DDL under\n"
    "                    SET AUTODDL ON in a transaction of its own that\n"
    "                    commits it alone, under OFF with the data statements,\n"
    "                    a transaction open again at once after COMMIT and\n"
    "                    ROLLBACK, SET TRANSACTION rolling back what is open\n"
    "                    and starting one of its parameters, CONNECT rolling\n"
    "                    back what is open),\n"
    "                    for scripts written for isql.  The reader keeps the\n"
    "                    line ends the file has.\n"
    "  --check           run nothing and open no database: read each SCRIPT (and\n"
    "                    the INPUT files it names that exist) both as the\n"
    "                    update-script run and as interactive SQL read it, and\n"
    "                    print each place where they differ:\n"
    "                      At line N in file F: <this program> (isql: <isql>)\n"
    "                    Differences in the stored source of a procedure,\n"
    "                    trigger or view alone (blank lines, line ends) are\n"
    "                    printed as notes; a literal whose line ends differ (CR\n"
    "                    LF, which isql stores as LF) is a difference; so is an\n"
    "                    EXIT or QUIT with statements after it (also in an\n"
    "                    INPUT file) and SET BAIL OFF.  Exit\n"
    "                    status 0: no difference (notes aside); 1: a\n"
    "                    difference; 2: a script cannot be read\n"
    "  --quiet           print only failures\n"
    "  -h, --help        this text\n"
    "  --version         the program's version\n"
    "\n"
    "Exit status: 0 the script ran to its end; 1 the script failed; 2 bad\n"
    "command line or unreadable script; 3 the dry run's copy could not be made\n"
    "(or the system cannot confine the dry run); 130 interrupted while the dry\n"
    "run's copy was made; 128+N the dry run's script ended by signal N (130:\n"
    "SIGINT).\n";

// Several messages below spell the name out instead of taking it from here, so a new name has to
// be changed in both places.
constexpr const char* kProgram = "corvel_ansa_script";

using cli::printLine;
using cli::usageError;

// Set on SIGINT, SIGTERM and SIGHUP during a dry run (cli::catchDryRunInterrupts):
// while the copy is made the copy stops, the database leaves its backup
// lock and the partial copy goes.  While the script runs on the copy, in
// the confined run, the signal is passed on to it: there it removes the
// copy (and a delta file that a backup lock on it left) and ends that run
// through the signal.
std::atomic<bool> gInterrupted{false};

// Filled by parseOptions and only read afterwards. With `check` set, just `scripts` and `quiet`
// count besides it, and the rest keep these defaults. Without it `scripts` holds exactly one path,
// which runScript relies on when it takes scripts[0].
struct Options {
    QStringList scripts;
    QString database;
    QString onCopy;  // the confined run of a dry run: the copy it runs on
    // What a command line without --syntax runs with; parseOptions changes it only for "isql".
    script::ScriptSyntax syntax = script::ScriptSyntax::Reader;
    bool check = false, dryRun = false, quiet = false, autoddl = false, statistics = false;
};

// The options, or the exit status when the program ends here.
std::optional<int> parseOptions(const QStringList& arguments, Options& o) {
    QCommandLineParser parser;
    // The second argument, the option's description, merely repeats the name, because --help
    // prints kHelp and not a text built from these objects. A new option therefore needs its lines
    // in kHelp as well.
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("database"), QStringLiteral("NAME"));
    const QCommandLineOption autoddl(QStringLiteral("autoddl"), QStringLiteral("autoddl"));
    const QCommandLineOption statisticsOption(QStringLiteral("statistics"), QStringLiteral("statistics"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("quiet"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"), QStringLiteral("dry-run"));
    const QCommandLineOption syntaxOption(QStringLiteral("syntax"), QStringLiteral("syntax"), QStringLiteral("SYNTAX"));
    const QCommandLineOption checkOption(QStringLiteral("check"), QStringLiteral("check"));
    // Not in kHelp, since it is not meant to be typed: confinedDryRun appends it to the arguments
    // when it starts the program again, and its value is the path of the copy.
    const QCommandLineOption onCopyOption(QStringLiteral("dry-run-copy"), QStringLiteral("dry-run-copy"),
                                          QStringLiteral("COPY"));
    parser.addOptions(
        {database, autoddl, statisticsOption, quietOption, dryRunOption, syntaxOption, checkOption, onCopyOption});
    parser.addPositionalArgument(QStringLiteral("SCRIPT"), QStringLiteral("script"));
    // A status comes back for --help, --version and a command line that does not parse. The values
    // below are read only after that, when the parser holds a complete result.
    if (const std::optional<int> status = cli::parseCommandLine(parser, arguments, kProgram, kHelp)) return status;
    o.scripts = parser.positionalArguments();
    // Read ahead of the --check branch because it applies there too, where it leaves the notes
    // out.
    o.quiet = parser.isSet(quietOption);
    // This branch returns early, so the limit of one script further down does not touch --check,
    // which takes as many as are given.
    if (parser.isSet(checkOption)) {
        o.check = true;
        if (o.scripts.isEmpty()) return usageError(kProgram, QStringLiteral("--check needs at least one script"));
        for (const QCommandLineOption& other : {database, dryRunOption, autoddl, statisticsOption, syntaxOption}) {
            if (parser.isSet(other))
                return usageError(
                    kProgram,
                    QStringLiteral("--check runs nothing; --%1 does not go with it").arg(other.names().first()));
        }
        return std::nullopt;
    }
    // The comparison is exact, so "ISQL" is refused like any unknown word. "reader" needs no
    // assignment, being the default already.
    if (parser.isSet(syntaxOption)) {
        const QString value = parser.value(syntaxOption);
        if (value == QStringLiteral("isql")) {
            o.syntax = script::ScriptSyntax::Isql;
        } else if (value != QStringLiteral("reader")) {
            return usageError(kProgram, QStringLiteral("unknown syntax '%1': \"reader\" or \"isql\"").arg(value));
        }
    }
    // The second path is the one reported: for "a.sql b.sql" the message names b.sql, since a.sql
    // alone would have been accepted.
    if (o.scripts.size() > 1) return usageError(kProgram, QStringLiteral("unexpected argument '%1'").arg(o.scripts[1]));
    if (o.scripts.isEmpty()) return usageError(kProgram, QStringLiteral("no script given"));
    o.database = parser.value(database);
    o.dryRun = parser.isSet(dryRunOption);
    o.autoddl = parser.isSet(autoddl);
    o.statistics = parser.isSet(statisticsOption);
    // The copy's path is taken only together with --dry-run. Without --dry-run the field stays
    // empty and the run goes to `database`.
    if (o.dryRun) o.onCopy = parser.value(onCopyOption);
    if (o.dryRun && o.database.isEmpty())
        return usageError(kProgram, QStringLiteral("--dry-run needs --database, the database to copy"));
    // "d:\db\x.gdb" with no folder for d: would go to a server named "d".
    if (const QString unmapped = platform::unmappedDriveText(platform::splitHostPrefix(o.database).file);
        !unmapped.isEmpty()) {
        // Printed directly instead of through usageError, so the text comes without the hint to
        // see --help; the exit status is the same 2.
        printLine(stderr, QStringLiteral("corvel_ansa_script: ") + unmapped);
        return 2;
    }
    return std::nullopt;
}

// --dry-run: the copy is made here; the script runs on it in this program
// started again with --dry-run-copy, where the system keeps it from every
// file but the dry run's own and from the network.
int confinedDryRun(const QString& databaseName, QStringList arguments, bool quiet) {
    try {
        // Has to come before the copy is begun: from here on a signal sets the flag that the copy
        // is given, instead of ending the process with the database still in its backup lock. It
        // stands inside the try so that a failure to set this up also ends as status 3.
        cli::catchDryRunInterrupts(gInterrupted);
        cli::StatusLine status(stderr);
        // The constructor makes the copy, so the long work happens in this declaration, and a
        // failure or an interrupt leaves it as an exception. With --quiet it gets an empty
        // progress function. The object has to live until the script has run, as the copy's folder
        // belongs to it.
        steps::DryRun run(
            databaseName, steps::dryRunFolder(), gInterrupted,
            quiet ? steps::CopyProgressFn() : cli::copyProgressLine(status, QStringLiteral("copying the database")));
        // The status line and the messages below share standard error, so the line is finished
        // first.
        status.end();
        // Catches a signal that arrived too late for the copying to notice. Throwing leads to the
        // same message and status 130 as an interrupt during the copy, and unwinding destroys
        // `run` on the way.
        if (gInterrupted) throw platform::EInterrupted();
        if (!quiet) {
            // These notices go to standard error, which leaves standard output to the statistics
            // lines of the script run.
            printLine(stderr,
                      QStringLiteral("Dry run on a copy of %1; the database itself is not changed.").arg(databaseName));
            printLine(stderr, QStringLiteral("The echo file DEBUG.SQL is written to %1 and removed with the copy.")
                                  .arg(run.EchoFile()));
        }
        // The first argument is the program's own name, which Run gets separately as a path. For
        // "corvel_ansa_script --dry-run --database x.gdb s.sql" the second process is given
        // "--dry-run --database x.gdb s.sql --dry-run-copy" and the copy's path. Because --dry-run
        // is still there, its parseOptions accepts the copy and its runScript goes past the call
        // of this function.
        arguments.removeFirst();
        arguments << QStringLiteral("--dry-run-copy") << run.CopyPath();
        // The result of the second process becomes the exit status here. It is computed before
        // `run` is destroyed, so the copy outlasts the script that works on it.
        return run.Run(QCoreApplication::applicationFilePath(), arguments, gInterrupted);
    } catch (const platform::EInterrupted&) {
        std::fputs("corvel_ansa_script: interrupted while the copy was made; nothing was changed\n", stderr);
        return 130;
    } catch (const std::exception& e) {
        printLine(stderr, QStringLiteral("corvel_ansa_script: dry run: ") + platform::displayBytes(e.what()));
        return 3;
    }
}

// --check: each script read both ways; the findings on standard output.
int check(const QStringList& scripts, bool quiet) {
    // The terminator comes from the default settings, as no session exists here whose settings
    // could be asked.
    const std::string terminator =
        script::defaultScriptSettings().value(script::keys::ISQLTerminator).toString().toStdString();
    bool differs = false, unreadable = false;
    for (const QString& path : scripts) {
        const script::CheckResult result = script::CheckScriptFile(path, terminator);
        // An unreadable file does not end the loop: the scripts after it are still checked, and
        // one call reports the problems of the whole list.
        for (const QString& reason : result.unreadable) {
            std::fprintf(stderr, "corvel_ansa_script: cannot read %s\n", qPrintable(reason));
            unreadable = true;
        }
        // --quiet drops only the findings marked as notes. Differences are printed either way, as
        // they are what the exit status 1 stands for.
        for (const script::CheckFinding& finding : result.findings)
            if (!finding.note || !quiet) printLine(stdout, script::FindingText(finding));
        differs = differs || result.differs();
    }
    // Unreadable outranks different: with one script that differs and another that cannot be read
    // the status is 2, because the comparison is then incomplete.
    return unreadable ? 2 : differs ? 1 : 0;
}

// The script run (a dry run's on its copy, in the confined run); the exit
// status.
int runScript(const Options& o, const QStringList& arguments) {
    // Taken before anything else, since below this line exactly one script is expected and a
    // database may be opened.
    if (o.check) return check(o.scripts, o.quiet);
    // The script is held once, as its file's text in blocks, which the run
    // lets go of as it has read them the last time.
    const QString& scriptPath = o.scripts[0];
    script::ScriptText text;
    // The script is read before a dry run makes its copy. A wrong path thus ends with status 2 at
    // once, instead of after a whole database has been copied. The second process of a dry run
    // reads the file again for itself.
    switch (script::ReadScriptFile(scriptPath, text)) {
    case script::ScriptFileRead::Read:
        break;
    case script::ScriptFileRead::Folder:
        std::fprintf(stderr, "corvel_ansa_script: %s is a folder, not a script file\n", qPrintable(scriptPath));
        return 2;
    case script::ScriptFileRead::Unreadable:
        std::fprintf(stderr, "corvel_ansa_script: cannot read %s: %s\n", qPrintable(scriptPath),
                     qPrintable(platform::lastErrorText().trimmed()));
        return 2;
    }
    // The values are matched to the fields by position, and the last three are all bool. If the
    // order in ScriptFileRun changes, they would swap meanings here without a compile error.
    script::ScriptFileRun run{o.database, o.syntax, o.autoddl, o.statistics, o.dryRun};
    // A dry run works on a copy of the database, opened embedded, in the
    // confined run that confinedDryRun starts; the echo file goes beside it.
    if (o.dryRun) {
        // Tells the two processes of a dry run apart: no copy yet means this is the first one,
        // which makes it and waits. Without this test the script would have no copy to run on.
        if (o.onCopy.isEmpty()) return confinedDryRun(o.database, arguments, o.quiet);
        // Replaces the name given with --database, so that from here on the run is set up with the
        // copy and not the original.
        run.databaseName = o.onCopy;
        // The folder is the copy's own: for a copy /tmp/x/copy.gdb it is /tmp/x. encodeName turns
        // it into the bytes the file system uses, as the field is a byte string.
        run.echoFolder = QFile::encodeName(QFileInfo(o.onCopy).absolutePath()).toStdString();
        // Named before the signals are caught, so that a signal arriving right after the next call
        // already finds the copy known as the one to remove.
        cli::guardDryRunCopy(o.onCopy);
        try {
            // The empty second argument means that nothing is printed on a signal. endBySignal
            // lets this process die from the signal itself, which is how the first process can
            // tell it from a script that failed and report 128+N.
            cli::catchDryRunInterrupts(gInterrupted, {}, cli::endBySignal);
        } catch (const std::exception& e) {
            printLine(stderr, QStringLiteral("corvel_ansa_script: dry run: ") + platform::displayBytes(e.what()));
            return 3;
        }
    }
    cli::StatusLine progress(stderr);
    // Without a terminal, or with --quiet, the callback stays empty. The lambda holds `progress`
    // by reference, which works because `progress` is declared outside this block and outlives the
    // run.
    if (!o.quiet && cli::isTerminal(stderr))
        run.onStatement = [&progress](const script::StatementProgress& p) {
            progress.show(cli::statementProgressText(p));
        };
    const script::ScriptFileOutcome outcome = script::RunScriptFile(text, scriptPath, run);
    // Removes the status line before the failure lines go to the same stream; otherwise the first
    // of them would be appended to it.
    progress.clear();
    // Failures are printed under --quiet as well; only the statistics below depend on it.
    for (const QString& line : outcome.failure) printLine(stderr, line);
    if (!o.quiet)
        for (const std::string& line : outcome.statistics) printLine(stdout, platform::displayBytes(line));
    for (const QString& line : outcome.closeFailure) printLine(stderr, line);
    // The status follows `ok` alone, whatever lines were printed before it.
    return outcome.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the command line is read: arguments() works from it, and so does
    // applicationFilePath(), which a dry run uses to start this program again.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvel_ansa_script"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVEL_VERSION));
    Options options;
    if (const std::optional<int> status = parseOptions(app.arguments(), options)) return *status;
    // The raw arguments go along with the parsed options because a dry run passes them on to its
    // second process.
    return runScript(options, app.arguments());
}
