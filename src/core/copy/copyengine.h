#pragma once
// The table copy run: for every ticked table, all rows of the source
// database either replace the table's rows in the target database (DB
// update), or become INSERT statements or CSV lines for the output area.
// The copy tool window, the data migration step and the command-line copy
// drive it; it reports through a CopyHost and holds no widget.
//
// A DB update copies each table in one transaction of its own: the delete
// and every row are committed together at the table's end, so a failure or
// an interrupt leaves the target table as it was.  Only the user's cancel
// keeps what was sent so far (it stops before the next row and commits).

#include "core/copy/blobnarrowing.h"
#include "core/copy/connections.h"
#include "core/copy/sqlnames.h"
#include "core/copy/statements.h"
#include "core/copy/valueforms.h"
#include "core/copy/verification.h"
#include "core/platform/interrupted.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace copy {

enum class OutputKind { DBUpdate, Insert, Csv };

struct CopyRequest;

// What the run reports and asks.  Texts for the user are Unicode; output
// lines are the bytes of the database (code page 932).
class CopyHost {
public:
    virtual ~CopyHost() = default;
    virtual void WriteText(const QString& text) = 0;                   // a log entry (black)
    virtual void WriteError(const QString& text) { WriteText(text); }  // a log entry (red)
    virtual void AddOutputLine(const std::string& line) = 0;
    virtual void ShowError(const QString& message) = 0;  // a box with OK; returns when closed
    virtual void Warning(const QString& message) = 0;    // an input problem; the run does not start
    virtual bool Confirm(const QString& question) = 0;   // OK / Cancel; true for OK
    virtual void ClearOutput() {}
    // Whether the generated lines are wanted ("ログ出力する").  Asked for
    // every line, so ticking or clearing it during a run counts from the
    // next line on.
    virtual bool OutputLinesWanted() { return false; }
    // Progress: the row label ("1500件中12件処理"), the remaining time, the
    // table's bar and the run's bar.
    virtual void SetRowLabel(const QString& text) {}
    virtual void SetRemaining(const QString& text) {}
    virtual void SetRecordBar(int maximum, int position) {}
    virtual void SetAllBar(int maximum, int position) {}
    // Lets pending window messages run (the cancel button, repaints).  The
    // progress and the pump come every few tens of milliseconds, not every row.
    virtual void Pump() {}
    // Whether the user asked to stop; tested before every row and after every table.
    virtual bool Cancelled() { return false; }
    // Whether the program was interrupted (a signal); tested before every
    // row and table.  The table in progress is rolled back and the run ends
    // with platform::EInterrupted, without its completion entry.
    virtual bool Interrupted() { return false; }
    // The run enables or disables the window's inputs around itself.
    virtual void SetControlsEnabled(bool enabled) {}
    // The run has ended (not by an interrupt): `text` is its closing log
    // entry, `complete` whether every ticked table was copied (and matched).
    virtual void RunEnded(const QString& text, bool complete) {}
    // The tables of the source, in list order, and whether each is ticked
    // now (a check list restored during a run changes the tables not yet reached).
    virtual std::vector<std::string> SourceTables() = 0;
    virtual bool IsTicked(std::size_t index) = 0;
    // The run is about to copy this entry: the window selects it and shows
    // its fields in both databases.
    virtual void TableSelected(std::size_t index) {}
    // A run that the data migration starts, once both connections are open:
    // the host shows the run as its own inputs would have chosen it (the two
    // databases, the kind, no output lines, the request's flags, the ticked
    // entries of the source list) and shows itself.  After the run it
    // closes, which closes the connections.
    struct ShownRun {
        QString source, target;  // the path fields' texts
        const CopyRequest& request;
        const std::vector<bool>& ticked;  // by source list entry
    };
    virtual void ShowRun(const ShownRun& run) {}
    virtual void CloseRun() {}
    // Where CheckInput puts the focus with its message.
    enum class Focus { SourcePath, TargetPath, LogOutput, TableList };
    virtual void SetFocus(Focus focus) {}
};

struct CopyRequest {
    OutputKind kind = OutputKind::Insert;
    bool silent = false;     // no confirmation question (the data migration step)
    bool ginkoMove = false;  // the bank and branch master transfer follows the tables
    // After a DB update, compare each copied table with its source, and
    // every matching one once more after the last table.
    bool verify = false;
};

