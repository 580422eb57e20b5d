/*
 * Carries one command-line copy from the check-list file to an exit status. The list is read
 * before a connection exists, then the databases are opened, and each line must name a source
 * table before the engine starts, so a bad list leaves the target untouched. The table names and
 * their ticks are handed to the host, which answers the engine's questions from them during the
 * run. Problems go to the host as text, and the helpers signal them by an empty optional or a
 * status.
 */
#include "core/copy/copycommand.h"

#include "core/copy/checklist.h"
#include "core/copy/sqlnames.h"
#include "core/copy/valueforms.h"
#include "core/ibx/databasename.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"

#include <QFile>
#include <optional>

namespace copy {

namespace {

QString bytesText(const char* what) { return platform::displayBytes(what); }

// The source's tables, both databases open; a problem said, nothing open, when not.
std::optional<std::vector<std::string>> OpenDatabases(const CopyCommand& command, CopyConnections& c,
                                                      CopyCommandHost& host) {
    auto open = [](ibx::TIBDatabase& db, const QString& name) {
        db.SetDatabaseName(ibx::databaseName(name));
        db.Open();
    };
    try {
        open(c.ibDataBase1, command.source);
        // INSERT and CSV output leave the target closed and never look at its path.
        if (command.request.kind == OutputKind::DBUpdate) open(c.ibDataBase2, command.target);
        c.ibqTableList1.Open();
        std::vector<std::string> tables = catalogueList(c.ibqTableList1, "TABLE_NAME");
        c.ibqTableList1.Close();
        return tables;
    } catch (const std::exception& e) {
        host.Problem(bytesText(e.what()));
        try {
            c.CloseAll();
        } catch (const std::exception&) {
            // The failure to open is what the user is told.
        }
        return std::nullopt;
    }
}

// Every listed table must be one the source has: a misspelt name would
// otherwise be skipped without a word.  The window's rule says which.
std::optional<std::vector<bool>> TickListed(const std::vector<std::string>& tables,
                                            const std::vector<std::string>& lines, const QString& listFile,
                                            CopyCommandHost& host) {
    // Runs parallel to the table list: the flag at an index belongs to the table at that index,
    // which is how the host later answers IsTicked.
    std::vector<bool> ticked(tables.size(), false);
    for (const std::string& line : lines) {
        // Blank lines name nothing. A table listed twice sets the same flag twice and is copied
        // once.
        if (trimValue(line).empty()) continue;
        const NamedEntry named = EntryNamedBy(tables, line);
        if (named.kind == NamedEntry::Kind::One) {
            ticked[named.index] = true;
            continue;
        }
        const QString name = platform::displayBytes(unpadded(line));
        host.Problem(named.kind == NamedEntry::Kind::None
                         ? QStringLiteral("the source database has no table \"%1\" (named in %2); nothing was copied")
                               .arg(name, listFile)
                         : QStringLiteral("\"%1\" (named in %2) fits several tables that differ only in letter case; "
                                          "write the name exactly; nothing was copied")
                               .arg(name, listFile));
        return std::nullopt;
    }
    return ticked;
}

// The run; its exit status.
int Run(CopyEngine& engine, const CopyRequest& request, CopyCommandHost& host) {
    try {
        // The engine returns false when its input check refuses the run. A list of blank lines
        // ends here: nothing is ticked, the engine warns, and the status is 2.
        return engine.Run(request) ? kCopyComplete : kCopyNotStarted;
    } catch (const platform::EInterrupted& e) {
        host.Problem(
            e.where().empty()
                ? QStringLiteral("interrupted between tables; no later table was touched")
                : QStringLiteral("interrupted: %1 was rolled back and is as it was; no later table was touched")
                      .arg(nameText(e.where())));
        return kCopyInterrupted;
    } catch (const std::exception& e) {
        host.Problem(bytesText(e.what()));
        // An error that surfaces while an interrupt is pending counts as the interrupt, so the
        // status is 130 and not 1.
        if (!host.Interrupted()) return kCopyIncomplete;
        host.Problem(QStringLiteral("interrupted; the table in progress was rolled back"));
        return kCopyInterrupted;
    }
}

}  // namespace

int RunCopyCommand(const CopyCommand& command, CopyCommandHost& host) {
    std::vector<std::string> lines;
    try {
        lines = ReadCheckList(command.tableList);
    } catch (const std::exception& e) {
        host.Problem(bytesText(e.what()));
        return kCopyNotStarted;
    }
    CopyConnections c;
    const std::optional<std::vector<std::string>> tables = OpenDatabases(command, c, host);
    if (!tables) return kCopyNotStarted;
    const std::optional<std::vector<bool>> ticked = TickListed(*tables, lines, command.tableList, host);
    if (!ticked) {
        try {
            c.CloseAll();
        } catch (const std::exception&) {
            // Nothing was done; the listed name is what the user is told.
        }
        return kCopyNotStarted;
    }
    // These must be set before the engine runs, because its input check already asks for the
    // tables, the ticks and whether lines are wanted.
    host.tables_ = *tables;
    host.ticked_ = *ticked;
    host.linesWanted_ = command.request.kind != OutputKind::DBUpdate;
    host.failed_ = false;
    CopyRequest request = command.request;
    request.silent = true;
    CopyEngine engine(c, host);
    int status = Run(engine, request, host);
    // The engine returns true even when single tables failed. With three tables and one failed
    // commit, Run gives 0 and the engine's failed list turns it into 1.
    if (status == kCopyComplete &&
        (host.failed_ || !engine.FailedTables().empty() || !engine.MismatchedTables().empty()))
        status = kCopyIncomplete;
    try {
        c.CloseAll();
    } catch (const std::exception& e) {
        host.Problem(bytesText(e.what()));
        // A failed close lowers only a complete run; 1, 2 and 130 already say more and are kept.
        if (status == kCopyComplete) status = kCopyIncomplete;
    }
    return status;
}

}  // namespace copy
