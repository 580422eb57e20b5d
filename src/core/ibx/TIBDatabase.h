#pragma once
// A connection to one database.  Statements, datasets and transactions
// refer to it by pointer; it tells them when it closes or goes away, so a
// connection may be destroyed before or after them.

#include "core/ibx/detail/AttachmentHandle.h"
#include "core/ibx/detail/clients.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ibx {

class TIBTransaction;

class TIBDatabase {
public:
    TIBDatabase() = default;
    ~TIBDatabase();  // closes as Close() does; errors are swallowed
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    // A file path, opened embedded, or "host:path" through a server.
    const std::string& DatabaseName() const noexcept { return name_; }
    void SetDatabaseName(std::string name);  // refused while connected

    // "name=value" lines; see Open().  For CreateDatabase() they are the
    // clauses of the CREATE DATABASE statement instead.
    std::vector<std::string>& Params() noexcept { return params_; }
    const std::vector<std::string>& Params() const noexcept { return params_; }
    void SetParamsText(std::string_view text);  // lines split at CR LF or LF
    std::string ParamsText() const;             // each line followed by CR LF

    // Client SQL dialect, used to prepare statements.  Refuses a value below
    // 1 and, while connected, one above the database's own dialect.  Open()
    // lowers it to the database's dialect when that is lower.
    int SQLDialect() const noexcept { return dialect_; }
    void SetSQLDialect(int dialect);
    int DBSQLDialect() const;  // the attached database's dialect; needs a connection

    // Attaches with the parameter lines "user_name", "password", "lc_ctype",
    // "sql_role_name", "num_buffers" and "sql_dialect" (any case, optional
    // "isc_dpb_" prefix).  Without "lc_ctype" the connection character set
    // is NONE: texts pass as raw bytes both ways.  Then AfterConnect.
    void Open();
    // Closes the open datasets on this connection (their AfterClose runs),
    // frees the statement handles, commits every active transaction of the
    // transaction list that runs here (a failed commit is rolled back),
    // detaches, then AfterDisconnect.  Every step runs even
    // when one fails; the first error is thrown at the end.
    void Close();
    bool Connected() const noexcept { return static_cast<bool>(attachment_); }
    void CheckInactive() const;  // throws when connected
    void CheckActive() const;    // throws when not connected

    // Executes "CREATE DATABASE '<name>' " + ParamsText() in SQLDialect()
    // without an attachment and stays attached to the new database.
    void CreateDatabase();
    // Drops the attached database: its datasets close, its transactions roll
    // back, and the connection ends (AfterDisconnect runs).
    void DropDatabase();

    // The transaction list.  Indexes are stable: removing a transaction
    // empties its slot (Transactions() then gives nullptr), and adding
    // fills the first empty slot.  Adding a transaction that has no default
    // database makes this its default database.
    int AddTransaction(TIBTransaction* transaction);
    TIBTransaction* Transactions(int index) const;
    int FindTransaction(const TIBTransaction* transaction) const;
    void RemoveTransaction(int index);
    int TransactionCount() const noexcept { return static_cast<int>(transactions_.size()); }

    // Given to statements and datasets that are set to this database without a
    // transaction.  Setting it adds it to the transaction list.
    void SetDefaultTransaction(TIBTransaction* transaction);
    TIBTransaction* DefaultTransaction() const noexcept { return defaultTransaction_; }

    std::function<void()> AfterConnect;
    std::function<void()> AfterDisconnect;

private:
    friend class TIBTransaction;
    friend class TIBSQL;
    friend class TIBCustomDataSet;
    friend class TIBDatabaseInfo;

    isc_db_handle* handle();                 // the attachment; throws when not connected
    detail::AttachmentHandle& attachment();  // the same
    void connected();                        // after an attach: reads the dialect, runs AfterConnect
    void endWork(bool commit, std::exception_ptr& firstError);
    void forgetTransaction(TIBTransaction* transaction) noexcept;

    std::string name_;
    std::vector<std::string> params_;
    int dialect_ = 3;
    int dbDialect_ = 0;
    detail::AttachmentHandle attachment_;
    std::vector<TIBTransaction*> transactions_;
    TIBTransaction* defaultTransaction_ = nullptr;
    detail::ClientList<detail::DatabaseClient> datasets_;    // closed first
    detail::ClientList<detail::DatabaseClient> statements_;  // then their handles freed
};

}  // namespace ibx
