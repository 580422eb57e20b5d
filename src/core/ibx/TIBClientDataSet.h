#pragma once
// A client dataset: every row of a select on one table, held in memory, with
// the deletes and appends made on them kept as pending changes until
// ApplyUpdates sends them to the table.  Values are held as text (nullopt:
// null) and go back as text: the server converts them to the column's type.
// The query's cursor is closed once the rows are read, so a commit or
// rollback of the transaction does not touch the rows held.  The dataset
// must not outlive the database and transaction it is set to.

#include "core/ibx/EIBError.h"
#include "core/ibx/TField.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ibx {

class TIBDatabase;
class TIBTransaction;
class TIBSQL;

class TIBClientDataSet {
public:
    using Value = std::optional<std::string>;

    TIBClientDataSet();
    ~TIBClientDataSet();
    TIBClientDataSet(const TIBClientDataSet&) = delete;
    TIBClientDataSet& operator=(const TIBClientDataSet&) = delete;

    // Changing either closes the dataset.
    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const noexcept { return database_; }
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const noexcept { return transaction_; }

    // A select whose FROM names the one table the changes go to.
    void SetCommandText(std::string_view text);
    // "A;B": the fields that identify a row; a delete is sent by their values.
    void SetKeyFields(std::string_view names);

    // How a column's value becomes the text held; unset: null gives nullopt,
    // anything else TField::AsString().
    std::function<Value(const TField&)> FieldText;

    // Reads every row (the transaction is started when needed); the first
    // row becomes current.  Does nothing when already open.
    void Open();
    // Drops the rows, the pending changes and an unposted append.
    void Close();
    bool Active() const noexcept { return active_; }

    long long RecordCount() const noexcept { return static_cast<long long>(rows_.size()); }
    bool Eof() const noexcept { return eof_; }
    void First();
    void Next();

    // The fields, as the query describes them; names compare without regard
    // to letter case.
    int FieldCount() const noexcept { return static_cast<int>(names_.size()); }
    const std::string& FieldName(int index) const;
    FieldType DataType(int index) const;
    int FindField(std::string_view name) const;  // -1 when there is none
    // The current row's value (the new row's while appending).
    const Value& Fields(int index) const;
    const Value& FieldByName(std::string_view name) const;
    // Only while appending.
    void SetField(int index, Value value);
    void SetFieldByName(std::string_view name, Value value);

    // Makes the first row whose fields `keyFields` ("A" or "A;B") hold
    // `values` the current row: text compares without regard to letter case
    // or trailing blanks, null matches only null.  False leaves the current
    // row where it was.
    bool Locate(std::string_view keyFields, const std::vector<Value>& values);
    // Removes the current row and records its delete (by its key fields).
    void Delete();
    // A new, empty row at the end; the fields set before Post are the ones
    // its insert names, so the table gives the others their defaults.
    void Append();
    void Post();    // keeps the new row and records its insert
    void Cancel();  // drops the new row
    bool Appending() const noexcept { return appending_; }
    std::size_t ChangeCount() const noexcept { return changes_.size(); }

    // Sends the pending changes in the order they were made through the
    // dataset's transaction (started when needed), as one unit: when the
    // database rejects one of them, what this call sent is undone, the rows
    // go back to how they were before those changes, and the rejection is
    // returned instead of thrown.  The pending changes are gone either way.
    // Thrown: a failure to start the transaction, to set the unit's savepoint
    // or to undo it, and calls in the wrong state.
    std::optional<EIBError> ApplyUpdates();

private:
    using Row = std::vector<Value>;
    struct Change {
        bool insert;
        std::size_t position;   // where the row was removed or appended
        Row row;                // its values
        std::vector<bool> set;  // insert: the fields set before Post
    };

    void checkActive() const;
    void checkBrowsing() const;
    int fieldIndex(std::string_view name) const;  // throws when there is none
    std::vector<int> fieldIndexes(std::string_view names) const;
    void execute(const std::string& text, const std::vector<Value>& values);
    void send(const Change& change, const std::string& table);
    void undo();
    std::string tableName() const;
    std::string column(const std::string& name) const;

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    std::string commandText_;
    std::string keyFields_;

    bool active_ = false;
    std::vector<std::string> names_;
    std::vector<FieldType> types_;
    std::vector<Row> rows_;
    std::size_t current_ = 0;
    bool eof_ = true;

    bool appending_ = false;
    Row newRow_;
    std::vector<bool> newSet_;
    std::vector<Change> changes_;

    // The statements that send changes, by text: each is prepared once.
    std::map<std::string, std::unique_ptr<TIBSQL>> statements_;
};

}  // namespace ibx
