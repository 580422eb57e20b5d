#pragma once
// A transaction on its default database.  Ending it (commit or rollback,
// not the retaining forms) first closes the datasets and cursors that run
// in it, since the server ends their cursors with it.

#include "core/ibx/detail/clients.h"
#include "core/ibx/detail/TransactionHandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace ibx {

class TIBDatabase;

class TIBTransaction {
public:
    TIBTransaction() = default;
    // Commits when still active (rolls back if the commit fails; errors are
    // swallowed) and leaves the transaction lists it is in.
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    // Also adds the transaction to that database's list; nullptr takes it
    // out of the old one.  Refused while active.
    void SetDefaultDatabase(TIBDatabase* database);
    TIBDatabase* DefaultDatabase() const noexcept { return database_; }

    // Lines such as "read_committed", "rec_version", "nowait", "wait",
    // "concurrency", "consistency", "read", "write", "lock_timeout=N"
    // (optional "isc_tpb_" prefix).  None: the server's default
    // (concurrency, wait, write).
    std::vector<std::string>& Params() noexcept { return params_; }
    const std::vector<std::string>& Params() const noexcept { return params_; }
    void SetParamsText(std::string_view text);

    // Needs a connected default database; refused when already active.
    void StartTransaction();
    // The same with the parameters of `setTransaction`, a SET TRANSACTION
    // statement as the server reads it (in the database's SQL dialect);
    // Params() stay for the next start.
    void StartTransaction(const std::string& setTransaction);
    void Commit();
    void CommitRetaining();  // the work becomes permanent, the transaction stays active
    void Rollback();
    void RollbackRetaining();
    bool InTransaction() const noexcept { return static_cast<bool>(handle_); }
    bool Active() const noexcept { return InTransaction(); }

private:
    friend class TIBDatabase;
    friend class TIBSQL;
    friend class TIBCustomDataSet;

    detail::TransactionHandle& transaction();  // throws "Transaction is not active"
    void checkActive() const;
    void end(bool commit);
    // A database closing ends the transaction; a failed commit is rolled
    // back so the database can detach, and the commit's error is thrown.
    void endForDisconnect(bool commit);
    void listedIn(TIBDatabase* database);
    void unlistedFrom(TIBDatabase* database) noexcept;
    void databaseDestroyed(TIBDatabase* database) noexcept;

    TIBDatabase* database_ = nullptr;
    std::vector<TIBDatabase*> lists_;  // databases whose list holds this transaction
    std::vector<std::string> params_;
    detail::TransactionHandle handle_;
    detail::ClientList<detail::TransactionClient> datasets_;
    detail::ClientList<detail::TransactionClient> statements_;
};

}  // namespace ibx
