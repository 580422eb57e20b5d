// corvel_ansa_update: the automatic update of the update wizard ("更新開始")
// without windows, for a database server without a display; and its dry
// run, which tries the pending scripts on a copy of the database.  What the
// wizard shows in windows goes to the terminal; it asks no question.

#include "core/log/logfile.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/interrupted.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/platform/sandbox.h"
#include "core/script/messagetext.h"
#include "core/script/scriptcheckfile.h"
#include "core/update/autoupdate.h"
#include "core/console/maintenance.h"
#include "core/update/dryrunupdate.h"
#include "core/update/dryrun.h"
#include "core/update/updatejournal.h"
#include "core/update/wizardpaths.h"
#include "tools/cli/dryrunguard.h"
#include "tools/cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Updates a database by its pending scripts, or rehearses them on a copy, with the wizard's
// messages sent to the terminal. main sets up the signals before Qt, parseOptions fills an
// Options, and run reads the configuration and chooses between update, dryRun and dryRunOnCopy. A
// rehearsal takes two processes: dryRun makes the copy and starts the program again, and there run
// ends in dryRunOnCopy. TerminalHost receives what the update engine reports and keeps the text of
// the log. The signal thread shares gInterrupted and gDryRun with the main thread, which is why
// both are atomic.
const char* const kProgram = "corvel_ansa_update";

