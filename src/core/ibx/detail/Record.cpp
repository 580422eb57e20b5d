#include "core/ibx/detail/Record.h"

#include "core/platform/cp932bytes.h"

#include <algorithm>
#include <cstring>

namespace ibx::detail {

static_assert(sizeof(const std::string*) <= sizeof(ISC_QUAD), "a blob slot must hold a pointer");

namespace {

std::size_t alignUp(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

void RecordLayout::build(XSQLDA* out) {
    clear();
    std::size_t offset = 0;
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& var = out->sqlvar[i];
        Column column;
        column.name.assign(var.aliasname, static_cast<std::size_t>(var.aliasname_length));
        column.type = static_cast<short>(var.sqltype & ~1);
        column.subType = var.sqlsubtype;
        column.scale = var.sqlscale;
        // The description's length is a signed word, but a text reaches
        // 65,535 bytes (one of 40,000 reads as -25,536), and the client
        // library cannot fetch one longer than 32,767 bytes into its row:
        // such a column is fetched as a text BLOB (the server converts it),
        // with the whole value and its character set.
        if ((column.type == SQL_TEXT || column.type == SQL_VARYING) && var.sqllen < 0) {
            column.type = SQL_BLOB;
            column.scale = static_cast<short>(var.sqlsubtype & 0xFF);
            column.subType = isc_blob_text;
            var.sqlsubtype = isc_blob_text;
            var.sqlscale = column.scale;
            var.sqllen = sizeof(ISC_QUAD);
        }
        column.length = static_cast<unsigned short>(var.sqllen);
        std::size_t bytes = std::size_t{column.length} + (column.type == SQL_VARYING ? 2 : 0);
        offset = alignUp(offset, 8);
        column.data = offset;
        offset = alignUp(offset + bytes, 2);
        column.nullFlag = offset;
        offset += sizeof(short);
        if (column.type == SQL_BLOB) blobColumns_.push_back(i);
        // Every column gets a null indicator, nullable or not.
        var.sqltype = static_cast<ISC_SHORT>(column.type | 1);
        columns_.push_back(std::move(column));
    }
    size_ = alignUp(offset, 8);
}

void RecordLayout::bind(XSQLDA* out, char* record) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        out->sqlvar[i].sqldata = record + columns_[i].data;
        out->sqlvar[i].sqlind = reinterpret_cast<ISC_SHORT*>(record + columns_[i].nullFlag);
    }
}

bool RecordLayout::isNull(const char* record, const Column& column) {
    short flag;
    std::memcpy(&flag, record + column.nullFlag, sizeof flag);
    return flag < 0;
}

const std::string* RecordLayout::blobText(const char* record, const Column& column) {
    const std::string* text;
    std::memcpy(&text, record + column.data, sizeof text);
    return text;
}

void RecordLayout::setBlobText(char* record, const Column& column, const std::string* text) {
    std::memcpy(record + column.data, &text, sizeof text);
}

int findColumn(const RecordLayout& layout, std::string_view name) {
    const auto& columns = layout.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (platform::sameIgnoringCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace ibx::detail
