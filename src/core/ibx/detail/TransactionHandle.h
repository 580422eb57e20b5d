#pragma once
// One transaction on one attachment.  Destroyed while still running it is
// rolled back: that only happens on an error path, the owner commits itself.

#include <ibase.h>

#include <string>

namespace ibx::detail {

class TransactionHandle final {
public:
    TransactionHandle() = default;
    ~TransactionHandle();  // rolls back; errors are swallowed
    TransactionHandle(TransactionHandle&& other) noexcept;
    TransactionHandle& operator=(TransactionHandle&& other) noexcept;
    TransactionHandle(const TransactionHandle&) = delete;
    TransactionHandle& operator=(const TransactionHandle&) = delete;

    // `tpb` is a complete transaction parameter block (empty: server default).
    void start(isc_db_handle* attachment, const std::string& tpb);
    // Starts the transaction that a SET TRANSACTION statement describes.
    void startByStatement(isc_db_handle* attachment, const std::string& statement, int dialect);
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();

    // The server clears the handle when a statement ends the transaction.
    isc_tr_handle* ptr() noexcept { return &handle_; }
    explicit operator bool() const noexcept { return handle_ != 0; }

private:
    void reset() noexcept;
    isc_tr_handle handle_ = 0;
};

}  // namespace ibx::detail
