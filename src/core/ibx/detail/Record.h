#pragma once
// The layout of one fetched row in memory, shared by a statement's own row
// and the rows a dataset keeps: every column's value and its null flag at
// fixed offsets, so a row is copied with one memcpy.
//
// A BLOB column holds, in place of the blob id, a pointer to a std::string
// with the whole blob, read when the row was fetched; the string belongs to
// whoever keeps the row.  A text column longer than 32,767 bytes is such a
// column too (a text BLOB with the text's character set in its scale).

#include "core/ibx/detail/Api.h"

#include <ibase.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ibx::detail {

struct Column {
    std::string name;   // the alias the statement gives the column
    short type = 0;     // SQL_xxx without the null flag
    short subType = 0;  // character set of text, sub-type of blobs and numerics
    short scale = 0;
    unsigned short length = 0;  // bytes of the value as described (a VARCHAR without its length word)
    std::size_t data = 0;       // offset of the value in a row
    std::size_t nullFlag = 0;   // offset of the 16-bit null indicator
};

class RecordLayout {
public:
    // Takes the columns of a prepared statement's output and returns the
    // message its rows are fetched as: each column with a null indicator,
    // at the offsets this layout gives; a row has size() bytes, 8-aligned.
    Firebird::IMessageMetadata* build(Firebird::IMessageMetadata* described, ApiStatus& status);
    void clear() {
        columns_.clear();
        blobColumns_.clear();
        size_ = 0;
    }

    const std::vector<Column>& columns() const noexcept { return columns_; }
    const std::vector<int>& blobColumns() const noexcept { return blobColumns_; }
    std::size_t size() const noexcept { return size_; }

    static bool isNull(const char* record, const Column& column);
    static const std::string* blobText(const char* record, const Column& column);
    static void setBlobText(char* record, const Column& column, const std::string* text);

private:
    std::vector<Column> columns_;
    std::vector<int> blobColumns_;
    std::size_t size_ = 0;
};

// Position of the column whose alias is `name` (ASCII letters compared
// without regard to case), or -1.
int findColumn(const RecordLayout& layout, std::string_view name);

// A row that TField values read: the current row of a statement or dataset.
class RecordSource {
public:
    virtual const RecordLayout& layout() const = 0;
    // The current row, or nullptr when there is none (every field reads null).
    virtual const char* currentRecord() const = 0;

protected:
    ~RecordSource() = default;
};

}  // namespace ibx::detail
