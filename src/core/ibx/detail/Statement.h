#pragma once
// A prepared statement with its parameters, its cursor and its current
// row.  TIBSQL is the component around it; the attachment and transaction
// are passed in on each call, as the owner knows them.

#include "core/ibx/detail/Api.h"
#include "core/ibx/detail/AttachmentHandle.h"
#include "core/ibx/detail/Record.h"
#include "core/ibx/detail/TransactionHandle.h"
#include "core/ibx/SqlValue.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ibx::detail {

class Statement final {
public:
    Statement() = default;
    ~Statement() { free(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void prepare(AttachmentHandle& attachment, TransactionHandle& transaction, const std::string& sql, int dialect);
    bool prepared() const noexcept { return prepared_; }
    // Releases the prepared statement on the server, so that it no longer
    // holds the tables and indexes it uses "in use", and forgets the
    // description.  Through the server the request goes with the next one.
    void free() noexcept;
    int type() const noexcept { return type_; }  // isc_info_sql_stmt_type
    // The parameters as the server described them at the prepare.
    const std::vector<SqlType>& inputs() const noexcept { return inputs_; }
    std::string plan();
    // Runs the statement with one value per input position (missing: null).
    // A statement that returns rows has them ready for fetch() afterwards.
    void execute(AttachmentHandle& attachment, TransactionHandle& transaction, const std::vector<SqlValue>& values);
    bool returnsRows() const noexcept { return cursorOpen_ || singletonPending_; }
    // Moves to the next row (blobs read in full); false at the end.
    bool fetch(AttachmentHandle& attachment, TransactionHandle& transaction);
    void closeCursor() noexcept;
    // Rows counted by the server for the last execution, by statement type.
    // The plan comes with the same request and is kept for plan().
    long long rowsAffected();

    const RecordLayout& layout() const noexcept { return layout_; }
    char* record() noexcept { return reinterpret_cast<char*>(record_.data()); }
    const char* record() const noexcept { return reinterpret_cast<const char*>(record_.data()); }

private:
    // The message of the values, described as each value travels.
    struct InputSlot {
        unsigned type = 0;
        unsigned subType = 0;
        unsigned charSet = 0;
        int scale = 0;
        unsigned length = 0;
        bool operator==(const InputSlot&) const = default;
    };
    void readBlobs(AttachmentHandle& attachment, TransactionHandle& transaction);
    // The input message for `values`: its metadata is made again only when
    // a value travels in another form than the last time.
    void buildInput(AttachmentHandle& attachment, TransactionHandle& transaction, const std::vector<SqlValue>& values);
    // How value `i` travels (a long text for a blob parameter is written
    // as a blob first, into `blobId`).
    InputSlot slotFor(std::size_t i, const SqlValue* value, AttachmentHandle& attachment,
                      TransactionHandle& transaction, ISC_QUAD& blobId) const;
    // The metadata, offsets and buffer of the values' message for `slots`.
    void describeInput(std::vector<InputSlot> slots);
    // isc_info_sql items of the prepared statement, growing the buffer until it fits.
    std::string info(const std::string& items);
    // Forgets the description and cursor state on the client side only.
    void forget() noexcept;

    ApiStatus status_;
    ApiRef<Firebird::IStatement> statement_;
    ApiRef<Firebird::IResultSet> cursor_;
    ApiRef<Firebird::IMessageMetadata> output_;  // the row's message
    std::vector<SqlType> inputs_;
    std::vector<InputSlot> inputSlots_;
    ApiRef<Firebird::IMessageMetadata> input_;  // the values' message, for inputSlots_
    std::vector<unsigned> inputOffsets_;
    std::vector<unsigned> inputNullOffsets_;
    std::vector<std::uint64_t> inputBuffer_;
    RecordLayout layout_;
    std::vector<std::uint64_t> record_;  // the current row, 8-aligned
    std::deque<std::string> rowBlobs_;   // blob contents of the current row
    int type_ = 0;
    bool prepared_ = false;
    std::optional<std::string> plan_;  // read with the row counts, until the next prepare
    bool cursorOpen_ = false;
    bool singletonPending_ = false;
    bool executed_ = false;
};

}  // namespace ibx::detail
