#pragma once
// The check after a DB update: does the target hold what the source's
// values become in the target's columns?  Every column the copy wrote is
// compared, row for row as a whole (the order of the rows does not count):
// - text into a text column: both trimmed, a blank as null (the rule for
//   text values);
// - another value into a text column (CHAR, VARCHAR, BLOB): its display
//   form, trimmed;
// - anything else: the source value converted by the target's server into
//   the target column's type (the conversion the copy's statement had the
//   server make), compared exactly; binary values byte for byte.  A column
//   of the same type on both sides needs no conversion.

#include "core/copy/connections.h"

#include <string>
#include <vector>

namespace copy {

struct TableComparison {
    long long sourceRows = 0;
    long long targetRows = 0;
    bool same = false;
};

// Compares `table` (unpadded name) of the target with the rows that
// `sourceSelect` (the copy's select of `columns` on the source) gives.
TableComparison compareCopy(CopyConnections& c, const std::string& table, const std::string& sourceSelect,
                            const std::vector<std::string>& columns);

}  // namespace copy
