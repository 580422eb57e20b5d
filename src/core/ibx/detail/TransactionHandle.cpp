#include "core/ibx/detail/TransactionHandle.h"

#include "core/ibx/detail/Status.h"
#include "core/ibx/detail/nulbyte.h"

#include <utility>

namespace ibx::detail {

namespace {

// Transaction existence block of isc_start_multiple, as the client library
// lays it out.
struct Teb {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

}  // namespace

TransactionHandle::~TransactionHandle() { reset(); }

TransactionHandle::TransactionHandle(TransactionHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

TransactionHandle& TransactionHandle::operator=(TransactionHandle&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void TransactionHandle::reset() noexcept {
    if (handle_ == 0) return;
    Status status;
    isc_rollback_transaction(status.get(), &handle_);
    handle_ = 0;
}

void TransactionHandle::start(isc_db_handle* attachment, const std::string& tpb) {
    reset();
    Teb teb{attachment, static_cast<int>(tpb.size()), tpb.empty() ? nullptr : tpb.data()};
    Status status;
    isc_start_multiple(status.get(), &handle_, 1, &teb);
    if (status.failed()) {
        handle_ = 0;
        status.check();
    }
}

void TransactionHandle::startByStatement(isc_db_handle* attachment, const std::string& statement, int dialect) {
    refuseNulByte(statement, "The SET TRANSACTION statement");
    reset();
    Status status;
    // Length 0: the text is passed NUL-terminated (it holds no NUL byte).
    isc_dsql_execute_immediate(status.get(), attachment, &handle_, 0, statement.c_str(),
                               static_cast<unsigned short>(dialect), nullptr);
    if (status.failed()) {
        handle_ = 0;
        status.check();
    }
}

void TransactionHandle::commit() {
    Status status;
    isc_commit_transaction(status.get(), &handle_);
    status.check();
    handle_ = 0;
}

void TransactionHandle::commitRetaining() {
    Status status;
    isc_commit_retaining(status.get(), &handle_);
    status.check();
}

void TransactionHandle::rollback() {
    Status status;
    isc_rollback_transaction(status.get(), &handle_);
    status.check();
    handle_ = 0;
}

void TransactionHandle::rollbackRetaining() {
    Status status;
    isc_rollback_retaining(status.get(), &handle_);
    status.check();
}

}  // namespace ibx::detail
