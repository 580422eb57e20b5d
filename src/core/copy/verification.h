#pragma once
// The check after a DB update: does the target hold the source's values?
// Each target value is compared with its source value in the source
// column's own type: the target value is taken back into that type and
// must give exactly the source value.  A target value that the source type
// cannot hold (1.23 for 1.2345, a time for a time stamp, 42 for the text
// '0042') differs, so a change made by the copy, by the target's types or
// by the target's triggers is found.  Only a CHAR column's trailing blanks
// do not count: they are its pad.
//
// The whole table is compared row for row as a multiset (the order of the
// rows does not count): a count and a checksum.  When they differ, the
// rows are read once more, in key order where the source has a primary key
// among the copied columns, else in the order they come, and the differing
// values are counted and the first few kept.

#include "core/copy/blobnarrowing.h"
#include "core/copy/connections.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace copy {

// One value that differs: its column, where it is (the key's values or the
// row's number) and both values as text.
struct ValueDifference {
    std::string column;
    QString where;
    QString source, target;
};

// The first differences a comparison keeps.
inline constexpr std::size_t kShownDifferences = 5;

struct TableComparison {
    long long sourceRows = 0;
    long long targetRows = 0;
    bool same = false;
    long long differingValues = 0;          // when not the same: values that differ (a missing row counts once)
    std::vector<ValueDifference> examples;  // the first of them
    // What the final check compares the target with again.
    std::vector<ibx::SqlType> sourceTypes;
    std::uint64_t sum = 0;
};

// Compares `table` (unpadded name) of the target with the rows that
// `sourceSelect` (the copy's select of `columns` on the source) gives.
TableComparison compareCopy(CopyConnections& c, const std::string& table, const DataSelect& sourceSelect,
                            const std::vector<std::string>& columns);

// Whether the target's `table` still holds what `earlier` found there:
// its rows are read again and counted and summed as then.
bool stillSame(CopyConnections& c, const std::string& table, const std::vector<std::string>& columns,
               const TableComparison& earlier);

}  // namespace copy
