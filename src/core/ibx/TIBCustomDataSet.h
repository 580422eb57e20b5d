#pragma once
// The rows of a query, fetched from the server one at a time into a row
// buffer that grows by BufferChunks rows.  Unidirectional datasets keep only
// the chunk being read, so memory stays flat however many rows pass;
// buffered datasets keep every row fetched (First() goes back to the start).

#include "core/ibx/detail/clients.h"
#include "core/ibx/detail/Record.h"
#include "core/ibx/TField.h"
#include "core/ibx/TIBSQL.h"
#include "core/ibx/TParam.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ibx {

class TIBDatabase;
class TIBTransaction;

class TIBCustomDataSet : private detail::DatabaseClient,
                         private detail::TransactionClient,
                         private detail::RecordSource {
public:
    virtual ~TIBCustomDataSet();  // closes without running AfterClose
    TIBCustomDataSet(const TIBCustomDataSet&) = delete;
    TIBCustomDataSet& operator=(const TIBCustomDataSet&) = delete;

    // As for TIBSQL: a transaction with a default database gives it to a
    // dataset that has none.  Changing either closes the dataset.
    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const noexcept { return sql_.Database(); }
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const noexcept { return sql_.Transaction(); }

    TParam& ParamByName(std::string_view name) { return sql_.ParamByName(name); }
    // As for TIBSQL: off sends the query text as it stands, ":name" included
    // (PSQL blocks use it for their own variables).
    void SetParamCheck(bool check) noexcept { sql_.SetParamCheck(check); }
    bool ParamCheck() const noexcept { return sql_.ParamCheck(); }

    // Prepare and Open start the transaction when it is not active.
    void Prepare();
    bool Prepared() const noexcept { return sql_.Prepared(); }
    // Runs the query and reads the first row, then AfterOpen.  Does
    // nothing when already open.
    void Open();
    // Closes the cursor and drops the rows; AfterClose runs if it was open.
    void Close();
    bool Active() const noexcept { return active_; }

    // True when the dataset is empty or Next() went past the last row
    // (which stays the current row).
    bool Eof() const noexcept { return eof_; }
    void Next();
    // Back to the first row.  A unidirectional dataset only allows it while
    // it is still there (just opened); otherwise EIBError.
    void First();
    // Reads the rest of the rows.  Buffered: the current row stays.
    // Unidirectional: the rows pass by and the last one becomes current.
    void FetchAll();
    long long RecordCount() const noexcept { return fetched_; }  // rows fetched so far

    TField FieldByName(std::string_view name) const;
    TField Fields(int index) const { return TField(*this, index); }
    int FieldCount() const noexcept { return static_cast<int>(sql_.statement_.layout().columns().size()); }
    std::vector<std::string> FieldNames() const { return sql_.FieldNames(); }

    std::string Plan();  // prepares if needed

    // Rows per buffer chunk (default 1000); read at Open().
    void SetBufferChunks(int rows);
    int BufferChunks() const noexcept { return bufferChunks_; }
    // Read at Open().
    void SetUnidirectional(bool unidirectional) noexcept { unidirectional_ = unidirectional; }
    bool Unidirectional() const noexcept { return unidirectional_; }

    std::function<void(TIBCustomDataSet&)> AfterOpen;
    std::function<void(TIBCustomDataSet&)> AfterClose;

protected:
    explicit TIBCustomDataSet(bool unidirectional) : unidirectional_(unidirectional) {}
    // The query text (SQL of a TIBQuery, SelectSQL of a TIBDataSet).
    std::vector<std::string>& queryLines() noexcept { return sql_.SQL(); }
    const std::vector<std::string>& queryLines() const noexcept { return sql_.SQL(); }

private:
    // Rows [first, first + count) of the result, each layout().size() bytes,
    // with the blob contents those rows point to.
    struct Chunk {
        std::unique_ptr<char[]> rows;
        std::deque<std::string> blobs;
        long long first = 0;
        int count = 0;
    };

    void activate();
    bool fetchRow();
    void storeRow();
    void closeQuietly() noexcept;
    void relist();
    void moveTo(long long row);

    void databaseClosing() override;
    void databaseDestroyed() noexcept override;
    void transactionEnding() override;
    void transactionDestroyed() noexcept override;
    const detail::RecordLayout& layout() const override { return sql_.statement_.layout(); }
    const char* currentRecord() const override { return currentRow_; }

    TIBSQL sql_;
    TIBDatabase* listedDatabase_ = nullptr;
    TIBTransaction* listedTransaction_ = nullptr;
    int bufferChunks_ = 1000;
    bool unidirectional_;

    // State of an open dataset.
    bool active_ = false;
    bool eof_ = true;
    bool exhausted_ = false;  // the cursor has no more rows
    bool keepAll_ = false;    // buffered mode, as it was at Open()
    int chunkRows_ = 1000;
    std::size_t rowSize_ = 0;
    long long fetched_ = 0;
    long long current_ = -1;
    const char* currentRow_ = nullptr;
    std::vector<Chunk> chunks_;
};

}  // namespace ibx
