#pragma once
// A prepared statement with its parameters, its cursor and its current
// row.  TIBSQL is the component around it; the handles of the attachment and
// transaction are passed in on each call, as the owner knows them.

#include "core/ibx/detail/Record.h"
#include "core/ibx/detail/Sqlda.h"
#include "core/ibx/detail/StatementHandle.h"
#include "core/ibx/SqlValue.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>


namespace ibx::detail {

class Statement final {
public:
    void prepare(isc_db_handle* attachment, isc_tr_handle* transaction, const std::string& sql, int dialect);
    bool prepared() const noexcept { return prepared_; }
    // Drops the handle and forgets the description.
    void free() noexcept;
    // Releases the prepared statement on the server, so that it no longer
    // holds the tables and indexes it uses "in use", but keeps the handle
    // allocated for the next prepare: through the server, dropping and
    // allocating again costs a round trip each time.
    void unprepare() noexcept;

    int type() const noexcept { return type_; }  // isc_info_sql_stmt_type
    int inputCount() const noexcept { return static_cast<int>(inputs_.size()); }
    // The parameters as the server described them at the prepare.
    const std::vector<SqlType>& inputs() const noexcept { return inputs_; }
    std::string plan();

    // Runs the statement with one value per input position (missing: null).
    // A statement that returns rows has them ready for fetch() afterwards.
    void execute(isc_db_handle* attachment, isc_tr_handle* transaction, int dialect, const std::vector<SqlValue>& values);
    bool returnsRows() const noexcept { return cursorOpen_ || singletonPending_; }
    // Moves to the next row (blobs read in full); false at the end.
    bool fetch(isc_db_handle* attachment, isc_tr_handle* transaction, int dialect);
    void closeCursor() noexcept;
    // Rows counted by the server for the last execution, by statement type.
    // The plan comes with the same request and is kept for plan().
    long long rowsAffected();

    const RecordLayout& layout() const noexcept { return layout_; }
    char* record() noexcept { return reinterpret_cast<char*>(record_.data()); }
    const char* record() const noexcept { return reinterpret_cast<const char*>(record_.data()); }

private:
    void readBlobs(isc_db_handle* attachment, isc_tr_handle* transaction);
    // Forgets the description and cursor state on the client side only.
    void forget() noexcept;

    StatementHandle handle_;
    Sqlda out_{16};
    Sqlda in_{16};
    std::vector<SqlType> inputs_;
    RecordLayout layout_;
    std::vector<std::uint64_t> record_;  // the current row, 8-aligned
    std::deque<std::string> rowBlobs_;   // blob contents of the current row
    int type_ = 0;
    bool prepared_ = false;
    std::optional<std::string> plan_;  // read with the row counts, until the next prepare
    bool cursorOpen_ = false;
    bool singletonPending_ = false;
    bool executed_ = false;
};

}  // namespace ibx::detail