// Printed as it stands by parseOptions. The exit statuses listed in it are the values that update,
// dryRun, dryRunOnCopy and onCopyRemoved return, so a change to one of them has to be made here
// too.
const char* const kHelp =
    "NAME\n"
    "    corvel_ansa_update - the automatic update of the database, without windows\n"
    "\n"
    "SYNOPSIS\n"
    "    corvel_ansa_update [--program-folder DIR] [--database PATH]\n"
    "                       [--put-back-interrupted] [XML]\n"
    "    corvel_ansa_update --dry-run [--program-folder DIR] [--database PATH] [XML]\n"
    "    corvel_ansa_update --help | --version\n"
    "\n"
    "DESCRIPTION\n"
    "    Runs the automatic update exactly as the update wizard's \"更新開始\" button\n"
    "    does (corvel_ansa started with an argument), for a database server that has\n"
    "    no display: the same configuration file, program folder, update list and\n"
    "    scripts; the database service stopped, the database backed up to\n"
    "    backup_br/br_bk01.gdb beside it, the service started again, the pending\n"
    "    scripts run and committed one by one, on a failure the database put back\n"
    "    from the backup, and the database server started.  An update that an\n"
    "    earlier one left unfinished (its update journal beside the database) is\n"
    "    dealt with first, as the wizard does.  The log entries are the wizard's,\n"
    "    and the log is saved to corvel_ansa.Log in the current folder (code page\n"
    "    932) at the end, as the wizard saves it when its log window closes.\n"
    "\n"
    "    The database is the one the configuration file names (DBNAME): the\n"
    "    product's configuration (PRODUCT/conf/CONF.xml for the program folder\n"
    "    PRODUCT/BRELLIC/UPDATE), or, with the argument XML, corvel_ansaPath.xml\n"
    "    in the program folder, into which the update first writes the database\n"
    "    it updates (as the wizard does).  When the folder of DBNAME does not\n"
    "    exist as written, the text up to its first \":\" names the server the\n"
    "    scripts run through (\"srv:C:\\DB\\X.GDB\"); otherwise they run through\n"
    "    127.0.0.1.\n"
    "\n"
    "    It asks no question.  Standard output shows first the wizard's start-up\n"
    "    notice and its screen text (画面表示内容.txt beside the program), then each\n"
    "    log entry as it is written (errors red, notices blue, on a terminal; plain\n"
    "    into a pipe or a file), then the result in a line of its own.  A message\n"
    "    box of the wizard is printed as an error instead, and the update goes on\n"
    "    as the wizard's does once the box is closed: the boxes that repeat a log\n"
    "    entry show as that red entry; the wizard's messages before the update and\n"
    "    the script engine's error dialog go to standard error.  On a terminal one\n"
    "    status line shows what is running: the step, and while scripts run, the\n"
    "    script runner's progress (statements run, file and line of the current\n"
    "    one).\n"
    "\n"
    "OPTIONS\n"
    "    --program-folder DIR\n"
    "        The program folder of the installation: the update list\n"
    "        差分Orvaneシリーズ.txt, the screen text and the scripts are there, and\n"
    "        the product's configuration is found from it.  Default: the folder of\n"
    "        this program, as for the wizard.\n"
    "    --database PATH\n"
    "        Update this database file instead of the configured one, as a file\n"
    "        picked with the wizard's button: the scripts reach it through\n"
    "        127.0.0.1 whatever server the configuration names, and with XML it is\n"
    "        written into corvel_ansaPath.xml.\n"
    "    XML\n"
    "        The path-file layout: the configuration is corvel_ansaPath.xml in the\n"
    "        program folder (the wizard's first argument \"XML\").\n"
    "    --put-back-interrupted\n"
    "        An update that was cut off (killed, a power failure) left its journal\n"
    "        and a half-updated database.  Its backup is put back only when nothing\n"
    "        but that update has attached the database since; otherwise the update\n"
    "        stops before anything changes (exit status 2), so that work done since\n"
    "        is not lost.  With this option the backup goes back anyway, the work\n"
    "        done since is lost, and the log says so in red.\n"
    "    --dry-run\n"
    "        Rehearse the update instead.  A copy of the database is taken while it\n"
    "        stays in use (in the server's backup lock, fixed up with nbackup -F,\n"
    "        in TMPDIR, else /tmp; the copy of corvel_ansa_script --dry-run); the\n"
    "        scripts the update would run are listed with what the script check\n"
    "        (corvel_ansa_script --check) finds in each, where the update run and\n"
    "        isql read it differently; then they run on the copy in order with the\n"
    "        update's rules and log entries.  A failure names its script and\n"
    "        \"At line N in file F\".  No service is stopped or started, no backup,\n"
    "        journal, configuration or log file is written, and the copy's folder\n"
    "        (TMPDIR/corvel-dry-run-XXXXXX) is removed in every case; the next dry\n"
    "        run removes one that a killed run left.  The scripts run in this\n"
    "        program started again, where the system (Linux Landlock) lets them\n"
    "        write only in that folder and reach no network port, so that they\n"
    "        reach no other database and create no file elsewhere, also inside\n"
    "        EXECUTE STATEMENT; a kernel that cannot confine them so refuses the\n"
    "        dry run.  The echo file DEBUG.SQL goes to that folder and is removed\n"
    "        with it; the current folder's stays as it is.  The database must be\n"
    "        on this machine.\n"
    "    -h, --help\n"
    "        This text.\n"
    "    --version\n"
    "        The program's version.\n"
    "\n"
    "INTERRUPTS\n"
    "    SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the update where it can stop\n"
    "    safely.  Before the scripts nothing is changed: the backup's copy stops,\n"
    "    the service is started again, and an update journal that was written is\n"
    "    removed.  During the scripts the statement that runs is finished, the\n"
    "    run rolled back and the database put back from the backup, as after a\n"
    "    failed script.  A restore or a put-back that has begun is always\n"
    "    finished.  A dry run stops at once and removes its copy (while the copy\n"
    "    is made: once the database has left its backup lock).  Killed outright,\n"
    "    the update leaves its journal, and the next update deals with it.\n"
    "\n"
    "EXIT STATUS\n"
    "    0    updated, or nothing to update (dry run: every pending script would run)\n"
    "    1    the update failed and the database was put back as it was before it\n"
    "         (dry run: a script would fail; the log says which, and where)\n"
    "    2    refused before anything changed: a bad command line or configuration,\n"
    "         missing files, a script that is no regular file (a pipe, a device),\n"
    "         another update of the same database still running, a backup that\n"
    "         failed, an unfinished update whose journal does not match its backup\n"
    "         or whose database has been used since (dry run: also where no copy\n"
    "         could be made, or where the system cannot confine the scripts' run)\n"
    "    3    the update failed and the database could not be put back: the update\n"
    "         journal stays beside it, and the next update deals with it first; call\n"
    "         support\n"
    "    130  interrupted; the database is as it was before the update\n"
    "\n"
    "ENVIRONMENT\n"
    "    ISC_USER, ISC_PASSWORD  the database login (default: the product's)\n"
    "    CORVEL_ANSA_SERVICES    the local services behind the product's services\n"
    "    CORVEL_ANSA_DRIVES      drive letters of Windows paths (d=/srv/brellic/d)\n"
    "    TMPDIR                  where a dry run puts its copy's folder (default /tmp)\n"
    "\n"
    "FILES\n"
    "    PRODUCT/conf/CONF.xml, DIR/corvel_ansaPath.xml     the configuration\n"
    "    DIR/差分Orvaneシリーズ.txt                         the update list\n"
    "    DIR/画面表示内容.txt                               the screen text\n"
    "    <database>.update-journal, backup_br/br_bk01.gdb   beside the database\n"
    "    <database>.update-lock      held while an update runs, removed at its end\n"
    "    ./corvel_ansa.Log                                  the log of the update\n"
    "\n"
    "EXAMPLES\n"
    "    Rehearse, then update, the installation this program belongs to:\n"
    "        corvel_ansa_update --dry-run\n"
    "        corvel_ansa_update\n"
    "    A differential update unpacked elsewhere, for one database file:\n"
    "        corvel_ansa_update --program-folder /srv/update \\\n"
    "                           --database /srv/brellic/d/db/orvane.gdb XML\n";

