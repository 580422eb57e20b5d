#include "core/ibx/TIBDatabase.h"

#include "core/ibx/detail/infobuffer.h"
#include "core/ibx/detail/paramblock.h"
#include "core/ibx/EIBError.h"
#include "core/ibx/TIBTransaction.h"

#include <algorithm>
#include <exception>

namespace ibx {

using detail::keepGoing;

TIBDatabase::~TIBDatabase() {
    try {
        Close();
    } catch (...) {
    }
    // Clients are told even when Close() failed, so that none keeps a pointer to this object.
    datasets_.forEach([](detail::DatabaseClient* client) { client->databaseDestroyed(); });
    statements_.forEach([](detail::DatabaseClient* client) { client->databaseDestroyed(); });
    // A copy is walked because a transaction may take itself off the list through
    // forgetTransaction while it is being told.
    const auto transactions = transactions_;
    for (TIBTransaction* transaction : transactions)
        if (transaction) transaction->databaseDestroyed(this);
}

void TIBDatabase::SetDatabaseName(std::string name) {
    CheckInactive();
    name_ = std::move(name);
}

void TIBDatabase::SetParamsText(std::string_view text) { params_ = detail::splitLines(text); }

std::string TIBDatabase::ParamsText() const { return detail::joinLines(params_, "\r\n", true); }

void TIBDatabase::SetSQLDialect(int dialect) {
    if (dialect < 1) throw EIBError("SQL dialect " + std::to_string(dialect) + " is not valid");
    // The upper limit applies only while connected: dbDialect_ is 0 otherwise, and every dialect
    // would be refused.
    if (Connected() && dialect > dbDialect_)
        throw EIBError("SQL dialect " + std::to_string(dialect) + " is not supported by this database (dialect " +
                       std::to_string(dbDialect_) + ")");
    dialect_ = dialect;
}

int TIBDatabase::DBSQLDialect() const {
    CheckActive();
    return dbDialect_;
}

void TIBDatabase::CheckInactive() const {
    if (Connected()) throw EIBError("Cannot perform operation -- DB is currently open");
}

void TIBDatabase::CheckActive() const {
    if (!Connected()) throw EIBError("Database is not open");
}

isc_db_handle* TIBDatabase::handle() { return attachment().ptr(); }

detail::AttachmentHandle& TIBDatabase::attachment() {
    CheckActive();
    return attachment_;
}

void TIBDatabase::Open() {
    if (Connected()) return;
    if (name_.empty()) throw EIBError("Database name is missing");
    attachment_.attach(name_, detail::buildDpb(params_));
    connected();
}

void TIBDatabase::CreateDatabase() {
    CheckInactive();
    // The name goes between single quotes: a quote inside it is doubled.
    std::string quoted;
    // A name such as it's.fdb is sent as 'it''s.fdb'.
    for (char c : name_) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    attachment_.createByStatement("CREATE DATABASE '" + quoted + "' " + ParamsText(), dialect_);
    connected();
}

// If the dialect cannot be read, the new attachment is given up and the error passed on.
// AfterConnect runs outside the try, so an exception from it leaves the connection open. With
// dialect_ 3, a dialect 1 database lowers it to 1, and closing does not raise it again.
void TIBDatabase::connected() {
    try {
        dbDialect_ = static_cast<int>(detail::databaseInfo(attachment_.ptr(), isc_info_db_sql_dialect));
    } catch (...) {
        attachment_ = detail::AttachmentHandle();
        throw;
    }
    // A dialect 1 database is prepared in dialect 1 whatever was asked.
    dialect_ = std::min(dialect_, dbDialect_);
    if (AfterConnect) AfterConnect();
}

void TIBDatabase::endWork(bool commit, std::exception_ptr& firstError) {
    datasets_.forEach(
        [&](detail::DatabaseClient* client) { keepGoing(firstError, [&] { client->databaseClosing(); }); });
    statements_.forEach(
        [&](detail::DatabaseClient* client) { keepGoing(firstError, [&] { client->databaseClosing(); }); });
    const auto transactions = transactions_;
    for (TIBTransaction* transaction : transactions) {
        // A transaction runs on its default database; one that is only listed here runs elsewhere.
        if (transaction == nullptr || FindTransaction(transaction) < 0 || !transaction->InTransaction() ||
            transaction->DefaultDatabase() != this)
            continue;
        keepGoing(firstError, [&] { transaction->endForDisconnect(commit); });
    }
}

void TIBDatabase::Close() {
    if (!Connected()) return;
    std::exception_ptr firstError;
    endWork(true, firstError);
    keepGoing(firstError, [&] { attachment_.detach(); });
    // Reset before AfterDisconnect runs, so the handler no longer sees the old database's dialect.
    dbDialect_ = 0;
    keepGoing(firstError, [&] {
        if (AfterDisconnect) AfterDisconnect();
    });
    if (firstError) std::rethrow_exception(firstError);
}

void TIBDatabase::DropDatabase() {
    CheckActive();
    std::exception_ptr firstError;
    endWork(false, firstError);
    // Unlike the detach in Close, a failing drop leaves at once: dbDialect_ is kept,
    // AfterDisconnect does not run, and an error collected by endWork gives way to this one.
    attachment_.drop();
    dbDialect_ = 0;
    keepGoing(firstError, [&] {
        if (AfterDisconnect) AfterDisconnect();
    });
    if (firstError) std::rethrow_exception(firstError);
}

int TIBDatabase::AddTransaction(TIBTransaction* transaction) {
    if (transaction == nullptr) throw EIBError("Transaction is not assigned");
    int index = FindTransaction(transaction);
    if (index >= 0) return index;
    auto slot = std::find(transactions_.begin(), transactions_.end(), nullptr);
    if (slot == transactions_.end())
        slot = transactions_.insert(slot, transaction);
    else
        *slot = transaction;
    transaction->listedIn(this);
    return static_cast<int>(slot - transactions_.begin());
}

TIBTransaction* TIBDatabase::Transactions(int index) const {
    if (index < 0 || index >= TransactionCount())
        throw EIBError("Transaction index out of range: " + std::to_string(index));
    return transactions_[static_cast<std::size_t>(index)];
}

int TIBDatabase::FindTransaction(const TIBTransaction* transaction) const {
    // Without this test a null argument would match the first empty slot.
    if (transaction == nullptr) return -1;
    auto found = std::find(transactions_.begin(), transactions_.end(), transaction);
    return found == transactions_.end() ? -1 : static_cast<int>(found - transactions_.begin());
}

void TIBDatabase::RemoveTransaction(int index) {
    TIBTransaction* transaction = Transactions(index);
    if (transaction == nullptr) return;
    // Only a transaction that runs here is held back; one active on another default database can
    // be taken off this list.
    if (transaction->DefaultDatabase() == this && transaction->InTransaction())
        throw EIBError("Cannot remove an active transaction");
    transactions_[static_cast<std::size_t>(index)] = nullptr;
    if (defaultTransaction_ == transaction) defaultTransaction_ = nullptr;
    transaction->unlistedFrom(this);
}

// Called without an activity check and without calling back the transaction. Slots are emptied,
// not erased, so the other indexes hold; the cast gives std::replace two values of the same type.
void TIBDatabase::forgetTransaction(TIBTransaction* transaction) noexcept {
    std::replace(transactions_.begin(), transactions_.end(), transaction, static_cast<TIBTransaction*>(nullptr));
    if (defaultTransaction_ == transaction) defaultTransaction_ = nullptr;
}

// Listing comes first, which keeps the rule that the default is either null or in the list.
// Passing null clears the default but leaves the old one listed.
void TIBDatabase::SetDefaultTransaction(TIBTransaction* transaction) {
    if (transaction != nullptr) AddTransaction(transaction);
    defaultTransaction_ = transaction;
}

}  // namespace ibx
