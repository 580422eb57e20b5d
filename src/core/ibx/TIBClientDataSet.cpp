/*
 * Runs a select once and copies its rows into memory as optional text, where the caller browses,
 * deletes and appends without touching the server. Delete and Post change rows_ at once and also
 * queue a Change with the row's position and values. ApplyUpdates replays that queue in order as
 * INSERT and DELETE statements; after a rejection the same queue, walked backwards, restores
 * rows_. Open must come before browsing or editing, and Post or Cancel must end an append before
 * the dataset can move, delete or apply.
 */
#include "core/ibx/TIBClientDataSet.h"

#include "core/ibx/TIBDatabase.h"
#include "core/ibx/TIBSQL.h"
#include "core/ibx/TIBTransaction.h"
#include "core/platform/cp932bytes.h"

#include <algorithm>

namespace ibx {

namespace {

// The unit of one ApplyUpdates call, for the changes that must stand or fall together.
constexpr const char* kSavepoint = "IBCDS_APPLY";

// The result is a view into the caller's text and must not outlive it. CHAR columns arrive padded,
// so "AB  " has to compare equal to "AB".
std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

using platform::sameIgnoringCase;

bool sameValue(const std::optional<std::string>& field, const std::optional<std::string>& wanted) {
    // Two nulls match and a null never matches a text, not even an empty one.
    if (!field || !wanted) return !field && !wanted;
    return sameIgnoringCase(withoutTrailingBlanks(*field), withoutTrailingBlanks(*wanted));
}

// Blanks around a name and empty pieces are dropped: " A ; ;B" gives "A" and "B". An empty text
// gives an empty list, which Locate and Delete test for.
std::vector<std::string> splitNames(std::string_view names) {
    std::vector<std::string> list;
    while (true) {
        std::size_t end = names.find(';');
        std::string_view name = names.substr(0, end);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) list.emplace_back(name);
        if (end == std::string_view::npos) return list;
        names.remove_prefix(end + 1);
    }
}

// The cast keeps bytes above 0x7F from turning negative where char is signed.
bool isNameChar(char c) { return platform::isIdentifierByte(static_cast<unsigned char>(c)); }

}  // namespace

TIBClientDataSet::TIBClientDataSet() = default;

// Defined here because statements_ owns TIBSQL objects, and destroying them needs the full type;
// the header only declares its name.
TIBClientDataSet::~TIBClientDataSet() = default;

void TIBClientDataSet::SetDatabase(TIBDatabase* database) {
    if (database == database_) return;
    Close();
    // The cached statements are bound to the old database, and execute would find them again by
    // text, so they must go.
    statements_.clear();
    database_ = database;
}

void TIBClientDataSet::SetTransaction(TIBTransaction* transaction) {
    if (transaction == transaction_) return;
    Close();
    statements_.clear();
    transaction_ = transaction;
}

// The cached change statements stay valid: they are keyed by their own text and do not depend on
// the select.
void TIBClientDataSet::SetCommandText(std::string_view text) {
    Close();
    commandText_ = std::string(text);
}

// The names are checked against the columns by Delete and again when a delete is sent, so they can
// be set while the dataset is closed.
void TIBClientDataSet::SetKeyFields(std::string_view names) { keyFields_ = std::string(names); }

// Names, types and rows are gathered in locals and moved into the members at the end, so a query
// that fails midway leaves the dataset closed and empty.
void TIBClientDataSet::Open() {
    if (active_) return;
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    if (transaction_ == nullptr) throw EIBError("Transaction is not assigned");
    database_->CheckActive();
    if (!transaction_->InTransaction()) transaction_->StartTransaction();
    TIBSQL query;
    query.SetDatabase(database_);
    query.SetTransaction(transaction_);
    query.SetSQLText(commandText_);
    query.ExecQuery();
    std::vector<std::string> names = query.FieldNames();
    std::vector<FieldType> types;
    types.reserve(static_cast<std::size_t>(query.FieldCount()));
    for (int i = 0; i < query.FieldCount(); ++i) types.push_back(query.Fields(i).DataType());
    std::vector<Row> rows;
    for (; !query.Eof(); query.Next()) {
        Row& row = rows.emplace_back();
        row.reserve(names.size());
        for (int i = 0; i < query.FieldCount(); ++i) {
            TField field = query.Fields(i);
            // FieldText is called for null fields too and decides itself what text or null is
            // held.
            if (FieldText)
                row.push_back(FieldText(field));
            else
                row.push_back(field.IsNull() ? Value() : Value(field.AsString()));
        }
    }
    query.Close();
    names_ = std::move(names);
    types_ = std::move(types);
    rows_ = std::move(rows);
    active_ = true;
    // Must follow active_ = true, since First refuses a dataset that is not open.
    First();
}