// Set by the thread that takes SIGINT, SIGTERM and SIGHUP.
std::atomic<bool> gInterrupted{false};

// Whether this run is a dry run, for what a signal says.
std::atomic<bool> gDryRun{false};

// Uses write(2) and not stdio: the main thread may hold the lock of a stdio stream at that moment,
// and the signal thread would then wait for it. The result is dropped on purpose, as there is
// nowhere left to report a failed write; the "!" keeps the compiler from warning about it.
void say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// On the signal thread, in the confined run of a dry run once its copy is
// removed (cli::catchDryRunInterrupts): that run ends at once.
void onCopyRemoved(int signal) {
    // A fixed buffer on the stack, so composing the message needs no allocation. snprintf cuts a
    // longer text off and still ends it with a zero, which say needs for its strlen.
    char text[256];
    std::snprintf(text, sizeof text, "\n%s: SIG%s received: dry run stopped; its copy is removed\n", kProgram,
                  sigabbrev_np(signal));
    // Said before _exit, which ends the process without running destructors or flushing stdio
    // buffers. That suits this thread, as the main thread may be in the middle of a statement on a
    // copy that no longer exists. 130 is the status the help text gives for an interrupt.
    say(text);
    ::_exit(130);
}

// On the signal thread otherwise: said once, as a plain write, whatever the
// main thread is printing.
void onInterrupt(int signal) {
    // exchange returns the previous value: the first signal gets false and goes on, a second one
    // gets true and returns silently. Being one atomic step, it lets only one call through.
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    char text[256];
    // Both texts take the same two arguments in the same order, so either can be chosen.
    // sigabbrev_np gives the name without its prefix, "INT" for SIGINT, hence the SIG in front of
    // %s. Until parseOptions has set gDryRun, the text for an update is used.
    std::snprintf(text, sizeof text,
                  gDryRun ? "\n%s: SIG%s received: stopping the dry run\n"
                          : "\n%s: SIG%s received: stopping where the update can stop safely (a restore in progress is "
                            "finished first)\n",
                  kProgram, sigabbrev_np(signal));
    say(text);
}

// The hidden maintenance window, the log window and the busy and progress
// windows, on the terminal.  Entries go to standard output as they are
// written and are kept for the log file.
class TerminalHost : public steps::MaintenanceHost, public corelog::ProcessLog, public corelog::BusyIndicator {
public:
    // corelog::ProcessLog
    void WriteError(const QString& text) override { entry(corelog::EntryKind::Error, text); }
    // Like the errors and plain texts, notices go through entry, so that the terminal and the text
    // saved as the log receive the same lines in the same order.
    void WriteInfo(const QString& text) override { entry(corelog::EntryKind::Info, text); }
    void WriteText(const QString& text) override { entry(corelog::EntryKind::Text, text); }
    // Empties only the text kept for the log file; what the terminal has already shown stays
    // there.
    void ClearLog() override { log_.clear(); }

    // steps::StepHost
    corelog::ProcessLog& Log() override { return *this; }
    // The busy window's detail line, and corelog::BusyIndicator's.
    void SetDetail(const QString& text) override {
        // Kept apart from the title because the two change independently: a new detail is shown
        // behind the title that is already set, and showBusy joins them again.
        detail_ = text;
        showBusy();
    }
    // The box's text is the error entry written with it: shown once.
    void AbortWithError(const QString& text) override { WriteError(text); }
    // Does nothing, as a terminal has no wait cursor; the interface still requires the method.
    // ShowLog and SetWorking below are empty in the same way.
    void SetWaitCursor(bool) override {}

