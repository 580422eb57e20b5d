/*
 * Owns a running transaction in two forms at once, the interface pointer and the older numeric
 * handle that the blob calls take. Both starting methods roll back what was still running and then
 * pass the new transaction to adopt(), which obtains the handle. Commit and rollback clear both
 * forms after success, while the retaining variants leave them in place.
 */
#include "core/ibx/detail/TransactionHandle.h"

#include "core/ibx/detail/AttachmentHandle.h"
#include "core/ibx/detail/Status.h"
#include "core/ibx/detail/nulbyte.h"

#include <utility>

namespace ibx::detail {

namespace {

// The library's own error for a call without a running transaction.
[[noreturn]] void notActive() {
    // Committing a zero handle makes the client library fill in its own error, which check() then
    // throws. The last line serves only if the library reported none.
    Status status;
    isc_tr_handle nothing = 0;
    isc_commit_transaction(status.get(), &nothing);
    status.check();
    throw EIBError("Transaction is not active");
}

}  // namespace

TransactionHandle::~TransactionHandle() { reset(); }

TransactionHandle::TransactionHandle(TransactionHandle&& other) noexcept
    : api_(std::move(other.api_)), handle_(std::exchange(other.handle_, 0)) {}

TransactionHandle& TransactionHandle::operator=(TransactionHandle&& other) noexcept {
    if (this != &other) {
        // The transaction held so far is rolled back before its pointer is overwritten.
        reset();
        api_ = std::move(other.api_);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void TransactionHandle::reset() noexcept {
    handle_ = 0;
    if (!api_) return;
    ApiStatus status;
    api_->rollback(status());
    if (status.failed())
        api_.reset();
    else
        api_.forget();
}

void TransactionHandle::ended() noexcept {
    api_.forget();
    handle_ = 0;
}

void TransactionHandle::adopt(Firebird::ITransaction* transaction) {
    api_.reset(transaction);
    handle_ = 0;
    Status status;
    fb_get_transaction_handle(status.get(), &handle_, transaction);
    if (status.failed()) {
        // Without a handle the new transaction is rolled back instead of being kept half usable.
        // The error survives because reset() works with a status of its own.
        reset();
        status.check();
    }
}

void TransactionHandle::start(AttachmentHandle& attachment, const std::string& tpb) {
    // Comes before the attachment check, so the old transaction is gone even when the start is
    // refused.
    reset();
    if (!attachment) throw EIBError("Database is not open");
    ApiStatus status;
    Firebird::ITransaction* transaction = attachment.api()->startTransaction(
        status(), static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.data()));
    status.check();
    adopt(transaction);
}

void TransactionHandle::startByStatement(AttachmentHandle& attachment, const std::string& statement, int dialect) {
    refuseNulByte(statement, "The SET TRANSACTION statement");
    reset();
    if (!attachment) throw EIBError("Database is not open");
    ApiStatus status;
    // Length 0: the text is passed NUL-terminated (it holds no NUL byte).
    Firebird::ITransaction* transaction = attachment.api()->execute(
        status(), nullptr, 0, statement.c_str(), static_cast<unsigned>(dialect), nullptr, nullptr, nullptr, nullptr);
    status.check();
    if (transaction == nullptr) throw EIBError("The statement started no transaction");
    adopt(transaction);
}

void TransactionHandle::endedByStatement(Firebird::ITransaction* next) {
    ended();
    if (next) adopt(next);
}

void TransactionHandle::commit() {
    if (!api_) notActive();
    ApiStatus status;
    api_->commit(status());
    // Throws before ended(), so after a failed commit the transaction is still held and can be
    // rolled back.
    status.check();
    ended();
}

void TransactionHandle::commitRetaining() {
    if (!api_) notActive();
    ApiStatus status;
    api_->commitRetaining(status());
    status.check();
}

void TransactionHandle::rollback() {
    if (!api_) notActive();
    ApiStatus status;
    api_->rollback(status());
    status.check();
    ended();
}

void TransactionHandle::rollbackRetaining() {
    if (!api_) notActive();
    ApiStatus status;
    api_->rollbackRetaining(status());
    status.check();
}

}  // namespace ibx::detail
