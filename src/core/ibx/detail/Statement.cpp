#include "core/ibx/detail/Statement.h"

#include "core/ibx/detail/blob.h"
#include "core/ibx/detail/infobuffer.h"
#include "core/ibx/EIBError.h"

#include <cstring>

namespace ibx::detail {

namespace {

// Statement type codes the server reports.
constexpr int kSelect = isc_info_sql_stmt_select;
constexpr int kSelectForUpdate = isc_info_sql_stmt_select_for_upd;
constexpr int kExecProcedure = isc_info_sql_stmt_exec_procedure;

int infoValue(StatementHandle& handle, unsigned char item) {
    const std::string items(1, static_cast<char>(item));
    std::string answer = handle.info(items);
    auto data = infoItem(answer, item);
    return data ? static_cast<int>(infoInteger(*data)) : 0;
}

bool isTextType(short type) { return type == SQL_TEXT || type == SQL_VARYING; }

}  // namespace

void Statement::free() noexcept {
    forget();
    handle_.drop();
}

void Statement::unprepare() noexcept {
    const bool wasPrepared = prepared_;
    forget();
    if (wasPrepared) handle_.unprepare();
}

void Statement::forget() noexcept {
    closeCursor();
    inputs_.clear();
    layout_.clear();
    rowBlobs_.clear();
    type_ = 0;
    executed_ = false;
    prepared_ = false;
    plan_.reset();
}

void Statement::prepare(isc_db_handle* attachment, isc_tr_handle* transaction, const std::string& sql, int dialect) {
    // A prepare on the same handle replaces what it held on the server.
    forget();
    try {
        if (!handle_) handle_.allocate(attachment);
        handle_.prepare(transaction, sql, dialect, out_.get());
        if (out_.count() > out_.capacity()) {
            out_.reserve(out_.count());
            handle_.describe(out_.get());
        }
        // Parameters are "?" markers; a text without one has none to
        // describe (describing costs the client library as much work as a
        // small statement's execution).
        if (sql.find('?') != std::string::npos) {
            handle_.describeBind(in_.get());
            if (in_.count() > in_.capacity()) {
                in_.reserve(in_.count());
                handle_.describeBind(in_.get());
            }
            for (int i = 0; i < in_.count(); ++i)
                inputs_.push_back({static_cast<short>(in_[i].sqltype & ~1), in_[i].sqlsubtype, in_[i].sqlscale,
                                   static_cast<unsigned short>(in_[i].sqllen)});
        }
        layout_.build(out_.get());
        record_.assign(layout_.size() / 8 + 1, 0);
        layout_.bind(out_.get(), record());
        type_ = infoValue(handle_, isc_info_sql_stmt_type);
        prepared_ = true;
    } catch (...) {
        forget();
        handle_.unprepare();
        throw;
    }
}

namespace {
std::string planText(std::string_view answer) {
    auto data = infoItem(answer, isc_info_sql_get_plan);
    if (!data) return {};
    std::string_view text = *data;
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    return std::string(text);
}
}  // namespace

std::string Statement::plan() {
    if (plan_) return *plan_;
    const std::string items(1, static_cast<char>(isc_info_sql_get_plan));
    return planText(handle_.info(items));
}

void Statement::execute(isc_db_handle* attachment, isc_tr_handle* transaction, int dialect,
                        const std::vector<SqlValue>& values) {
    closeCursor();
    // A value goes as text (the server converts it to the parameter's type;
    // a long one for a blob parameter as a blob made from it) or, a double,
    // as the double.
    static char empty = 0;
    std::vector<short> nullFlags(inputs_.size(), 0);
    std::vector<ISC_QUAD> blobIds(inputs_.size());
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        XSQLVAR& var = in_[static_cast<int>(i)];
        const SqlValue* value = i < values.size() ? &values[i] : nullptr;
        var.sqlind = &nullFlags[i];
        var.sqlscale = 0;
        if (value == nullptr || value->kind == SqlValue::Kind::Null) {
            nullFlags[i] = -1;
            var.sqltype = SQL_TEXT | 1;
            var.sqlsubtype = 0;
            var.sqllen = 0;
            var.sqldata = &empty;
        } else if (value->kind == SqlValue::Kind::Native) {
            // The value in its own type; the server converts it.
            var.sqltype = static_cast<ISC_SHORT>(value->type | 1);
            var.sqlsubtype = 0;
            var.sqlscale = value->scale;
            var.sqllen = static_cast<ISC_SHORT>(value->text.size());
            var.sqldata = value->text.empty() ? &empty : const_cast<char*>(value->text.data());
        } else if (value->kind == SqlValue::Kind::Double) {
            var.sqltype = SQL_DOUBLE | 1;
            var.sqlsubtype = 0;
            var.sqllen = sizeof(double);
            var.sqldata = reinterpret_cast<char*>(const_cast<double*>(&value->number));
        } else if (inputs_[i].type == SQL_BLOB && value->text.size() > 32767) {
            // Long values go segment by segment; shorter ones travel as text
            // and the server makes the blob, which spares the round trips of
            // creating and closing it.
            blobIds[i] = writeBlob(attachment, transaction, value->text);
            var.sqltype = SQL_BLOB | 1;
            var.sqllen = sizeof(ISC_QUAD);
            var.sqldata = reinterpret_cast<char*>(&blobIds[i]);
        } else {
            const std::string& text = value->text;
            if (text.size() > 32767) throw EIBError("Parameter value is too long (" + std::to_string(text.size()) + " bytes)");
            var.sqltype = SQL_TEXT | 1;
            var.sqlsubtype = isTextType(inputs_[i].type) ? inputs_[i].subType : 0;
            var.sqllen = static_cast<ISC_SHORT>(text.size());
            var.sqldata = text.empty() ? &empty : const_cast<char*>(text.data());
        }
    }
    XSQLDA* in = inputs_.empty() ? nullptr : in_.get();
    executed_ = false;
    if (type_ == kExecProcedure && !layout_.columns().empty()) {
        handle_.executeSingleton(transaction, dialect, in, out_.get());
        readBlobs(attachment, transaction);
        singletonPending_ = true;
    } else {
        handle_.execute(transaction, dialect, in);
        cursorOpen_ = (type_ == kSelect || type_ == kSelectForUpdate) && !layout_.columns().empty();
    }
    executed_ = true;
}