    // steps::MaintenanceHost
    corelog::BusyIndicator& Busy() override { return *this; }
    bool StepChecked(steps::Step) override { return true; }  // the hidden console's boxes are all checked
    void ShowLog() override {}
    void SetWorking(bool) override {}
    // The caller keeps the returned object for as long as the script list runs. Both texts are
    // ignored, since StatementStarting composes its own from the counts. The counts live in the
    // host, so a second indicator alive at the same time would overwrite those of the first.
    std::unique_ptr<corelog::ProgressIndicator> NewProgress(int total, const QString&, const QString&) override {
        struct Progress : corelog::ProgressIndicator {
            TerminalHost& host;
            // Sets the total at once with the position at 0; StepTo then moves only the position.
            // The destructor puts both back to 0, which removes the "list entry" prefix from later
            // status texts. The object refers to its host and must not outlive it.
            Progress(TerminalHost& h, int total) : host(h) { host.entries_ = {0, total}; }
            void StepTo(int n) override { host.entries_.first = n; }
            ~Progress() override { host.entries_ = {0, 0}; }
        };
        return std::make_unique<Progress>(*this, total);
    }
    // Called for a script that ended well too; without a failure there is nothing to show, and the
    // status line is left alone.
    void ScriptEnded(const script::ScriptOutcome& outcome) override {
        if (!outcome.failure) return;
        // The engine's error dialog: summary, detail, where.
        status_.clear();
        // The failure's text is turned from bytes into displayable text and tidied once, then used
        // twice: to choose the summary together with the message number, and as the detail line
        // itself.
        const QString detail = script::TidyMessage(platform::displayBytes(script::failureText(*outcome.failure)));
        cli::printError(stderr, script::dialogSummary(outcome.failure->MessageNumber(), detail));
        cli::printError(stderr, detail);
        for (const QString& line : script::failurePosition(*outcome.failure)) cli::printError(stderr, line);
        status_.end();  // what it said ("3 of 4 statements run") is over
    }
    // Runs before a statement and only redraws the status line, so nothing of it reaches the log.
    void StatementStarting(const script::StatementProgress& progress) override {
        QString text = cli::statementProgressText(progress);
        // A total of 0 means that no list is being worked through. With entries_ at {2, 5} the
        // text begins "list entry 2 of 5: ", followed by the statement's own progress.
        if (entries_.second > 0)
            text = QStringLiteral("list entry %1 of %2: ").arg(entries_.first).arg(entries_.second) + text;
        // The second argument is true only while no statement of the script has been done, that is
        // for its first one.
        status_.show(text, progress.done == 0);
    }

    // corelog::BusyIndicator
    void SetTitle(const QString& text) override {
        title_ = text;
        showBusy();
    }
    // Clears the detail of the previous step, which would otherwise appear behind the new title
    // until the next SetDetail.
    void Begin(const QString& title) override {
        title_ = title;
        detail_.clear();
        showBusy();
    }
    // Only takes the status line away; title_ and detail_ keep their text until the next Begin.
    void End() noexcept override { status_.end(); }

    const QString& LogText() const { return log_; }
    // For the code outside the class that prints a result of its own after the run and needs the
    // status line gone first.
    void EndStatus() { status_.end(); }

private:
    // The one way into the log. The line is formatted once, so the terminal and the log file show
    // the same text.
    void entry(corelog::EntryKind kind, const QString& text) {
        const QString line = corelog::entryLine(kind, text);
        // Line ends go between entries and not after them: after entries A and B the text is
        // "A\nB", and a single entry has none.
        if (!log_.isEmpty()) log_ += u'\n';
        log_ += line;
        // Status line and entries share standard output, so the line is wiped, the entry printed
        // in its place, and the line drawn again beneath it. Without the wipe the entry would run
        // into the leftover status text.
        status_.clear();
        cli::printEntry(stdout, kind, line);
        // After an error the step the status line named has ended with it;
        // the next step sets its own.
        if (kind == corelog::EntryKind::Error)
            status_.end();
        else
            status_.restore();
    }
    // With the title "Backup" and the detail "10 MB" the line reads "Backup  10 MB"; without a
    // detail the title stands alone, with no blanks after it.
    void showBusy() { status_.show(detail_.isEmpty() ? title_ : title_ + QStringLiteral("  ") + detail_); }

    // Writes to standard output, unlike the failure lines of ScriptEnded. That method clears it
    // all the same, because on a terminal both streams land on one screen.
    cli::StatusLine status_{stdout};
    QString log_;
    QString title_, detail_;
    std::pair<int, int> entries_{0, 0};  // the script list entry being done, of how many
};

// arg with two values replaces both markers in a single pass. A "%1" or "%2" inside `text`, in a
// path for instance, therefore stays as it is, which two chained calls would not guarantee.
void printResult(const QString& text) { cli::printLine(stdout, QStringLiteral("%1: %2").arg(kProgram, text)); }

// The wizard's messages before the update (its boxes at start-up and when
// the button is pressed): errors on standard error.
void printMessage(const QString& text) { cli::printError(stderr, QStringLiteral("%1: %2").arg(kProgram, text)); }

