#pragma once
// The table copy run: for every ticked table, all rows of the source
// database either replace the table's rows in the target database (DB
// update), or become INSERT statements or CSV lines for the output area.
// The copy tool window, the data migration step and the command-line copy
// drive it; it reports through a CopyHost and holds no widget.

#include "core/ibx/ibx.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace copy {

enum class OutputKind { DBUpdate, Insert, Csv };

// The connections and components of the copy tool, set up as the product
// sets them: login from the settings, the source in SQL dialect 1, the
// target in dialect 3, every transaction read_committed, rec_version, nowait.
enum class Side { Source, Target };

struct CopyConnections {
    CopyConnections();
    ~CopyConnections();
    CopyConnections(const CopyConnections&) = delete;
    CopyConnections& operator=(const CopyConnections&) = delete;

    // What the copy tool window shows of the connections: a connection has
    // opened or closed; a table list has been read (the entries exactly as
    // fetched) or emptied (when its connection or transaction ended).
    std::function<void(Side, bool connected)> ConnectionChanged;
    std::function<void(Side, const std::vector<std::string>& tables)> TablesChanged;

    ibx::TIBDatabase& Database(Side side) { return side == Side::Source ? ibDataBase1 : ibDataBase2; }
    // The connect button: with the connection closed, it opens on
    // `pathText` (trimmed, drive and host prefix resolved) and lists the
    // tables; open, it closes (an open connection refuses another name, so
    // a changed path is an error and the connection stays open).
    void Toggle(Side side, const QString& pathText);
    // The fields of a listed table (untrimmed, catalogue order).
    std::vector<std::string> Fields(Side side, const std::string& table);
    // Closes whichever connection is open.
    void CloseAll();

    ibx::TIBDatabase ibDataBase1;  // source
    ibx::TIBTransaction ibtDefoultTransaction1;
    ibx::TIBDatabase ibDataBase2;  // target
    ibx::TIBTransaction ibtDefoultTransaction2;
    ibx::TIBQuery ibqTableList1, ibqTableList2;  // user tables without views, by name
    ibx::TIBQuery ibqFieldList1, ibqFieldList2;  // fields of :TABLE_NAME in catalogue order
    ibx::TIBQuery ibqData;                       // source rows, forward-only, chunks of 10000
    ibx::TIBTransaction ibtUpdate;               // the DB update's own transaction on the target
    ibx::TIBSQL ibsqlUpdate;
};

// The entries of a catalogue list as fetched: blank-padded, untrimmed.
std::vector<std::string> catalogueList(ibx::TIBQuery& query, const char* field);
// The fields of `table` (untrimmed, as listed) in catalogue order, through
// the field list query of that connection.
std::vector<std::string> fieldsOf(ibx::TIBQuery& fieldList, const std::string& table);

// What the run reports and asks.  Texts for the user are Unicode; output
// lines are the bytes of the database (code page 932).
class CopyHost {
public:
    virtual ~CopyHost() = default;
    virtual void WriteText(const QString& text) = 0;        // a log entry (black)
    virtual void WriteError(const QString& text) { WriteText(text); }  // a log entry (red)
    virtual void AddOutputLine(const std::string& line) = 0; // only called when output lines are asked for
    virtual void ShowError(const QString& message) = 0;    // a box with OK; returns when closed
    virtual void Warning(const QString& message) = 0;      // an input problem; the run does not start
    virtual bool Confirm(const QString& question) = 0;     // OK / Cancel; true for OK
    virtual void ClearOutput() {}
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
    // The run enables or disables the window's inputs around itself.
    virtual void SetControlsEnabled(bool enabled) {}
    // The tables of the source, in list order, and whether each is ticked
    // now (a check list restored during a run changes the tables not yet reached).
    virtual std::vector<std::string> SourceTables() = 0;
    virtual bool IsTicked(std::size_t index) = 0;
    // The run is about to copy this entry: the window selects it and shows
    // its fields in both databases.
    virtual void TableSelected(std::size_t index) {}
    // Where CheckInput puts the focus with its message.
    enum class Focus { SourcePath, TargetPath, LogOutput, TableList };
    virtual void SetFocus(Focus focus) {}
};

