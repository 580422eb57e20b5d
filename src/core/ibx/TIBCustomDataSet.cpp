/*
 * Runs a query through sql_ and copies the fetched rows into chunks of fixed-size records, which
 * TField objects read through currentRow_. Open stores the first row; Next moves within the stored
 * rows and fetches another when it runs past them. The cursor is closed as soon as the end is
 * seen, while the stored rows stay readable until the dataset closes. The dataset also lists
 * itself with its database and transaction, whose callbacks close it when they close, end or are
 * destroyed.
 */
#include "core/ibx/TIBCustomDataSet.h"

#include "core/ibx/EIBError.h"
#include "core/ibx/TIBDatabase.h"
#include "core/ibx/TIBTransaction.h"

#include <cstring>

namespace ibx {

using detail::RecordLayout;

TIBCustomDataSet::~TIBCustomDataSet() {
    closeQuietly();
    // The listed pointers are null once their owner has been destroyed, so a dead object is not
    // called here.
    if (listedDatabase_) listedDatabase_->datasets_.remove(this);
    if (listedTransaction_) listedTransaction_->datasets_.remove(this);
}

// Compares with what sql_ now holds, not with what was passed in, because setting a transaction
// can also give sql_ its default database. Both lists are therefore checked after either setter.
void TIBCustomDataSet::relist() {
    if (listedDatabase_ != sql_.Database()) {
        if (listedDatabase_) listedDatabase_->datasets_.remove(this);
        listedDatabase_ = sql_.Database();
        if (listedDatabase_) listedDatabase_->datasets_.add(this);
    }
    if (listedTransaction_ != sql_.Transaction()) {
        if (listedTransaction_) listedTransaction_->datasets_.remove(this);
        listedTransaction_ = sql_.Transaction();
        if (listedTransaction_) listedTransaction_->datasets_.add(this);
    }
}

void TIBCustomDataSet::SetDatabase(TIBDatabase* database) {
    if (database == Database()) return;
    Close();
    sql_.SetDatabase(database);
    relist();
}

void TIBCustomDataSet::SetTransaction(TIBTransaction* transaction) {
    if (transaction == Transaction()) return;
    Close();
    sql_.SetTransaction(transaction);
    relist();
}

void TIBCustomDataSet::SetBufferChunks(int rows) {
    // moveTo divides by this number and storeRow allocates that many rows.
    if (rows < 1) throw EIBError("BufferChunks must be at least 1");
    bufferChunks_ = rows;
}

void TIBCustomDataSet::activate() {
    TIBDatabase* database = Database();
    if (database == nullptr) throw EIBError("Database is not assigned");
    database->CheckActive();
    TIBTransaction* transaction = Transaction();
    if (transaction == nullptr) throw EIBError("Transaction is not assigned");
    if (!transaction->InTransaction()) transaction->StartTransaction();
}

void TIBCustomDataSet::Prepare() {
    activate();
    sql_.Prepare();
}

std::string TIBCustomDataSet::Plan() {
    if (!sql_.Prepared()) Prepare();
    return sql_.Plan();
}

void TIBCustomDataSet::Open() {
    if (active_) {
        if (sql_.Prepared()) return;
        Close();  // the text changed since it was opened
    }
    activate();
    sql_.ExecQuery();
    // The mode, chunk size and row size are fixed for as long as the dataset is open, since moveTo
    // computes addresses from them. Setters called meanwhile wait for the next Open.
    keepAll_ = !unidirectional_;
    chunkRows_ = bufferChunks_;
    rowSize_ = layout().size();
    chunks_.clear();
    fetched_ = 0;
    active_ = true;
    exhausted_ = false;
    if (sql_.Eof()) {
        exhausted_ = true;
        sql_.Close();
        moveTo(-1);
    } else {
        storeRow();
        moveTo(0);
    }
    // Runs last, so the handler sees an open dataset with its first row current.
    if (AfterOpen) AfterOpen(*this);
}

// Runs no handler, which suits the destructor and the callbacks for a destroyed owner. moveTo(-1)
// clears currentRow_, which pointed into the chunks just freed.
void TIBCustomDataSet::closeQuietly() noexcept {
    sql_.Close();
    chunks_.clear();
    active_ = false;
    fetched_ = 0;
    moveTo(-1);
}

void TIBCustomDataSet::Close() {
    if (!active_) return;
    closeQuietly();
    if (AfterClose) AfterClose(*this);
}

void TIBCustomDataSet::moveTo(long long row) {
    current_ = row;
    eof_ = row < 0;
    if (row < 0) {
        currentRow_ = nullptr;
        return;
    }
    // Kept chunks are full except the last, so division finds the right one: with 1000 rows a
    // chunk, row 2500 is in chunk 2, which starts at 2000, at offset 500. Unidirectional mode has
    // a single chunk, whose first moves along.
    const Chunk& chunk = keepAll_ ? chunks_[static_cast<std::size_t>(row / chunkRows_)] : chunks_.front();
    currentRow_ = chunk.rows.get() + static_cast<std::size_t>(row - chunk.first) * rowSize_;
}

void TIBCustomDataSet::storeRow() {
    if (chunks_.empty() || (keepAll_ && chunks_.back().count == chunkRows_)) {
        Chunk& added = chunks_.emplace_back();
        added.rows = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(chunkRows_) * rowSize_);
        added.first = fetched_;
    }
    Chunk& chunk = chunks_.back();
    // Reached with a full chunk only in unidirectional mode; the buffer is then reused from its
    // start. With 1000 rows a chunk, row 1000 overwrites row 0 and first becomes 1000.
    if (chunk.count == chunkRows_) {
        // Unidirectional: the rows read so far are done with.
        chunk.count = 0;
        chunk.first = fetched_;
        chunk.blobs.clear();
    }
    char* row = chunk.rows.get() + static_cast<std::size_t>(chunk.count) * rowSize_;
    const char* source = sql_.statement_.record();
    std::memcpy(row, source, rowSize_);
    const auto& columns = layout().columns();
    for (int index : layout().blobColumns()) {
        const auto& column = columns[static_cast<std::size_t>(index)];
        if (RecordLayout::isNull(row, column)) continue;
        // The statement reads the next row's blobs anew: take this one over.
        auto* text = const_cast<std::string*>(RecordLayout::blobText(source, column));
        // The copied record still points to the statement's text, so the pointer is redirected to
        // the chunk's own. A deque is needed here: adding to its end leaves earlier strings in
        // place, and the stored rows point to them.
        chunk.blobs.push_back(std::move(*text));
        RecordLayout::setBlobText(row, column, &chunk.blobs.back());
    }
    ++chunk.count;
    ++fetched_;
}

