#pragma once
// One transaction on one attachment.  Destroyed while still running it is
// rolled back: that only happens on an error path, the owner commits itself.

#include "core/ibx/detail/Api.h"

#include <ibase.h>

#include <string>

namespace ibx::detail {

class AttachmentHandle;

class TransactionHandle final {
public:
    TransactionHandle() = default;
    ~TransactionHandle();  // rolls back; errors are swallowed
    TransactionHandle(TransactionHandle&& other) noexcept;
    TransactionHandle& operator=(TransactionHandle&& other) noexcept;
    TransactionHandle(const TransactionHandle&) = delete;
    TransactionHandle& operator=(const TransactionHandle&) = delete;

    // `tpb` is a complete transaction parameter block (empty: server default).
    void start(AttachmentHandle& attachment, const std::string& tpb);
    // Starts the transaction that a SET TRANSACTION statement describes.
    void startByStatement(AttachmentHandle& attachment, const std::string& statement, int dialect);
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // A statement ended the transaction (COMMIT, ROLLBACK as SQL), or
    // replaced it with `next` (SET TRANSACTION): the library released the
    // old one.
    void endedByStatement(Firebird::ITransaction* next);

    // The handle for the calls that take one (blobs).
    isc_tr_handle* ptr() noexcept { return &handle_; }
    Firebird::ITransaction* api() const noexcept { return api_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(api_); }

private:
    // Takes the transaction just started and the handle for it.
    void adopt(Firebird::ITransaction* transaction);
    void reset() noexcept;
    void ended() noexcept;
    ApiRef<Firebird::ITransaction> api_;
    isc_tr_handle handle_ = 0;
};

}  // namespace ibx::detail
