#include "core/ibx/TIBTransaction.h"

#include "core/ibx/detail/paramblock.h"
#include "core/ibx/EIBError.h"
#include "core/ibx/TIBDatabase.h"

#include <algorithm>

namespace ibx {

TIBTransaction::~TIBTransaction() {
    if (InTransaction()) {
        try {
            end(true);
        } catch (...) {
            try {
                handle_.rollback();
            } catch (...) {
            }
        }
    }
    handle_ = detail::TransactionHandle();  // rolls back what is still open, silently
    datasets_.forEach([](detail::TransactionClient* client) { client->transactionDestroyed(); });
    statements_.forEach([](detail::TransactionClient* client) { client->transactionDestroyed(); });
    // The loop runs over a copy, so an unlistedFrom call that erases from lists_ meanwhile cannot
    // invalidate it.
    const auto lists = lists_;
    for (TIBDatabase* database : lists) database->forgetTransaction(this);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
    if (database == database_) return;
    if (InTransaction()) throw EIBError("Cannot change the database of an active transaction");
    TIBDatabase* old = database_;
    database_ = nullptr;
    if (old != nullptr) {
        int index = old->FindTransaction(this);
        if (index >= 0) old->RemoveTransaction(index);
    }
    if (database != nullptr) {
        database->AddTransaction(this);
        database_ = database;
    }
}

void TIBTransaction::SetParamsText(std::string_view text) { params_ = detail::splitLines(text); }

void TIBTransaction::listedIn(TIBDatabase* database) {
    if (std::find(lists_.begin(), lists_.end(), database) == lists_.end()) lists_.push_back(database);
    // The first database to list the transaction becomes its default; later ones only join lists_.
    if (database_ == nullptr) database_ = database;
}

void TIBTransaction::unlistedFrom(TIBDatabase* database) noexcept {
    std::erase(lists_, database);
    if (database_ == database) database_ = nullptr;
}

void TIBTransaction::databaseDestroyed(TIBDatabase* database) noexcept {
    // This clears database_ only when the destroyed database was the default. If it was another
    // one, the handle below is kept.
    unlistedFrom(database);
    // The attachment is gone; so is anything still open on it.
    if (database_ == nullptr) handle_ = detail::TransactionHandle();
}

void TIBTransaction::checkActive() const {
    if (!InTransaction()) throw EIBError("Transaction is not active");
}

detail::TransactionHandle& TIBTransaction::transaction() {
    checkActive();
    return handle_;
}

void TIBTransaction::StartTransaction() {
    if (InTransaction()) throw EIBError("Transaction is already active");
    if (database_ == nullptr) throw EIBError("Transaction has no database");
    std::string tpb = detail::buildTpb(params_);
    handle_.start(database_->attachment(), tpb);
}

void TIBTransaction::StartTransaction(const std::string& setTransaction) {
    if (InTransaction()) throw EIBError("Transaction is already active");
    if (database_ == nullptr) throw EIBError("Transaction has no database");
    handle_.startByStatement(database_->attachment(), setTransaction, database_->SQLDialect());
}

void TIBTransaction::end(bool commit) {
    checkActive();
    // The transaction ends even when a dataset's AfterClose fails; that
    // error comes after the commit's own.
    std::exception_ptr closeError;
    auto ending = [&](detail::TransactionClient* client) {
        detail::keepGoing(closeError, [&] { client->transactionEnding(); });
    };
    datasets_.forEach(ending);
    statements_.forEach(ending);
    if (commit)
        handle_.commit();
    else
        handle_.rollback();
    if (closeError) std::rethrow_exception(closeError);
}

void TIBTransaction::endForDisconnect(bool commit) {
    try {
        end(commit);
    } catch (...) {
        // end can also throw after a commit that went through, when closing a client failed. The
        // test limits the rollback to a transaction that is still open.
        if (InTransaction()) {
            try {
                handle_.rollback();
            } catch (...) {
                handle_ = detail::TransactionHandle();
            }
        }
        // The inner handlers have finished, so this rethrows the error from end, not one from the
        // rollback.
        throw;
    }
}

void TIBTransaction::Commit() { end(true); }

void TIBTransaction::CommitRetaining() {
    checkActive();
    handle_.commitRetaining();
}

void TIBTransaction::Rollback() { end(false); }

void TIBTransaction::RollbackRetaining() {
    checkActive();
    handle_.rollbackRetaining();
}

}  // namespace ibx