bool TIBCustomDataSet::fetchRow() {
    // The cursor is already closed by then and must not be advanced again.
    if (exhausted_) return false;
    sql_.Next();
    if (sql_.Eof()) {
        exhausted_ = true;
        sql_.Close();
        return false;
    }
    storeRow();
    return true;
}

void TIBCustomDataSet::Next() {
    if (!active_) throw EIBError("Dataset is not open");
    if (eof_) return;
    // Rows already stored, as after First or FetchAll, are revisited without asking the server.
    // Past the end current_ stays on the last row.
    if (current_ + 1 < fetched_ || fetchRow())
        moveTo(current_ + 1);
    else
        eof_ = true;
}

void TIBCustomDataSet::First() {
    if (!active_) throw EIBError("Dataset is not open");
    if (!keepAll_) {
        // The first row is still kept only while it is the current one.
        if (current_ <= 0) return moveTo(current_);
        throw EIBError("Operation not allowed on a unidirectional dataset");
    }
    moveTo(fetched_ > 0 ? 0 : -1);
}

void TIBCustomDataSet::FetchAll() {
    if (!active_) throw EIBError("Dataset is not open");
    while (fetchRow()) {
    }
    // Fetching may have overwritten the row currentRow_ points to, so the position moves to the
    // last row, which is still in the chunk.
    if (!keepAll_ && current_ != fetched_ - 1) moveTo(fetched_ - 1);
}

TField TIBCustomDataSet::FieldByName(std::string_view name) const {
    int index = detail::findColumn(layout(), name);
    if (index < 0) throw EIBError(std::string(name) + ": Field not found");
    return TField(*this, index);
}

void TIBCustomDataSet::databaseClosing() { Close(); }

void TIBCustomDataSet::databaseDestroyed() noexcept {
    closeQuietly();
    // Cleared so that neither relist nor the destructor calls the destroyed database.
    listedDatabase_ = nullptr;
}

void TIBCustomDataSet::transactionEnding() {
    // A prepared statement keeps its tables "in use" on the server; once the
    // transaction ends nothing reads them here, so the statement goes too
    // and the next Open prepares again.
    Close();
    // Done even when the dataset was not open, where Close returns at once: a statement that was
    // merely prepared is freed too.
    sql_.FreeHandle();
}

void TIBCustomDataSet::transactionDestroyed() noexcept {
    closeQuietly();
    listedTransaction_ = nullptr;
}

}  // namespace ibx
