/*
 * Runs one SQL statement through the Firebird client interfaces, from prepare over parameter
 * values and rows to plan and row counts. prepare() comes first and fills the descriptions of
 * parameters and columns that the later calls rely on. execute() builds the input message and, for
 * a statement with columns, leaves either an open cursor or one waiting row for fetch(). Rows
 * share a single buffer, and the blob texts it refers to last until the next row is read.
 */
#include "core/ibx/detail/Statement.h"

#include "core/ibx/detail/blob.h"
#include "core/ibx/detail/infobuffer.h"
#include "core/ibx/detail/nulbyte.h"
#include "core/ibx/EIBError.h"

#include <algorithm>
#include <cstring>

namespace ibx::detail {

namespace {

// Statement type codes the server reports.
constexpr int kSelect = isc_info_sql_stmt_select;
constexpr int kSelectForUpdate = isc_info_sql_stmt_select_for_upd;
constexpr int kExecProcedure = isc_info_sql_stmt_exec_procedure;

bool isTextType(short type) { return type == SQL_TEXT || type == SQL_VARYING; }

// The item found is only a view into the answer, so the plan is copied out. An answer without a
// plan gives an empty text.
std::string planText(std::string_view answer) {
    auto data = infoItem(answer, isc_info_sql_get_plan);
    if (!data) return {};
    std::string_view text = *data;
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    return std::string(text);
}

}  // namespace

// forget() comes first because it closes the cursor, which depends on the statement freed next. A
// successful free() has already released the interface, so the pointer is only forgotten; after a
// failure the reference is still held here and reset() gives it up.
void Statement::free() noexcept {
    forget();
    if (!statement_) return;
    statement_->free(status_());
    if (status_.failed())
        statement_.reset();
    else
        statement_.forget();
}

void Statement::forget() noexcept {
    closeCursor();
    inputs_.clear();
    layout_.clear();
    output_.reset();
    rowBlobs_.clear();
    type_ = 0;
    executed_ = false;
    prepared_ = false;
    plan_.reset();
}

void Statement::prepare(AttachmentHandle& attachment, TransactionHandle& transaction, const std::string& sql,
                        int dialect) {
    // A prepare replaces what the statement held on the server.
    free();
    // These checks follow free(), so a refused text or a closed database leaves the object
    // unprepared, not holding the previous statement.
    refuseNulByte(sql, "The statement text");
    if (!attachment) throw EIBError("Database is not open");
    try {
        ApiStatus& status = status_;
        statement_.reset(attachment.api()->prepare(status(), transaction.api(), static_cast<unsigned>(sql.size()),
                                                   sql.c_str(), static_cast<unsigned>(dialect),
                                                   Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        status.check();
        type_ = static_cast<int>(statement_->getType(status()));
        status.check();
        // Only these types return values.  Asking any other statement for
        // its (empty) output costs the engine more than the prepare itself.
        if (type_ == kSelect || type_ == kSelectForUpdate || type_ == kExecProcedure) {
            ApiRef<Firebird::IMessageMetadata> described(statement_->getOutputMetadata(status()));
            status.check();
            output_.reset(layout_.build(described.get(), status));
        }
        // Counted in 8-byte words and rounded up: a 20-byte row gets 20 / 8 + 1 = 3 words. Without
        // columns there is still one word.
        record_.assign(layout_.size() / 8 + 1, 0);
        // Parameters are "?" markers; a text without one has none.
        if (sql.find('?') != std::string::npos) {
            ApiRef<Firebird::IMessageMetadata> parameters(statement_->getInputMetadata(status()));
            status.check();
            const unsigned count = parameters->getCount(status());
            status.check();
            for (unsigned i = 0; i < count; ++i) {
                SqlType type;
                // The low bit marks a nullable type. It is cleared so that the comparisons with
                // SQL_TEXT, SQL_VARYING and SQL_BLOB work, here and in slotFor().
                type.type = static_cast<short>(parameters->getType(status(), i) & ~1);
                const unsigned charSet = parameters->getCharSet(status(), i);
                // The character set is kept in subType for a text and in scale for a blob;
                // slotFor() reads it back from there.
                type.subType =
                    static_cast<short>(isTextType(type.type) ? charSet : parameters->getSubType(status(), i));
                type.scale = static_cast<short>(type.type == SQL_BLOB ? charSet : parameters->getScale(status(), i));
                type.length = static_cast<unsigned short>(parameters->getLength(status(), i));
                status.check();
                inputs_.push_back(type);
            }
        }
        prepared_ = true;
    } catch (...) {
        free();
        throw;
    }
}

std::string Statement::info(const std::string& items) {
    std::string buffer(1024, '\0');
    for (;;) {
        statement_->getInfo(status_(), static_cast<unsigned>(items.size()),
                            reinterpret_cast<const unsigned char*>(items.data()), static_cast<unsigned>(buffer.size()),
                            reinterpret_cast<unsigned char*>(buffer.data()));
        status_.check();
        // Read up to 32,767 bytes, as far as the handle calls' signed 16-bit length went.
        if (!infoTruncated(buffer) || buffer.size() >= 32767) return buffer;
        // The sizes tried are 1024, 4096, 16384 and 32767, each time with the whole request
        // repeated. An answer still cut short at 32767 is returned as it is.
        buffer.assign(std::min<std::size_t>(buffer.size() * 4, 32767), '\0');
    }
}

std::string Statement::plan() {
    // Only rowsAffected() fills plan_; a plan requested below is not kept. An empty plan counts as
    // known.
    if (plan_) return *plan_;
    if (!statement_) throw EIBError("Statement is not prepared");
    const std::string items(1, static_cast<char>(isc_info_sql_get_plan));
    return planText(info(items));
}

Statement::InputSlot Statement::slotFor(std::size_t i, const SqlValue* value, AttachmentHandle& attachment,
                                        TransactionHandle& transaction, ISC_QUAD& blobId) const {
    // A value goes as text (the server converts it to the parameter's type;
    // a long one for a blob parameter as a blob made from it) or, a double,
    // as the double, or in its own type.
    InputSlot slot;
    if (value == nullptr || value->kind == SqlValue::Kind::Null) {
        slot.type = SQL_TEXT | 1;
    } else if (value->kind == SqlValue::Kind::Native) {
        slot.type = static_cast<unsigned>(value->type | 1);
        slot.scale = value->scale;
        slot.length = static_cast<unsigned>(value->text.size());
    } else if (value->kind == SqlValue::Kind::Double) {
        slot.type = SQL_DOUBLE | 1;
        slot.length = sizeof(double);
    } else if (inputs_[i].type == SQL_BLOB && value->text.size() > 32767) {
        // Long values go segment by segment; shorter ones travel as text
        // and the server makes the blob, which spares the round trips of
        // creating and closing it.
        blobId = writeBlob(attachment.ptr(), transaction.ptr(), value->text);
        slot.type = SQL_BLOB | 1;
        slot.subType = static_cast<unsigned>(inputs_[i].subType);
        slot.charSet = static_cast<unsigned short>(inputs_[i].scale);  // a BLOB's character set
        slot.length = sizeof(ISC_QUAD);
    } else {
        if (value->text.size() > 32767)
            throw EIBError("Parameter value is too long (" + std::to_string(value->text.size()) + " bytes)");
        slot.type = SQL_TEXT | 1;
        slot.charSet = isTextType(inputs_[i].type) ? static_cast<unsigned short>(inputs_[i].subType) : 0;
        // The exact length is part of the slot: "abc" followed by "xyz" gives equal slots, but
        // "abc" followed by "wxyz" makes buildInput() describe the message again.
        slot.length = static_cast<unsigned>(value->text.size());
    }
    return slot;
}

void Statement::describeInput(std::vector<InputSlot> slots) {
    ApiStatus& status = status_;
    // Dropped before the builder is used: if that throws, input_ stays empty and the next
    // buildInput() describes the message again, whatever inputSlots_ holds.
    input_.reset();
    ApiRef<Firebird::IMetadataBuilder> builder(
        master()->getMetadataBuilder(status(), static_cast<unsigned>(slots.size())));
    status.check();
    for (unsigned i = 0; i < slots.size(); ++i) {
        builder->setType(status(), i, slots[i].type);
        builder->setSubType(status(), i, static_cast<int>(slots[i].subType));
        builder->setCharSet(status(), i, slots[i].charSet);
        builder->setScale(status(), i, slots[i].scale);
        builder->setLength(status(), i, slots[i].length);
        status.check();
    }
    input_.reset(builder->getMetadata(status()));
    status.check();
    inputOffsets_.resize(slots.size());
    inputNullOffsets_.resize(slots.size());
    for (unsigned i = 0; i < slots.size(); ++i) {
        inputOffsets_[i] = input_->getOffset(status(), i);
        inputNullOffsets_[i] = input_->getNullOffset(status(), i);
        status.check();
    }
    const unsigned length = input_->getMessageLength(status());
    status.check();
    // Words of 8 bytes keep the message aligned, and the extra one covers the remainder: 30 bytes
    // get 30 / 8 + 1 = 4 words.
    inputBuffer_.assign(length / 8 + 1, 0);
    inputSlots_ = std::move(slots);
}

// Works in two passes, since the offsets are known only once the form of every value is decided:
// first the slots, then the bytes. Values beyond the last parameter are ignored.
void Statement::buildInput(AttachmentHandle& attachment, TransactionHandle& transaction,
                           const std::vector<SqlValue>& values) {
    std::vector<InputSlot> slots(inputs_.size());
    std::vector<ISC_QUAD> blobIds(inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        slots[i] = slotFor(i, i < values.size() ? &values[i] : nullptr, attachment, transaction, blobIds[i]);
    if (!input_ || slots != inputSlots_) describeInput(std::move(slots));
    char* buffer = reinterpret_cast<char*>(inputBuffer_.data());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        const SqlValue* value = i < values.size() ? &values[i] : nullptr;
        // The null flag is a 16-bit integer, -1 for null and 0 for a value. It is written on each
        // run because the buffer may still hold the previous one.
        const short null = (value == nullptr || value->kind == SqlValue::Kind::Null) ? -1 : 0;
        std::memcpy(buffer + inputNullOffsets_[i], &null, sizeof null);
        if (null) continue;
        char* data = buffer + inputOffsets_[i];
        // These branches must match the choice made in slotFor(), which set the room each value
        // has. A native blob value copies its own bytes, because blobIds[i] is filled only for a
        // long text.
        if (value->kind == SqlValue::Kind::Double)
            std::memcpy(data, &value->number, sizeof(double));
        else if ((inputSlots_[i].type & ~1) == SQL_BLOB && value->kind != SqlValue::Kind::Native)
            std::memcpy(data, &blobIds[i], sizeof(ISC_QUAD));
        // A message's text is its bytes, with no NUL after them.
        else if (!value->text.empty())
            std::memcpy(data, value->text.data(), value->text.size());  // NOLINT(bugprone-not-null-terminated-result)
    }
}

void Statement::execute(AttachmentHandle& attachment, TransactionHandle& transaction,
                        const std::vector<SqlValue>& values) {
    closeCursor();
    if (!statement_) throw EIBError("Statement is not prepared");
    Firebird::IMessageMetadata* input = nullptr;
    void* inputData = nullptr;
    if (!inputs_.empty()) {
        buildInput(attachment, transaction, values);
        input = input_.get();
        inputData = inputBuffer_.data();
    }
    // If a call below fails, executed_ stays false and rowsAffected() answers -1 instead of
    // reporting on an earlier run.
    executed_ = false;
    ApiStatus& status = status_;
    const bool columns = !layout_.columns().empty();
    // The row comes back with the call itself, so there is no cursor. Its blobs are read at once,
    // and the row is marked as waiting only when that has succeeded.
    if (type_ == kExecProcedure && columns) {
        statement_->execute(status(), transaction.api(), input, inputData, output_.get(), record());
        status.check();
        readBlobs(attachment, transaction);
        singletonPending_ = true;
    } else if ((type_ == kSelect || type_ == kSelectForUpdate) && columns) {
        cursor_.reset(statement_->openCursor(status(), transaction.api(), input, inputData, output_.get(), 0));
        status.check();
        cursorOpen_ = true;
    } else {
        Firebird::ITransaction* after =
            statement_->execute(status(), transaction.api(), input, inputData, nullptr, nullptr);
        status.check();
        // COMMIT or ROLLBACK run as SQL end the transaction; SET TRANSACTION starts another.
        if (after != transaction.api()) transaction.endedByStatement(after);
    }
    executed_ = true;
}

bool Statement::fetch(AttachmentHandle& attachment, TransactionHandle& transaction) {
    // execute() has already put the row into the record. The next call finds neither flag set and
    // returns false.
    if (singletonPending_) {
        singletonPending_ = false;
        return true;
    }
    if (!cursorOpen_) return false;
    const int result = cursor_->fetchNext(status_(), record());
    if (result == Firebird::IStatus::RESULT_NO_DATA) {
        closeCursor();
        return false;
    }
    status_.check();
    readBlobs(attachment, transaction);
    return true;
}

// Hands the record the address of each blob's text. Those addresses hold only until the next call
// clears rowBlobs_, and null columns add no entry, so positions there do not match blobColumns().
void Statement::readBlobs(AttachmentHandle& attachment, TransactionHandle& transaction) {
    rowBlobs_.clear();
    for (int index : layout_.blobColumns()) {
        const Column& column = layout_.columns()[static_cast<std::size_t>(index)];
        if (RecordLayout::isNull(record(), column)) continue;
        ISC_QUAD id;
        std::memcpy(&id, record() + column.data, sizeof id);
        // A deque keeps the addresses of its earlier elements when one is appended; a vector could
        // move them and break the pointers already handed to the record.
        rowBlobs_.push_back(readBlob(attachment.ptr(), transaction.ptr(), id));
        RecordLayout::setBlobText(record(), column, &rowBlobs_.back());
    }
}

void Statement::closeCursor() noexcept {
    if (cursor_) {
        // Errors (the cursor may already be gone with its transaction) are swallowed.
        cursor_->close(status_());
        // As in free(), a successful close() has released the interface and a failed one has not.
        if (status_.failed())
            cursor_.reset();
        else
            cursor_.forget();
    }
    cursorOpen_ = false;
    singletonPending_ = false;
}

long long Statement::rowsAffected() {
    if (!executed_ || !prepared_) return -1;
    unsigned char item;
    switch (type_) {
    case kSelect:
    case kSelectForUpdate:
        item = isc_info_req_select_count;
        break;
    case isc_info_sql_stmt_insert:
        item = isc_info_req_insert_count;
        break;
    case isc_info_sql_stmt_update:
        item = isc_info_req_update_count;
        break;
    case isc_info_sql_stmt_delete:
        item = isc_info_req_delete_count;
        break;
    default:
        return -1;
    }
    const std::string items{static_cast<char>(isc_info_sql_records), static_cast<char>(isc_info_sql_get_plan)};
    std::string answer = info(items);
    plan_ = planText(answer);
    // The counts form a list inside this item, so a second lookup picks the one for the statement
    // type; data bytes 3, 0, 0, 0 read as 3. Both results are views, so the answer must outlive
    // them. A list without that count gives 0, no list at all gives -1.
    auto records = infoItem(answer, isc_info_sql_records);
    if (!records) return -1;
    auto count = infoItem(*records, item);
    return count ? infoInteger(*count) : 0;
}

}  // namespace ibx::detail
