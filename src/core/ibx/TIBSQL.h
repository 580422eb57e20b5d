#pragma once
// A statement component: SQL text with named parameters, prepared and run
// in a transaction, with a forward-only cursor for statements that return
// rows.  The statement handle lives until FreeHandle(), a change of text,
// database or ParamCheck, or the database's Close().

#include "core/ibx/detail/clients.h"
#include "core/ibx/detail/Record.h"
#include "core/ibx/detail/Statement.h"
#include "core/ibx/TField.h"
#include "core/ibx/TParam.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ibx {

class TIBDatabase;
class TIBTransaction;

class TIBSQL final : private detail::DatabaseClient, private detail::TransactionClient, private detail::RecordSource {
public:
    TIBSQL() = default;
    ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    // Setting a database without a transaction takes the database's default
    // transaction; a transaction with a default database gives it to a
    // statement that has none.
    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const noexcept { return database_; }
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const noexcept { return transaction_; }

    // The text, as lines joined by CR LF.  Edits through SQL() take effect at
    // the next Prepare or ExecQuery, which then free the old handle.
    std::vector<std::string>& SQL() noexcept { return lines_; }
    const std::vector<std::string>& SQL() const noexcept { return lines_; }
    void SetSQLText(std::string_view text);
    std::string SQLText() const;

    // On (the default): ":name" outside literals, quoted names and comments
    // becomes a parameter.  Off: the text is sent exactly as it is.
    void SetParamCheck(bool check) noexcept { paramCheck_ = check; }
    bool ParamCheck() const noexcept { return paramCheck_; }
    // Parameters by name (without regard to case); unknown names throw.
    TParam& ParamByName(std::string_view name);
    int ParamCount();

    // Needs a connected database and an active transaction.
    void Prepare();
    // The "?" markers of the prepared statement as the server describes
    // them (for an INSERT, the types of its columns); prepares if needed.
    const std::vector<SqlType>& ParamTypes();
    bool Prepared() const noexcept;
    void FreeHandle();
    // Statement type code reported by the server (isc_info_sql_stmt_select
    // = 1 ... isc_info_sql_stmt_set_generator = 13); prepares if needed.
    int SQLType();
    // The access plan without its leading line break; empty when none.
    std::string Plan();

    // Prepares when needed and runs the statement.  One that returns rows
    // opens its cursor and reads the first row (Eof() when there is none).
    void ExecQuery();
    // Runs a statement prepared with ParamCheck off whose "?" markers take
    // `values` in order (nullopt: null).  Values travel as text and the
    // server converts them, as a quoted literal in the text would be.
    void ExecWithValues(const std::vector<SqlValue>& values);
    bool Open() const noexcept { return open_; }
    bool Eof() const noexcept { return eof_; }
    void Next();
    void Close();  // closes the cursor; the statement stays prepared

    TField FieldByName(std::string_view name) const;
    TField Fields(int index) const { return TField(*this, index); }
    int FieldCount() const noexcept { return static_cast<int>(statement_.layout().columns().size()); }
    std::vector<std::string> FieldNames() const;

    // After execution: rows inserted, updated or deleted by the statement,
    // or rows fetched so far by a select; -1 for other statements.
    long long RowsAffected();

private:
    friend class TIBCustomDataSet;

    void syncText();
    TIBDatabase& activeDatabase() const;
    TIBTransaction& activeTransaction() const;

    void databaseClosing() override;
    void databaseDestroyed() noexcept override;
    void transactionEnding() override;
    void transactionDestroyed() noexcept override;
    const detail::RecordLayout& layout() const override { return statement_.layout(); }
    const char* currentRecord() const override;

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    std::vector<std::string> lines_;
    bool paramCheck_ = true;

    // What the parameters and the statement were made from.
    bool parsed_ = false;
    std::vector<std::string> parsedLines_;
    bool parsedParamCheck_ = true;
    std::string serverText_;
    std::vector<TParam> params_;
    std::vector<std::size_t> positions_;  // index into params_ of each "?"

    detail::Statement statement_;
    bool open_ = false;
    bool eof_ = true;
    bool hasRow_ = false;
};

}  // namespace ibx
