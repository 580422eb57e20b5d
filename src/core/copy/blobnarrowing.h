#pragma once
// The select that reads a table's rows from the source.  Text BLOBs of
// character set NONE whose longest value fits a VARCHAR are read as one:
// through the server each BLOB read otherwise costs three round trips of
// its own.  The values are the same bytes either way.

#include "core/copy/connections.h"

#include <string>
#include <vector>

namespace copy {

// Selects `columns` (unpadded names, in this order) of `table` on the
// source connection `database`, whose catalogue says `info` of them.
std::string dataSelect(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction, const std::string& table,
                       const std::vector<std::string>& columns, const std::vector<ColumnInfo>& info);

}  // namespace copy
