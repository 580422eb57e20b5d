#include "core/ibx/detail/Record.h"

#include "core/platform/cp932bytes.h"

#include <algorithm>
#include <cstring>

namespace ibx::detail {

static_assert(sizeof(const std::string*) <= sizeof(ISC_QUAD), "a blob slot must hold a pointer");

namespace {

std::size_t alignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

Firebird::IMessageMetadata* RecordLayout::build(Firebird::IMessageMetadata* described, ApiStatus& status) {
    clear();
    const unsigned count = described->getCount(status());
    status.check();
    ApiRef<Firebird::IMetadataBuilder> builder(described->getBuilder(status()));
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        column.name = described->getAlias(status(), i);
        column.type = static_cast<short>(described->getType(status(), i) & ~1);
        const unsigned length = described->getLength(status(), i);
        const unsigned charSet = described->getCharSet(status(), i);
        status.check();
        // As the handle calls describe them: a text's character set in its
        // sub-type, a BLOB's in its scale.
        const bool text = column.type == SQL_TEXT || column.type == SQL_VARYING;
        column.subType = static_cast<short>(text ? charSet : described->getSubType(status(), i));
        column.scale = static_cast<short>(column.type == SQL_BLOB ? charSet : described->getScale(status(), i));
        status.check();
        // A text reaches 65,535 bytes, but the row of the handle calls, which
        // the rest of this layer reads, holds at most 32,767: such a column
        // is fetched as a text BLOB (the server converts it), with the whole
        // value and its character set.
        if (text && length > 32767) {
            column.type = SQL_BLOB;
            column.scale = static_cast<short>(charSet & 0xFF);
            column.subType = isc_blob_text;
            builder->setType(status(), i, SQL_BLOB | 1);
            builder->setSubType(status(), i, isc_blob_text);
            builder->setCharSet(status(), i, charSet & 0xFF);
            builder->setLength(status(), i, sizeof(ISC_QUAD));
        } else {
            // Every column gets a null indicator, nullable or not.
            builder->setType(status(), i, static_cast<unsigned>(column.type | 1));
        }
        status.check();
        column.length = static_cast<unsigned short>(column.type == SQL_BLOB ? sizeof(ISC_QUAD) : length);
        if (column.type == SQL_BLOB) blobColumns_.push_back(static_cast<int>(i));
        columns_.push_back(std::move(column));
    }
    ApiRef<Firebird::IMessageMetadata> message(builder->getMetadata(status()));
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        columns_[i].data = message->getOffset(status(), i);
        columns_[i].nullFlag = message->getNullOffset(status(), i);
        status.check();
    }
    size_ = alignUp(message->getMessageLength(status()), 8);
    status.check();
    Firebird::IMessageMetadata* result = message.get();
    message.forget();
    return result;
}

bool RecordLayout::isNull(const char* record, const Column& column) {
    short flag;
    std::memcpy(&flag, record + column.nullFlag, sizeof flag);
    return flag < 0;
}

const std::string* RecordLayout::blobText(const char* record, const Column& column) {
    const std::string* text;
    std::memcpy(&text, record + column.data,
                sizeof text);  // NOLINT(bugprone-sizeof-expression): the slot holds a pointer
    return text;
}

void RecordLayout::setBlobText(char* record, const Column& column, const std::string* text) {
    std::memcpy(record + column.data, &text,
                sizeof text);  // NOLINT(bugprone-sizeof-expression): the slot holds a pointer
}

// Where several columns share a name, the first one wins; no match gives -1.
int findColumn(const RecordLayout& layout, std::string_view name) {
    const auto& columns = layout.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (platform::sameIgnoringCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace ibx::detail
