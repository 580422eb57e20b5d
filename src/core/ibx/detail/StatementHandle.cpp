/*
 * Wraps the DSQL calls of the client library around one owned statement handle, where 0 means
 * none. The order is allocate, prepare, execute, then fetch until it returns false; unprepare goes
 * back to the allocated state and drop to none. The working calls throw what the status reports,
 * while the cleanup calls ignore it and do nothing without a handle.
 */
#include "core/ibx/detail/StatementHandle.h"

#include "core/ibx/detail/infobuffer.h"
#include "core/ibx/detail/nulbyte.h"
#include "core/ibx/detail/Status.h"

#include <algorithm>
#include <utility>

namespace ibx::detail {

StatementHandle::~StatementHandle() { drop(); }

// The source is left at 0, so its destructor drops nothing.
StatementHandle::StatementHandle(StatementHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

StatementHandle& StatementHandle::operator=(StatementHandle&& other) noexcept {
    // Without this test a self-assignment would drop the statement it is meant to keep.
    if (this != &other) {
        drop();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void StatementHandle::drop() noexcept {
    if (handle_ == 0) return;
    Status status;
    isc_dsql_free_statement(status.get(), &handle_, DSQL_drop);
    handle_ = 0;
}

void StatementHandle::unprepare() noexcept {
    if (handle_ == 0) return;
    Status status;
    isc_dsql_free_statement(status.get(), &handle_, DSQL_unprepare);
}

void StatementHandle::allocate(isc_db_handle* attachment) {
    drop();
    Status status;
    isc_dsql_allocate_statement(status.get(), attachment, &handle_);
    if (status.failed()) {
        handle_ = 0;
        status.check();
    }
}

void StatementHandle::prepare(isc_tr_handle* transaction, const std::string& sql, int dialect, XSQLDA* out) {
    // A text passed with length 0 is read up to its first NUL, so one inside it would cut the
    // statement short.
    refuseNulByte(sql, "The statement text");
    // Texts longer than the 16-bit length field are passed NUL-terminated.
    auto length = sql.size() < 65536 ? static_cast<unsigned short>(sql.size()) : 0;
    Status status;
    isc_dsql_prepare(status.get(), transaction, &handle_, length, sql.c_str(), static_cast<unsigned short>(dialect),
                     out);
    status.check();
}

void StatementHandle::describe(XSQLDA* out) {
    Status status;
    isc_dsql_describe(status.get(), &handle_, SQLDA_VERSION1, out);
    status.check();
}

void StatementHandle::describeBind(XSQLDA* in) {
    Status status;
    isc_dsql_describe_bind(status.get(), &handle_, SQLDA_VERSION1, in);
    status.check();
}

void StatementHandle::execute(isc_tr_handle* transaction, int dialect, XSQLDA* in) {
    Status status;
    isc_dsql_execute(status.get(), transaction, &handle_, static_cast<unsigned short>(dialect), in);
    status.check();
}

void StatementHandle::executeSingleton(isc_tr_handle* transaction, int dialect, XSQLDA* in, XSQLDA* out) {
    Status status;
    isc_dsql_execute2(status.get(), transaction, &handle_, static_cast<unsigned short>(dialect), in, out);
    status.check();
}

bool StatementHandle::fetch(int dialect, XSQLDA* out) {
    Status status;
    ISC_STATUS result = isc_dsql_fetch(status.get(), &handle_, static_cast<unsigned short>(dialect), out);
    // 100 marks the end of the cursor, not an error, so it is tested before the status.
    if (result == 100) return false;
    status.check();
    return true;
}

void StatementHandle::closeCursor() noexcept {
    if (handle_ == 0) return;
    Status status;
    isc_dsql_free_statement(status.get(), &handle_, DSQL_close);
}

std::string StatementHandle::info(const std::string& items) {
    std::string buffer(1024, '\0');
    for (;;) {
        Status status;
        isc_dsql_sql_info(status.get(), &handle_, static_cast<short>(items.size()), items.data(),
                          static_cast<short>(buffer.size()), buffer.data());
        status.check();
        // The buffer length is a signed 16-bit value: 32767 is as far as it goes.
        if (!infoTruncated(buffer) || buffer.size() >= 32767) return buffer;
        // The sizes run 1024, 4096, 16384, 32767; an answer still cut at the last one is returned
        // as it is, so a caller may find an item missing.
        buffer.assign(std::min<std::size_t>(buffer.size() * 4, 32767), '\0');
    }
}

}  // namespace ibx::detail