// The command text, key fields, database, transaction and cached statements survive, so Open can
// run the same select again.
void TIBClientDataSet::Close() {
    active_ = false;
    names_.clear();
    types_.clear();
    rows_.clear();
    changes_.clear();
    appending_ = false;
    newRow_.clear();
    newSet_.clear();
    current_ = 0;
    eof_ = true;
}

void TIBClientDataSet::checkActive() const {
    if (!active_) throw EIBError("Dataset is not open");
}

// Guards the calls that move, delete, append or apply. While a row is being appended, Fields reads
// newRow_ and not rows_[current_], so moving then would have no visible effect.
void TIBClientDataSet::checkBrowsing() const {
    checkActive();
    if (appending_) throw EIBError("Dataset is appending a row: Post or Cancel first");
}

void TIBClientDataSet::First() {
    checkBrowsing();
    current_ = 0;
    eof_ = rows_.empty();
}

void TIBClientDataSet::Next() {
    checkBrowsing();
    if (eof_) return;
    // On the last row eof_ is set and current_ stays. With three rows current_ goes 0, 1, 2, and
    // the third Next sets eof_ while Fields still reads row 2.
    if (current_ + 1 < rows_.size())
        ++current_;
    else
        eof_ = true;
}

const std::string& TIBClientDataSet::FieldName(int index) const {
    checkActive();
    if (index < 0 || index >= FieldCount()) throw EIBError("Field index out of range: " + std::to_string(index));
    return names_[static_cast<std::size_t>(index)];
}

FieldType TIBClientDataSet::DataType(int index) const {
    // Called for its checks alone: it throws when the dataset is closed or the index is out of
    // range.
    FieldName(index);
    return types_[static_cast<std::size_t>(index)];
}

int TIBClientDataSet::FindField(std::string_view name) const {
    // When two columns share a name, the leftmost one is found. A closed dataset has no names and
    // gives -1.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (sameIgnoringCase(names_[i], name)) return static_cast<int>(i);
    return -1;
}

int TIBClientDataSet::fieldIndex(std::string_view name) const {
    int index = FindField(name);
    if (index < 0) throw EIBError(std::string(name) + ": Field not found");
    return index;
}

std::vector<int> TIBClientDataSet::fieldIndexes(std::string_view names) const {
    std::vector<int> indexes;
    for (const std::string& name : splitNames(names)) indexes.push_back(fieldIndex(name));
    return indexes;
}

const TIBClientDataSet::Value& TIBClientDataSet::Fields(int index) const {
    FieldName(index);
    const auto i = static_cast<std::size_t>(index);
    if (appending_) return newRow_[i];
    // current_ is 0 in an empty dataset as well, so it can't be used as an index before this test.
    if (rows_.empty()) throw EIBError("Dataset is empty");
    return rows_[current_][i];
}

const TIBClientDataSet::Value& TIBClientDataSet::FieldByName(std::string_view name) const {
    checkActive();
    return Fields(fieldIndex(name));
}

void TIBClientDataSet::SetField(int index, Value value) {
    FieldName(index);
    if (!appending_) throw EIBError("Dataset is not appending a row");
    const auto i = static_cast<std::size_t>(index);
    newRow_[i] = std::move(value);
    // Marked even when the value is null: the insert then sends an explicit NULL, whereas an
    // unmarked field is left out of it.
    newSet_[i] = true;
}

void TIBClientDataSet::SetFieldByName(std::string_view name, Value value) {
    checkActive();
    SetField(fieldIndex(name), std::move(value));
}