bool Statement::fetch(isc_db_handle* attachment, isc_tr_handle* transaction, int dialect) {
    if (singletonPending_) {
        singletonPending_ = false;
        return true;
    }
    if (!cursorOpen_) return false;
    if (!handle_.fetch(dialect, out_.get())) {
        closeCursor();
        return false;
    }
    readBlobs(attachment, transaction);
    return true;
}

void Statement::readBlobs(isc_db_handle* attachment, isc_tr_handle* transaction) {
    rowBlobs_.clear();
    for (int index : layout_.blobColumns()) {
        const Column& column = layout_.columns()[static_cast<std::size_t>(index)];
        if (RecordLayout::isNull(record(), column)) continue;
        ISC_QUAD id;
        std::memcpy(&id, record() + column.data, sizeof id);
        rowBlobs_.push_back(readBlob(attachment, transaction, id));
        RecordLayout::setBlobText(record(), column, &rowBlobs_.back());
    }
}

void Statement::closeCursor() noexcept {
    if (cursorOpen_) handle_.closeCursor();
    cursorOpen_ = false;
    singletonPending_ = false;
}

long long Statement::rowsAffected() {
    if (!executed_ || !prepared_) return -1;
    unsigned char item;
    switch (type_) {
    case kSelect:
    case kSelectForUpdate: item = isc_info_req_select_count; break;
    case isc_info_sql_stmt_insert: item = isc_info_req_insert_count; break;
    case isc_info_sql_stmt_update: item = isc_info_req_update_count; break;
    case isc_info_sql_stmt_delete: item = isc_info_req_delete_count; break;
    default: return -1;
    }
    const std::string items{static_cast<char>(isc_info_sql_records), static_cast<char>(isc_info_sql_get_plan)};
    std::string answer = handle_.info(items);
    plan_ = planText(answer);
    auto records = infoItem(answer, isc_info_sql_records);
    if (!records) return -1;
    auto count = infoItem(*records, item);
    return count ? infoInteger(*count) : 0;
}

}  // namespace ibx::detail