struct CopyRequest {
    OutputKind kind = OutputKind::Insert;
    bool outputLines = false;  // "ログ出力する": the generated lines go to the output
    bool silent = false;       // no confirmation question (the data migration step)
    bool ginkoMove = false;    // the bank and branch master transfer follows the tables
    bool verify = false;       // after a DB update, compare each copied table
};

// Time text "hh:mm:ss" or "hh:mm:ss:mmm" of an unsigned 32-bit count of
// milliseconds; hours may have more than two digits.
QString FormatDuration(std::uint32_t milliseconds, bool withMilliseconds);

// How often, at most, a run brings its progress up to date and lets window
// messages run.
inline constexpr std::uint32_t kProgressMs = 30;

// The source entries that the target list also holds (exact comparison), in source order.
std::vector<std::string> MatchFields(const std::vector<std::string>& source, const std::vector<std::string>& target);

// Trims the bytes 0 to 32 at both ends.
std::string trimValue(std::string_view text);
// 'text' with every single quote doubled.
std::string quoted(std::string_view text);

std::string BuildInsertHead(const std::string& table, const std::vector<std::string>& columns);
// One statement: each value trimmed, "null" when that leaves nothing, else quoted.
std::string BuildInsertValues(const std::string& head, const std::vector<std::optional<std::string>>& values);
std::string BuildCsvHeader(const std::vector<std::string>& columns);
// Each value: null when the field is null, else the quoted trimmed value.
std::string BuildCsvRow(const std::vector<std::optional<std::string>>& values);

// The text of a field as the INSERT and CSV output write it: the
// workstation's number, date and time forms.  Null gives nothing.
std::optional<std::string> displayValue(const ibx::TField& field);
// The text of a field that the server reads back as exactly the same value,
// whatever the locale: exact decimals, doubles that round-trip, ISO dates
// and times with their fractions.  Null gives nothing.
std::optional<std::string> exactValue(const ibx::TField& field);
// The value a DB update sends for a field: its exact text trimmed, null when
// nothing is left (as the statement text would give it), a floating-point
// value as the double itself.
ibx::SqlValue sqlValue(const ibx::TField& field);

class CopyEngine {
public:
    CopyEngine(CopyConnections& connections, CopyHost& host) : c_(connections), host_(host) {}

    static QString ModeName(OutputKind kind);
    // The last failing check's message, or empty.
    QString CheckInput(const CopyRequest& request);

    // The whole run (the copy tool's "データ移動").  False when the checks
    // or the question stopped it before it began.
    bool Run(const CopyRequest& request);

    // Tables whose copy failed in the last run (by trimmed name).
    const std::vector<std::string>& FailedTables() const { return failed_; }
    // Tables that were copied and then differed from their source.
    const std::vector<std::string>& MismatchedTables() const { return mismatched_; }

    // The bank and branch master transfer after the tables; set by whoever
    // provides it (the copy tool), called when the request asks for it.
    std::function<void()> TransferMasters;

    // The run's millisecond clock; tests may replace it.
    std::function<std::uint32_t()> Ticks;

private:
    std::int64_t countRows(const std::string& table);
    std::string dataSelect(const std::string& table);
    void copyTable(const std::string& entry, const CopyRequest& request, std::uint32_t start);
    void showProgress(long long row, long long rows, const QString& prefix, std::uint32_t start);
    void verifyTable(const std::string& table, const std::vector<std::string>& columns);
    std::uint32_t now() const;

    CopyConnections& c_;
    CopyHost& host_;
    long long allMax_ = 1;
    long long processed_ = 0;
    std::uint32_t lastShown_ = 0;
    std::vector<std::string> failed_;
    std::vector<std::string> mismatched_;
};

}  // namespace copy
