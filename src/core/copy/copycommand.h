#pragma once
// The command-line copy (corvel_ansa_copy) without its terminal: the tables
// that a check-list file names, copied from one database into another or
// written as INSERT or CSV lines, and the command's exit status.

#include "core/copy/copyengine.h"

#include <QString>
#include <string>
#include <vector>

namespace copy {

struct CopyCommand {
    QString source;       // a path, or a host prefix and a path
    QString target;       // the DB update's target; unused for lines
    QString tableList;    // the check-list file
    CopyRequest request;  // its kind, verify and ginkoMove; no question is asked
};

// The exit statuses.
enum CopyStatus : int {
    kCopyComplete = 0,    // every table copied (and matched)
    kCopyIncomplete = 1,  // a table failed, was refused or did not match; or an error ended the run
    kCopyNotStarted =
        2,  // unreadable list, a listed table the source lacks or fits ambiguously, a database that cannot be opened
    kCopyInterrupted = 130,
};

// What the command reports.  The run's entries come as Entry; a message
// box's text is not repeated (the run has logged it already).  The command
// answers the run's questions itself: the listed tables are the ticked ones.
class CopyCommandHost : public CopyHost {
public:
    // A log entry; red for an error.
    virtual void Entry(const QString& text, bool error) = 0;
    // What ended the command, or what became of it (an interrupt), without
    // the program's name.
    virtual void Problem(const QString& text) = 0;

    void WriteText(const QString& text) final { Entry(text, false); }
    void WriteError(const QString& text) final {
        failed_ = true;
        Entry(text, true);
    }
    void ShowError(const QString&) final { failed_ = true; }
    void Warning(const QString& message) final { Entry(message, false); }
    bool Confirm(const QString&) final { return true; }
    bool OutputLinesWanted() final { return linesWanted_; }
    std::vector<std::string> SourceTables() final { return tables_; }
    bool IsTicked(std::size_t index) final { return index < ticked_.size() && ticked_[index]; }

private:
    friend int RunCopyCommand(const CopyCommand& command, CopyCommandHost& host);
    std::vector<std::string> tables_;
    std::vector<bool> ticked_;
    bool linesWanted_ = false;
    bool failed_ = false;
};

// The whole command: the list read, both connections opened, every line
// matched to a source table (the copy tool's rule), the run, the
// connections closed.  Returns the exit status.
int RunCopyCommand(const CopyCommand& command, CopyCommandHost& host);

}  // namespace copy
