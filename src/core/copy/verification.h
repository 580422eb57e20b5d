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
//
// After the last table the engine checks each table that matched once
// more: one whose row count or record versions have moved since is
// compared again in full.

#include "core/copy/blobnarrowing.h"
#include "core/copy/connections.h"

#include <QString>
#include <cstdint>
#include <memory>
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
    // What the final check needs: how the target was read, and the
    // target's row count and highest record version before it was read.
    std::string targetSelect;
    long long stampRows = 0;
    std::int64_t stampVersion = 0;
};

// The source's side of a comparison, summed from the rows as the copy
// reads and sends them, so that the comparison need not read the source
// again.
class SourceSum {
public:
    SourceSum();
    ~SourceSum();
    SourceSum(SourceSum&&) noexcept;
    SourceSum& operator=(SourceSum&&) noexcept;

    // The row's fields, in column order, once the target's column types are
    // known (as the copy's INSERT describes them).
    void Add(const std::vector<ibx::TField>& fields, const std::vector<ibx::SqlType>& target);

private:
    friend TableComparison compareCopy(CopyConnections&, const std::string&, const DataSelect&,
                                       const std::vector<std::string>&, const SourceSum*);
    struct Rules;
    std::unique_ptr<Rules> rules_;
    long long rows_ = 0;
    std::uint64_t sum_ = 0;
};

// Compares `table` (unpadded name) of the target with the rows that
// `sourceSelect` (the copy's select of `columns` on the source) gives, or,
// where `summed` holds them, with the rows the copy sent.
TableComparison compareCopy(CopyConnections& c, const std::string& table, const DataSelect& sourceSelect,
                            const std::vector<std::string>& columns, const SourceSum* summed = nullptr);

// Whether the target's `table` has not changed since `earlier` compared
// it: the same row count and no record version newer than then (every
// insert, update or delete since, by anyone, makes one or changes the
// count).
bool unchangedSince(CopyConnections& c, const std::string& table, const TableComparison& earlier);

}  // namespace copy