// What the script check finds in each script a dry run is about to run:
// where the update run's reader and isql read it differently.
void printCheckFindings(steps::Maintenance& maintenance, const std::vector<steps::PendingScript>& scripts) {
    // Taken from the session of the maintenance object that will run the scripts, so that the
    // check starts from the same terminator as the run that follows.
    const std::string terminator =
        maintenance.Session().Settings().value(QStringLiteral("ISQLTerminator")).toString().toStdString();
    for (const steps::PendingScript& s : scripts) {
        const script::CheckResult result = script::CheckScriptFile(s.path, terminator);
        // A note counts as a finding here, so a script with nothing but notes does not get the
        // "read as isql reads it" remark; its notes are listed under it instead.
        const bool alike = result.findings.empty() && result.unreadable.empty();
        cli::printLine(
            stdout,
            QStringLiteral("  ") + s.path +
                (s.afterInitial ? QStringLiteral(" (if newer than the version the initial script sets)") : QString()) +
                (alike ? QStringLiteral(" (read as isql reads it)") : QString()));
        for (const script::CheckFinding& finding : result.findings)
            cli::printLine(stdout, QStringLiteral("    ") + script::FindingText(finding));
        // An unreadable file is reported beside its script on standard output and does not end the
        // listing. The run that comes afterwards decides what it means for the result.
        for (const QString& reason : result.unreadable)
            cli::printError(stdout, QStringLiteral("    cannot read ") + reason);
    }
}

// --dry-run: the copy is made here; the scripts run on it in this program
// started again with --dry-run-copy (dryRunOnCopy), where the system
// keeps them from every file but the dry run's own and from the network.
int dryRun(const steps::AutoUpdateInput& input, QStringList arguments) {
    try {
        // Declared ahead of the copy because the progress function works on it while the
        // constructor below runs.
        cli::StatusLine status(stdout);
        // The constructor makes the copy, reached through the connection the scripts would use and
        // not through the plain file path. The object owns the copy's folder, so it has to stay in
        // scope until the second process has ended.
        steps::DryRun run(input.scriptConnection, steps::dryRunFolder(), gInterrupted,
                          cli::copyProgressLine(status, QStringLiteral("データベースのコピー中・・・")));
        status.end();
        // The copy was finished but a signal came meanwhile. Returning here destroys `run`, and
        // the second process is not started.
        if (gInterrupted) {
            printResult(QStringLiteral("interrupted; the copy is removed"));
            return 130;
        }
        printResult(
            QStringLiteral("dry run on a copy of %1; the database itself is not changed").arg(input.scriptConnection));
        printResult(
            QStringLiteral("the echo file DEBUG.SQL is written to %1 and removed with the copy").arg(run.EchoFile()));
        // Looked for beside the original database, where an update keeps it. It is only mentioned
        // and does not stop the rehearsal, which says nothing about how the next update will treat
        // that journal.
        const QString journal = steps::UpdateJournalPath(platform::trimBlanks(input.databasePath));
        if (steps::UpdateJournalExists(journal))
            printMessage(QStringLiteral("an interrupted update left its journal %1: the update will first put its "
                                        "backup back, or stop; this dry run tries the scripts on the database as it "
                                        "is now")
                             .arg(journal));
        // Drops the program's own name, since Run takes the executable's path separately. The
        // options given by the user stay, --dry-run among them, so the second process reads the
        // same configuration and gets to dryRunOnCopy through the appended option.
        arguments.removeFirst();
        arguments << QStringLiteral("--dry-run-copy") << run.CopyPath();
        // Returns the status of the second process: 0, 1 or 2 from dryRunOnCopy, or 130 when a
        // signal stopped it.
        return run.Run(QCoreApplication::applicationFilePath(), arguments, gInterrupted);
    } catch (const platform::EInterrupted&) {
        printResult(QStringLiteral("interrupted while the copy was made; nothing was changed"));
        return 130;
    } catch (const steps::EDryRunUnconfined& e) {
        // Handlers are tried from top to bottom, so this one and the next have to stay above the
        // one for std::exception, which would take both and lose the difference in wording. Apart
        // from the interrupt they all end in 2, as nothing has been changed.
        printMessage(QStringLiteral("dry run: ") + platform::displayBytes(e.what()));
        return 2;
    } catch (const steps::EDryRun& e) {
        printMessage(QStringLiteral("dry run: no copy of the database could be made: ") +
                     platform::displayBytes(e.what()));
        return 2;
    } catch (const std::exception& e) {
        printMessage(QStringLiteral("dry run: ") + steps::messageOf(e));
        return 2;
    }
}

