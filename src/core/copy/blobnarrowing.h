#pragma once
// The select that reads a table's rows from the source.  Text BLOBs of
// character set NONE whose longest value fits a VARCHAR are read as one:
// through the server each BLOB read otherwise costs three round trips of
// its own.  The values are the same bytes either way.

#include "core/copy/connections.h"

#include <cstdint>
#include <string>
#include <vector>

namespace copy {

// The select and, for each column asked for, the position of its field.
// In dialect 1 a column whose name cannot be written there (a keyword such
// as YEAR, which only a quoted identifier of dialect 3 could write) is read
// through "r.*", after the named fields: its field is the column's place
// in the table.
struct DataSelect {
    std::string sql;
    std::vector<int> fields;
    std::vector<std::int64_t> widths;  // for each column, the VARCHAR a text BLOB is read as, or -1
};

// Selects `columns` (unpadded names) of `table` on the connection
// `database`, whose catalogue says `info` of all its columns, in order.
// With `widths` (one for each column) a text BLOB is read as the VARCHAR
// given there, without asking for the longest value: the target's copy of
// the source's values fits where the source's did, and a longer value
// fails the select.
DataSelect dataSelect(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction, const std::string& table,
                      const std::vector<std::string>& columns, const std::vector<ColumnInfo>& info,
                      const std::vector<std::int64_t>* widths = nullptr);

}  // namespace copy