// An interrupt of the run is platform::EInterrupted, whose where() is the
// table in progress (empty when the interrupt came between tables): that
// table was rolled back, and no later table was touched.

// Time text "hh:mm:ss" or "hh:mm:ss:mmm" of an unsigned 32-bit count of
// milliseconds; hours may have more than two digits.
QString FormatDuration(std::uint32_t milliseconds, bool withMilliseconds);

// How often, at most, a run brings its progress up to date and lets window
// messages run.
inline constexpr std::uint32_t kProgressMs = 30;

// The source entries that the target list also holds (exact comparison), in source order.
std::vector<std::string> MatchFields(const std::vector<std::string>& source, const std::vector<std::string>& target);

class CopyEngine {
public:
    CopyEngine(CopyConnections& connections, CopyHost& host) : c_(connections), host_(host) {}

    static QString ModeName(OutputKind kind);
    // The last failing check's message, or empty.
    QString CheckInput(const CopyRequest& request);

    // The whole run (the copy tool's "データ移動").  False when the checks
    // or the question stopped it before it began.
    bool Run(const CopyRequest& request);

    // Tables whose copy failed in the last run (names without padding).
    const std::vector<std::string>& FailedTables() const { return failed_; }
    // Tables that were copied and then differed from their source.
    const std::vector<std::string>& MismatchedTables() const { return mismatched_; }
    // The failed and the mismatched tables, each once, in that order.
    std::vector<std::string> NotCopiedTables() const;

    // The run's millisecond clock; tests may replace it.
    std::function<std::uint32_t()> Ticks;

private:
    struct TableRun;

    std::int64_t CountRows(const std::string& table);
    // The counting pass: the rows of each ticked table (0 for the others
    // and for one that cannot be counted).
    std::vector<std::int64_t> CountTicked(const std::vector<std::string>& tables);
    // The ticked tables in list order, the final check and the transfers.
    // An error that leaves them is logged with what it kept from being done.
    void CopyTicked(const std::vector<std::string>& tables, const std::vector<std::int64_t>& counted,
                    const CopyRequest& request, std::uint32_t start);
    TableRun BeginTable(const std::string& entry, OutputKind kind);
    // One table; `counted` is its rows in the counting pass.  A table that
    // ends before its last row takes the rows it did not reach out of the
    // run's total, so the bar and the time left stay true.
    void CopyTable(const std::string& entry, const CopyRequest& request, std::uint32_t start, std::int64_t counted);
    void CopyTableRows(TableRun& t, const CopyRequest& request, std::uint32_t start);
    // The closing entry, red unless every ticked table was copied; `notDone`
    // names what an error that left the run kept from being processed.
    void WriteCompletion(std::uint32_t start, const QStringList* notDone);
    bool CopyRows(TableRun& t, const CopyRequest& request, std::uint32_t start);
    // "delete from" the table, while the update transaction is active.
    void ClearTargetTable(const TableRun& t);
    // The current row into the target, while the update transaction is
    // active; the INSERT is prepared when the first row needs it.
    void ExecuteOnTarget(TableRun& t);
    // The table's red entry with the reason, then the reason in a box.
    void TableFailed(const TableRun& t, const std::exception& e);
    QString EndEntry(const TableRun& t) const;
    // The table is not copied at all; the reason goes into a red entry.
    void TableRefused(const TableRun& t, const QString& reason);
    // Why emptying the target table would change other tables' rows, or empty.
    QString CascadeRefusal(const TableRun& t);
    [[noreturn]] void Interrupt(const std::string& table);
    void RollbackUpdate() noexcept;
    void MoveIdentities(const TableRun& t);
    void VerifyTable(const TableRun& t);
    void FinalCheck();
    static QString MismatchText(const QString& shown, const TableComparison& result, const QString& what);
    void ShowProgress(long long row, long long rows, const QString& prefix, std::uint32_t start);
    std::uint32_t now() const;

    CopyConnections& c_;
    CopyHost& host_;
    long long allMax_ = 1;
    long long processed_ = 0;
    std::uint32_t lastShown_ = 0;
    std::vector<std::string> failed_;
    std::vector<std::string> mismatched_;
    // The table whose error left the run was logged already.
    bool abandonLogged_ = false;
    // The tables that matched, for the final check.
    struct Verified {
        std::string table;
        QString shown;
        std::vector<std::string> columns;
        DataSelect select;
        TableComparison result;
    };
    std::vector<Verified> verified_;
};

}  // namespace copy