// The confined run of a dry run: the pending scripts tried on `copy`.
int dryRunOnCopy(TerminalHost& host, const steps::AutoUpdateInput& input, const QString& copy) {
    // From this call on, a signal removes the copy and ends the process through onCopyRemoved.
    cli::guardDryRunCopy(copy);
    // A signal that came before the guard was set has only raised the flag, so it is looked at
    // once here. Testing it ahead of the guard would leave a gap between the two in which a signal
    // could go unnoticed.
    if (gInterrupted) {
        printResult(QStringLiteral("interrupted; the copy is removed"));
        return 130;
    }
    // Declared outside the try block, so it outlives the UpdateDryRun that is built on it.
    steps::Maintenance maintenance(host);
    try {
        steps::UpdateDryRun scripts(maintenance, input, copy);
        // Tells an empty list with nothing to do from one that ended early at a product the run
        // refuses; both give an empty vector.
        bool complete = false;
        const std::vector<steps::PendingScript> pending = scripts.Pending(&complete);
        // None of the three branches returns. Run is called even with an empty list, because it
        // writes the log entries, including the reason for a refusal.
        if (pending.empty() && complete) {
            printResult(QStringLiteral("no script is pending"));
        } else if (pending.empty()) {
            // The list ends at a product the run refuses: the run says why.
            printResult(QStringLiteral("no script can be listed: the update would stop at a product of its list"));
        } else {
            printResult(QStringLiteral("the update would run %1 script(s); what the script check finds in them:")
                            .arg(pending.size()));
            printCheckFindings(maintenance, pending);
        }
        const steps::UpdateDryRun::Outcome outcome = scripts.Run();
        // Takes the status line away before the result is printed on the same stream.
        host.EndStatus();
        if (outcome == steps::UpdateDryRun::Outcome::AllRan) {
            printResult(QStringLiteral("dry run: every pending script would run"));
            return 0;
        }
        if (outcome == steps::UpdateDryRun::Outcome::Refused) {
            printResult(
                QStringLiteral("dry run: the update would stop before its scripts, with nothing changed (see "
                               "the log above)"));
            return 2;
        }
        // Empty when the failure has no place in a file. Otherwise it holds one line for the
        // statement and one for each INPUT that led there, put under the result line by line; in
        // the empty case the message points to the log instead.
        const QStringList& at = maintenance.LastFailurePosition();
        printResult(QStringLiteral("dry run: the update would fail") +
                    (at.isEmpty() ? QStringLiteral(" (see the log above)") : QStringLiteral(":\n") + at.join(u'\n')));
        return 1;
    } catch (const std::exception& e) {
        // The exception may have come while a status line was still showing, so it is ended before
        // the message.
        host.EndStatus();
        printMessage(QStringLiteral("dry run: ") + steps::messageOf(e));
        return 2;
    }
}

// The update; the exit status.
int update(TerminalHost& host, const steps::AutoUpdateInput& input) {
    steps::Maintenance maintenance(host);
    // Stays empty exactly when AutoUpdate threw; `failure` then holds the text. The two cases are
    // sorted out only after the log has been saved.
    std::optional<steps::AutoUpdateResult> result;
    QString failure;
    try {
        result = steps::AutoUpdate(maintenance, input);
    } catch (const std::exception& e) {
        failure = steps::messageOf(e);
    }
    host.EndStatus();
    // As the wizard's log window saves it when it closes.
    const QString notSaved = corelog::saveLogFile(host.LogText());
    if (!notSaved.isEmpty())
        printMessage(QStringLiteral("the log file %1 could not be saved: %2").arg(corelog::logFilePath(), notSaved));

    if (!result) {
        // A step let an error out: the sequence ended there, as the wizard's
        // does (the service may be stopped).
        printMessage(failure);
        // Supplies the outcome that AutoUpdate could not return, so the switch below has a value
        // to work with and the exit status still tells whether the database was put back.
        result = steps::ResultAfterError(maintenance, input);
        printResult(QStringLiteral("the update ended with an error; check that the database service runs"));
    }
    const QString log = QStringLiteral(" (log: %1)").arg(corelog::logFilePath());
    switch (*result) {
    case steps::AutoUpdateResult::Updated:
        // The signal was noticed too late to stop anything. The update counts as done, the status
        // stays 0, and this line explains why the interrupt had no effect.
        if (gInterrupted) printResult(QStringLiteral("the interrupt came after the last script had begun"));
        printResult(QStringLiteral("the update ended normally") + log);
        // A journal still present after a successful update only leads to a further line; the
        // status remains 0.
        if (const QString journal = steps::UpdateJournalPath(platform::trimBlanks(input.databasePath));
            steps::UpdateJournalExists(journal))
            printResult(QStringLiteral("its update journal %1 could not be removed; it records that the update ended, "
                                       "and the next update removes it")
                            .arg(journal));
        return 0;
    case steps::AutoUpdateResult::PutBack:
    case steps::AutoUpdateResult::Refused:
        // Asked before the two outcomes are told apart: after an interrupt both mean that the
        // database is as it was before, so 130 replaces the 1 or 2 that would follow.
        if (gInterrupted) {
            printResult(QStringLiteral("interrupted; the database is as it was before the update") + log);
            return 130;
        }
        if (*result == steps::AutoUpdateResult::PutBack) {
            printResult(QStringLiteral("the update failed; the database was put back as it was before the update") +
                        log);
            return 1;
        }
        printResult(QStringLiteral("the update was refused before anything changed") + log);
        return 2;
    // gInterrupted is not consulted here. 130 would promise an unchanged database, which does not
    // hold in this case, so 3 is returned even after a signal.
    case steps::AutoUpdateResult::NotPutBack:
        printResult(QStringLiteral("the update failed and the database could not be put back; the update journal "
                                   "stays beside it. Call support") +
                    log);
        return 3;
    }
    // The cases above all return, so this is reached only by a value outside the ones listed. It
    // gives the gravest status, as the state of the database is then unknown.
    return 3;
}

