#include "core/ibx/TIBSQL.h"

#include "core/ibx/detail/paramblock.h"
#include "core/ibx/detail/sqlparams.h"
#include "core/ibx/EIBError.h"
#include "core/ibx/TIBDatabase.h"
#include "core/ibx/TIBTransaction.h"
#include "core/platform/cp932bytes.h"

#include <algorithm>
#include <optional>

namespace ibx {

TIBSQL::~TIBSQL() {
    statement_.free();
    if (database_) database_->statements_.remove(this);
    if (transaction_) transaction_->statements_.remove(this);
}

void TIBSQL::SetDatabase(TIBDatabase* database) {
    if (database == database_) return;
    Close();
    statement_.free();
    if (database_) database_->statements_.remove(this);
    database_ = database;
    if (database_) database_->statements_.add(this);
    // The two setters can call each other, but only one level deep: database_ is already set here,
    // so SetTransaction finds it and does not call back.
    if (database_ && !transaction_ && database_->DefaultTransaction()) SetTransaction(database_->DefaultTransaction());
}

void TIBSQL::SetTransaction(TIBTransaction* transaction) {
    if (transaction == transaction_) return;
    // Only the cursor depends on the transaction. The prepared statement is kept and can run in
    // the new one.
    Close();
    if (transaction_) transaction_->statements_.remove(this);
    transaction_ = transaction;
    if (transaction_) transaction_->statements_.add(this);
    if (transaction_ && !database_ && transaction_->DefaultDatabase()) SetDatabase(transaction_->DefaultDatabase());
}

void TIBSQL::SetSQLText(std::string_view text) { lines_ = detail::splitLines(text); }

std::string TIBSQL::SQLText() const { return detail::joinLines(lines_, "\r\n", false); }

void TIBSQL::syncText() {
    if (parsed_ && lines_ == parsedLines_ && paramCheck_ == parsedParamCheck_) return;
    FreeHandle();
    parsed_ = true;
    parsedLines_ = lines_;
    parsedParamCheck_ = paramCheck_;
    params_.clear();
    positions_.clear();
    serverText_ = SQLText();
    if (!paramCheck_) return;
    detail::ParsedSql parsed = detail::replaceNamedParams(serverText_);
    serverText_ = std::move(parsed.text);
    for (const std::string& name : parsed.positions) {
        auto found = std::find_if(params_.begin(), params_.end(),
                                  [&](const TParam& p) { return platform::sameIgnoringCase(p.Name(), name); });
        if (found == params_.end()) found = params_.insert(params_.end(), TParam(name));
        positions_.push_back(static_cast<std::size_t>(found - params_.begin()));
    }
}

TParam& TIBSQL::ParamByName(std::string_view name) {
    syncText();
    auto found = std::find_if(params_.begin(), params_.end(),
                              [&](const TParam& p) { return platform::sameIgnoringCase(p.Name(), name); });
    if (found == params_.end()) throw EIBError(std::string(name) + ": Parameter not found");
    return *found;
}

int TIBSQL::ParamCount() {
    syncText();
    return static_cast<int>(params_.size());
}

TIBDatabase& TIBSQL::activeDatabase() const {
    if (database_ == nullptr) throw EIBError("Database is not assigned");
    database_->CheckActive();
    return *database_;
}

TIBTransaction& TIBSQL::activeTransaction() const {
    if (transaction_ == nullptr) throw EIBError("Transaction is not assigned");
    transaction_->checkActive();
    return *transaction_;
}

bool TIBSQL::Prepared() const noexcept {
    // An edit through SQL() makes this false at once, although the old handle lives on until the
    // next syncText.
    return statement_.prepared() && parsed_ && lines_ == parsedLines_ && paramCheck_ == parsedParamCheck_;
}

void TIBSQL::Prepare() {
    syncText();
    if (statement_.prepared()) return;
    TIBDatabase& database = activeDatabase();
    TIBTransaction& transaction = activeTransaction();
    if (serverText_.find_first_not_of(" \t\r\n") == std::string::npos) throw EIBError("Empty SQL statement");
    statement_.prepare(database.attachment(), transaction.transaction(), serverText_, database.SQLDialect());
}

const std::vector<SqlType>& TIBSQL::ParamTypes() {
    Prepare();
    return statement_.inputs();
}

void TIBSQL::FreeHandle() {
    Close();
    statement_.free();
}

int TIBSQL::SQLType() {
    Prepare();
    return statement_.type();
}

std::string TIBSQL::Plan() {
    Prepare();
    return statement_.plan();
}

void TIBSQL::ExecQuery() {
    syncText();
    std::vector<SqlValue> values;
    values.reserve(positions_.size());
    // One value goes out per marker, not per parameter: positions_ {0, 1, 0} sends the first
    // parameter twice.
    for (std::size_t index : positions_) {
        const TParam& param = params_[index];
        values.push_back(param.IsNull() ? SqlValue::Null() : SqlValue::Text(param.AsString()));
    }
    ExecWithValues(values);
}

void TIBSQL::ExecWithValues(const std::vector<SqlValue>& values) {
    Prepare();
    Close();
    TIBDatabase& database = activeDatabase();
    TIBTransaction& transaction = activeTransaction();
    statement_.execute(database.attachment(), transaction.transaction(), values);
    if (!statement_.returnsRows()) return;
    open_ = true;
    eof_ = false;
    Next();
}

void TIBSQL::Next() {
    if (eof_) return;
    if (!open_) throw EIBError("Cursor is not open");
    TIBDatabase& database = activeDatabase();
    TIBTransaction& transaction = activeTransaction();
    if (statement_.fetch(database.attachment(), transaction.transaction())) {
        hasRow_ = true;
    } else {
        eof_ = true;
    }
}

void TIBSQL::Close() {
    statement_.closeCursor();
    open_ = false;
    eof_ = true;
    hasRow_ = false;
}

const char* TIBSQL::currentRecord() const { return hasRow_ ? statement_.record() : nullptr; }

TField TIBSQL::FieldByName(std::string_view name) const {
    int index = detail::findColumn(statement_.layout(), name);
    if (index < 0) throw EIBError(std::string(name) + ": Field not found");
    return TField(*this, index);
}

std::vector<std::string> TIBSQL::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& column : statement_.layout().columns()) names.push_back(column.name);
    return names;
}

long long TIBSQL::RowsAffected() { return statement_.prepared() ? statement_.rowsAffected() : -1; }

void TIBSQL::databaseClosing() {
    // The handle belongs to the attachment that ends now.
    Close();
    statement_.free();
}

void TIBSQL::databaseDestroyed() noexcept {
    statement_.free();
    Close();
    database_ = nullptr;
}

// The statement stays prepared, so it can be executed again in the next transaction.
void TIBSQL::transactionEnding() { Close(); }

void TIBSQL::transactionDestroyed() noexcept {
    Close();
    // The transaction's destructor calls this while walking its client list, so nothing is removed
    // from that list here. Clearing the pointer keeps ~TIBSQL from reaching a destroyed
    // transaction.
    transaction_ = nullptr;
}

}  // namespace ibx
