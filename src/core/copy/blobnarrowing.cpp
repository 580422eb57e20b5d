/*
 * Builds the select that reads a table and tells the caller where each wanted column lands in the
 * result. Columns are split into those the dialect can name and those it can't; the named ones
 * come first, the others are picked out of r.* behind them. Text BLOBs among the named ones are
 * cast to VARCHAR, at widths the caller gives or at the longest value found by a query run
 * beforehand on the same transaction.
 */
#include "core/copy/blobnarrowing.h"

#include "core/copy/sqlnames.h"

#include <algorithm>

namespace copy {

namespace {

// The longest value of each text BLOB of `blobs`, in bytes.
std::vector<std::int64_t> longestValues(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                        const std::string& from, const std::vector<std::string>& blobs) {
    // One aggregate select covers all the BLOBs, so the table is scanned once; result i belongs to
    // blobs[i].
    std::string select = "select ";
    for (std::size_t i = 0; i < blobs.size(); ++i)
        select += (i ? ", " : "") + std::string("max(octet_length(") + blobs[i] + "))";
    ibx::TIBQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    query.SQL() = {select + from};
    query.Open();
    std::vector<std::int64_t> longest;
    for (std::size_t i = 0; i < blobs.size(); ++i) longest.push_back(query.Fields(static_cast<int>(i)).AsInt64());
    query.Close();
    return longest;
}

}  // namespace

DataSelect dataSelect(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction, const std::string& table,
                      const std::vector<std::string>& columns, const std::vector<ColumnInfo>& info,
                      const std::vector<std::int64_t>* widths) {
    const int dialect = database.SQLDialect();
    const std::string from = " from " + sqlName(table, dialect) + " r";
    DataSelect select{"select ", std::vector<int>(columns.size(), 0), std::vector<std::int64_t>(columns.size(), -1)};
    // Without columns the select still yields one row for each row of the table.
    if (columns.empty()) return {"select 1" + from, {}, {}};
    // Named fields first; the columns dialect 1 cannot name come from r.*.
    std::vector<std::size_t> named, unnamed, blobs;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A text BLOB that lands here is never narrowed, since the cast needs its name.
        if (dialect < 3 && !plainIdentifier(columns[i])) {
            unnamed.push_back(i);
            continue;
        }
        named.push_back(i);
        const ColumnInfo* found = findColumn(info, columns[i]);
        if (found && found->textBlob) blobs.push_back(i);
    }
    if (widths) {
        for (std::size_t i : blobs) select.widths[i] = widths->at(i);
    } else if (!blobs.empty()) {
        std::vector<std::string> names;
        names.reserve(blobs.size());
        for (std::size_t i : blobs) names.push_back(sqlName(columns[i], dialect));
        const std::vector<std::int64_t> longest = longestValues(database, transaction, from, names);
        // 32765 bytes is the longest VARCHAR: a longest value of 120 gives varchar(120), one of
        // 40000 leaves the width at -1 and the column is read as a BLOB. A longest value of 0 is
        // raised to 1, as varchar(0) can't be declared.
        for (std::size_t k = 0; k < blobs.size(); ++k)
            if (longest[k] <= 32765) select.widths[blobs[k]] = std::max<std::int64_t>(longest[k], 1);
    }
    int field = 0;
    for (std::size_t i : named) {
        if (field > 0) select.sql += ", ";
        const std::string name = sqlName(columns[i], dialect);
        if (select.widths[i] < 0)
            select.sql += name;
        else
            select.sql += "cast(" + name + " as varchar(" + std::to_string(select.widths[i]) + "))";
        select.fields[i] = field++;
    }
    if (!unnamed.empty()) {
        select.sql += named.empty() ? "r.*" : ", r.*";
        // `field` now counts the named fields, which is where r.* starts. With A and YEAR wanted
        // from a table of A, YEAR, B, A is field 0 and YEAR is 1 + 1 = 2. This holds only while
        // `info` lists every column in table order, computed ones included.
        for (std::size_t i : unnamed) {
            const auto at =
                std::find_if(info.begin(), info.end(), [&](const ColumnInfo& c) { return c.name == columns[i]; });
            select.fields[i] = field + static_cast<int>(at - info.begin());
        }
    }
    select.sql += from;
    return select;
}

}  // namespace copy