bool TIBClientDataSet::Locate(std::string_view keyFields, const std::vector<Value>& values) {
    checkBrowsing();
    // The names are resolved before the scan, so an unknown field throws with the current row
    // unmoved.
    const std::vector<int> fields = fieldIndexes(keyFields);
    if (fields.empty() || fields.size() != values.size())
        throw EIBError("Locate needs one value for each of the fields \"" + std::string(keyFields) + "\"");
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        bool match = true;
        for (std::size_t k = 0; k < fields.size() && match; ++k)
            match = sameValue(rows_[row][static_cast<std::size_t>(fields[k])], values[k]);
        if (match) {
            current_ = row;
            eof_ = false;
            return true;
        }
    }
    return false;
}

void TIBClientDataSet::Delete() {
    checkBrowsing();
    if (rows_.empty()) throw EIBError("Dataset is empty");
    if (splitNames(keyFields_).empty()) throw EIBError("Delete needs the key fields of the dataset");
    // The result is dropped; the call makes an unknown key field throw here, before the row is
    // taken out of rows_.
    fieldIndexes(keyFields_);
    changes_.push_back({false, current_, std::move(rows_[current_]), {}});
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
    // The row after the deleted one slides into its place and becomes current. Deleting the last
    // of three rows (current_ 2, size now 2) steps back to row 1.
    if (current_ >= rows_.size() && current_ > 0) --current_;
    eof_ = rows_.empty();
}

void TIBClientDataSet::Append() {
    checkBrowsing();
    appending_ = true;
    // One null for each column, so indexes checked against names_ also fit newRow_. current_ is
    // untouched, so Cancel returns to the row that was current.
    newRow_.assign(names_.size(), Value());
    newSet_.assign(names_.size(), false);
}

void TIBClientDataSet::Post() {
    checkActive();
    if (!appending_) throw EIBError("Dataset is not appending a row");
    // The row is copied here and moved into rows_ next, because the pending insert and the visible
    // row both need it. The size before the push is the index the new row will get.
    changes_.push_back({true, rows_.size(), newRow_, std::move(newSet_)});
    rows_.push_back(std::move(newRow_));
    // Ends the append and clears the moved-from newRow_ and newSet_.
    Cancel();
    current_ = rows_.size() - 1;
    eof_ = false;
}

void TIBClientDataSet::Cancel() {
    appending_ = false;
    newRow_.clear();
    newSet_.clear();
}