// An absolute path as a file dialog gives it.
QString fullPath(const QString& path) {
    // With /srv/work as the current folder, "../db/x.gdb" becomes "/srv/db/x.gdb". nativePath
    // comes first, because on Linux QFileInfo takes a path beginning with a drive letter for a
    // relative one and would put the current folder in front. The file need not exist, and
    // symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(platform::nativePath(path)).absoluteFilePath());
}

// Filled by parseOptions and only read by run. `onCopy` is set only together with `dryRun`, and
// `putBackInterrupted` only without it.
struct Options {
    bool productFolderLayout = true;  // no argument XML
    bool dryRun = false;
    bool onCopy = false;  // the confined run of a dry run: the rest was said
    QString copy;         // its copy
    bool putBackInterrupted = false;
    QString programFolder;
    // Empty means that the database named by the configuration is used; parseOptions makes sure
    // that a blank value given on the command line does not end up here.
    QString database;  // --database, as given
};

// The options, or the exit status when the program ends here.
std::optional<int> parseOptions(const QStringList& arguments, Options& o) {
    QCommandLineParser parser;
    // The descriptions are left empty because --help prints kHelp, not a text made by the parser.
    // A new option has to be described there by hand.
    const QCommandLineOption programFolderOption(QStringLiteral("program-folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption putBackOption(QStringLiteral("put-back-interrupted"), QString());
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"), QString());
    // Absent from kHelp: dryRun adds it when it starts the program again.
    const QCommandLineOption onCopyOption(QStringLiteral("dry-run-copy"), QString(), QStringLiteral("COPY"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOptions({programFolderOption, databaseOption, putBackOption, dryRunOption, onCopyOption, help, version});
    // parse only reports a failure, where QCommandLineParser's process would end the program
    // itself. It comes before --help, so an unknown option next to --help is still an error.
    if (!parser.parse(arguments)) return cli::usageError(kProgram, parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        cli::printVersion(kProgram);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // Accepts nothing or the single word "XML", in capitals. The message names the argument that
    // is one too many: for "XML b" it is b, at index 1, and for a lone "foo" it is foo, at index
    // 0.
    if (positional.size() > 1 || (positional.size() == 1 && positional[0] != QStringLiteral("XML")))
        return cli::usageError(kProgram, QStringLiteral("unexpected argument '%1'; the only argument is XML, for the "
                                                        "path-file layout")
                                             .arg(positional.value(positional.size() > 1 ? 1 : 0)));
    o.productFolderLayout = positional.isEmpty();
    o.dryRun = parser.isSet(dryRunOption);
    // Set as early as the option is known, since a signal may arrive at any moment and onInterrupt
    // chooses its text by this flag.
    gDryRun = o.dryRun;
    // Without --dry-run the hidden option has no effect, so it cannot turn a real update into the
    // confined run.
    o.onCopy = o.dryRun && parser.isSet(onCopyOption);
    o.copy = parser.value(onCopyOption);
    o.putBackInterrupted = parser.isSet(putBackOption);
    if (o.dryRun && o.putBackInterrupted)
        return cli::usageError(
            kProgram, QStringLiteral("--dry-run puts nothing back; --put-back-interrupted does not go with it"));
    // An empty --database would look to run like an option that was not given, and the configured
    // database would be updated instead of the intended one. A blank value is therefore refused
    // for both options that name a path.
    for (const QCommandLineOption& option : {programFolderOption, databaseOption})
        if (parser.isSet(option) && parser.value(option).trimmed().isEmpty())
            return cli::usageError(kProgram, QStringLiteral("--%1 needs a value").arg(option.names().first()));
    o.database = parser.value(databaseOption);
    // The default is the folder of this program, replaced below when the option is given.
    o.programFolder = platform::programFolder();
    if (parser.isSet(programFolderOption)) {
        // Made absolute before the test, so that the error message shows the full path that was
        // looked for.
        o.programFolder = fullPath(parser.value(programFolderOption));
        if (!QFileInfo(o.programFolder).isDir())
            return cli::usageError(kProgram,
                                   QStringLiteral("the program folder %1 does not exist").arg(o.programFolder));
    }
    return std::nullopt;
}

// What the wizard shows when it opens and the checks of its button, then
// the update, its dry run, or the dry run's confined run; the exit status.
int run(const Options& o, const QStringList& arguments) {
    // Both processes of a dry run come through here and read the configuration for themselves;
    // only the path of the copy is handed over.
    const steps::WizardPaths paths = steps::ReadWizardPaths(o.productFolderLayout, o.programFolder);
    // The second process of a dry run skips the start-up texts, which the first has already
    // printed to the same terminal.
    if (!o.onCopy) {
        cli::printLine(stdout, steps::kStartupNotice);
        cli::printLine(stdout, QString());
        for (const QString& line : paths.screenText.value_or(QStringList{steps::kNoScreenText}))
            cli::printLine(stdout, line);
        cli::printLine(stdout, QString());
        // These messages do not end the run. Only the checks below, each with its own return,
        // decide whether it goes on.
        for (const QString& message : paths.messages) printMessage(message);
    }
    // The configuration file is required even when --database names another database.
    if (!platform::fileExists(paths.configFile)) {
        printMessage(steps::MissingConfigMessage(o.productFolderLayout) + QStringLiteral(" [ ") + paths.configFile +
                     QStringLiteral(" ]"));
        return 2;
    }

    // The values are matched to the fields by position. The first two start out as the
    // configuration gives them and are replaced together below if a database was picked.
    steps::AutoUpdateInput input{paths.databasePath, paths.scriptConnection, paths.updateList, o.programFolder};
    if (!o.database.isEmpty()) {
        // Tested on the text as given: once fullPath has made it absolute, an unmapped drive
        // letter could no longer be told from a folder of that name.
        if (const QString unmapped = platform::unmappedDriveText(o.database); !unmapped.isEmpty()) {
            printMessage(unmapped);
            return 2;
        }
        // Path and connection have to change together. If only the path were replaced, the scripts
        // would still run on the configured database while the backup was taken of the picked one.
        input.databasePath = fullPath(o.database);
        input.scriptConnection = steps::PickedScriptConnection(input.databasePath);
    }
    input.putBackInterrupted = o.putBackInterrupted;
    // The engine gets the address of the flag and not its value, so it sees a signal that arrives
    // while it is working. The flag is a global and outlives the input.
    input.interrupted = &gInterrupted;

    // The checks of the button; a dry run writes no configuration file.
    const QString problem = o.dryRun
                                ? steps::CheckUpdatePath(input.databasePath)
                                : steps::PrepareAutoUpdate(o.productFolderLayout, paths.configFile, input.databasePath);
    // An empty text means that the checks passed; anything else is the message to show, and the
    // status says that nothing was begun.
    if (!problem.isEmpty()) {
        printMessage(problem);
        return 2;
    }
    // A signal during start-up has only set the flag, so it is honoured here, before a copy or an
    // update starts.
    if (gInterrupted) {
        printResult(QStringLiteral("interrupted; nothing was changed"));
        return 130;
    }

    // The first process of a dry run needs no TerminalHost, as it runs no script itself; the log
    // entries come from the second.
    if (o.dryRun && !o.onCopy) return dryRun(input, arguments);
    TerminalHost host;
    return o.onCopy ? dryRunOnCopy(host, input, o.copy) : update(host, input);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any other thread starts: all of them leave the signals to the
    // one that waits for them.
    try {
        // onInterrupt speaks for an ordinary signal, and onCopyRemoved ends the confined run once
        // its copy is gone. One setup serves both processes, because the command line has not been
        // read yet and it is not known which of them this is.
        cli::catchDryRunInterrupts(gInterrupted, onInterrupt, onCopyRemoved);
        // A reader of the output that goes away (a pipe into less, a lost
        // SSH session's tee) must not end the update part-way.
        std::signal(SIGPIPE, SIG_IGN);
    } catch (const std::exception& e) {
        // Plain fprintf, since the application object does not exist yet. Status 2 fits, as
        // nothing has been touched at this point.
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    Options options;
    if (const std::optional<int> status = parseOptions(app.arguments(), options)) return *status;
    // Passes the raw arguments along as well, because dryRun hands them to the second process.
    return run(options, app.arguments());
}
