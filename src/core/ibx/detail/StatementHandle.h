#pragma once
// One DSQL statement on an attachment, with its cursor.  It must be dropped
// before the attachment goes; TIBDatabase frees its statements first.

#include <ibase.h>

#include <string>

namespace ibx::detail {

class StatementHandle final {
public:
    StatementHandle() = default;
    ~StatementHandle();  // drops the statement; errors are swallowed
    StatementHandle(StatementHandle&& other) noexcept;
    StatementHandle& operator=(StatementHandle&& other) noexcept;
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;

    void allocate(isc_db_handle* attachment);
    // Prepares `sql` and describes its output into `out` (which may be too
    // small: the caller compares sqld with sqln and describes again).
    void prepare(isc_tr_handle* transaction, const std::string& sql, int dialect, XSQLDA* out);
    void describe(XSQLDA* out);
    void describeBind(XSQLDA* in);
    // Runs the statement; a SELECT opens its cursor.
    void execute(isc_tr_handle* transaction, int dialect, XSQLDA* in);
    // Runs a statement that returns one row at once (EXECUTE PROCEDURE).
    void executeSingleton(isc_tr_handle* transaction, int dialect, XSQLDA* in, XSQLDA* out);
    // Next row of the cursor into `out`; false at the end.
    bool fetch(int dialect, XSQLDA* out);
    // Closes an open cursor; the statement stays prepared.  Errors (the
    // cursor may already be gone with its transaction) are swallowed.
    void closeCursor() noexcept;
    // isc_dsql_sql_info: the answer to `items`, growing the buffer until it fits.
    std::string info(const std::string& items);
    // Releases the prepared statement on the server (its locks on tables and
    // indexes go with it) but keeps the handle for the next prepare.
    // Through the server the request is deferred to the next packet, so it
    // costs no round trip of its own.  Errors are swallowed.
    void unprepare() noexcept;
    void drop() noexcept;

    explicit operator bool() const noexcept { return handle_ != 0; }

private:
    isc_stmt_handle handle_ = 0;
};

}  // namespace ibx::detail