std::string TIBClientDataSet::tableName() const {
    // The name after the first FROM outside literals and quoted names.
    const std::string& text = commandText_;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Jumps past the closing quote, so a FROM inside a literal is not seen. A doubled quote,
        // as in 'it''s', reads as two literals side by side; an unclosed one runs to the end.
        if (c == '\'' || c == '"') {
            std::size_t end = text.find(c, i + 1);
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        if (!isNameChar(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNameChar(text[end])) ++end;
        // The whole word is measured first, so a longer word such as FROMAGE does not match.
        if (end - i == 4 && sameIgnoringCase(std::string_view(text).substr(i, 4), "FROM")) {
            std::size_t start = text.find_first_not_of(" \t\r\n", end);
            if (start == std::string::npos) break;
            if (text[start] == '"') {
                std::size_t close = text.find('"', start + 1);
                if (close == std::string::npos) break;
                // The quotes stay on, so the name goes into the change statements just as the
                // select wrote it.
                return text.substr(start, close + 1 - start);
            }
            std::size_t stop = start;
            while (stop < text.size() && isNameChar(text[stop])) ++stop;
            // No name follows, as in "FROM (SELECT ...": the search ends and the error below is
            // thrown.
            if (stop == start) break;
            return text.substr(start, stop - start);
        }
        i = end;
    }
    throw EIBError("No table to update in \"" + commandText_ + "\"");
}

std::string TIBClientDataSet::column(const std::string& name) const {
    // Dialect 3 takes the name exactly as the server described it.
    if (database_->SQLDialect() < 3) return name;
    std::string quoted = "\"";
    // A quote inside the name is doubled: a"b becomes "a""b".
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

void TIBClientDataSet::execute(const std::string& text, const std::vector<Value>& values) {
    // A new text gets an empty slot here, filled below. Rows with the same set of fields give the
    // same text and so share one statement.
    std::unique_ptr<TIBSQL>& statement = statements_[text];
    if (!statement) {
        statement = std::make_unique<TIBSQL>();
        statement->SetDatabase(database_);
        statement->SetTransaction(transaction_);
        statement->SetSQLText(text);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The names P0, P1 and so on must match the markers that send numbers by position in
        // values.
        TParam& param = statement->ParamByName("P" + std::to_string(i));
        if (values[i])
            param.SetAsString(*values[i]);
        else
            param.SetIsNull(true);
    }
    statement->ExecQuery();
}

void TIBClientDataSet::send(const Change& change, const std::string& table) {
    std::vector<Value> values;
    std::string sql;
    if (change.insert) {
        std::string columns, markers;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // With columns ID, NAME and NOTE of table T, of which ID and NOTE were set, the text
            // becomes INSERT INTO T (ID, NOTE) VALUES (:P0, :P1).
            if (!change.set[i]) continue;
            if (!values.empty()) {
                columns += ", ";
                markers += ", ";
            }
            columns += column(names_[i]);
            markers += ":P" + std::to_string(values.size());
            values.push_back(change.row[i]);
        }
        sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + markers + ")";
        // No field was set, and an empty column list is not valid SQL.
        if (values.empty()) sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
        sql = "DELETE FROM " + table + " WHERE ";
        bool first = true;
        for (int index : fieldIndexes(keyFields_)) {
            const Value& value = change.row[static_cast<std::size_t>(index)];
            // A flag is needed because a null key adds no value: keys A (null) and B give "A IS
            // NULL AND B = :P0".
            if (!first) sql += " AND ";
            first = false;
            sql += column(names_[static_cast<std::size_t>(index)]);
            if (value) {
                sql += " = :P" + std::to_string(values.size());
                values.push_back(value);
            } else {
                // In SQL "= NULL" is never true, so a null key needs its own test to find the row.
                sql += " IS NULL";
            }
        }
    }
    execute(sql, values);
}

void TIBClientDataSet::undo() {
    // Backwards, because a position holds only for rows_ as it was at that change. Deleting X and
    // then Y from X, Y, Z records position 0 twice; restoring Y first and X second gives X, Y, Z
    // again, while the other order gives Y, X, Z. The saved rows are moved out, so the caller must
    // clear changes_ afterwards.
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        auto at = rows_.begin() + static_cast<std::ptrdiff_t>(change->position);
        if (change->insert)
            rows_.erase(at);
        else
            rows_.insert(at, std::move(change->row));
    }
    current_ = 0;
    eof_ = rows_.empty();
}

std::optional<EIBError> TIBClientDataSet::ApplyUpdates() {
    checkBrowsing();
    if (changes_.empty()) return std::nullopt;
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    if (transaction_ == nullptr) throw EIBError("Transaction is not assigned");
    database_->CheckActive();
    // Found before the transaction is started, so a select without a usable table name throws with
    // nothing sent and the changes still pending.
    const std::string table = tableName();
    if (!transaction_->InTransaction()) transaction_->StartTransaction();
    // One statement stands or falls on its own; more need a savepoint to
    // take back the ones before a rejected one.
    const bool unit = changes_.size() > 1;
    if (unit) execute(std::string("SAVEPOINT ") + kSavepoint, {});
    std::optional<EIBError> rejected;
    for (const Change& change : changes_) {
        try {
            send(change, table);
        } catch (const EIBError& e) {
            // Later changes are not sent, as they may build on the rejected one.
            rejected = e;
            break;
        }
    }
    if (rejected) {
        // The server's side is taken back first: if this throws, rows_ and changes_ are still as
        // they were. Work done earlier in the transaction is kept, and nothing is committed here.
        if (unit) execute(std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, {});
        undo();
    } else if (unit) {
        execute(std::string("RELEASE SAVEPOINT ") + kSavepoint, {});
    }
    changes_.clear();
    return rejected;
}

}  // namespace ibx
