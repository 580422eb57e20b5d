#include "core/copy/blobnarrowing.h"

#include "core/copy/sqlnames.h"

#include <algorithm>

namespace copy {

namespace {

// The longest value of each text BLOB of `blobs`, in bytes.
std::vector<std::int64_t> longestValues(ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                                        const std::string& from, const std::vector<std::string>& blobs) {
    std::string select = "select ";
    for (std::size_t i = 0; i < blobs.size(); ++i) select += (i ? ", " : "") + std::string("max(octet_length(") + blobs[i] + "))";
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
                      const std::vector<std::string>& columns, const std::vector<ColumnInfo>& info) {
    const int dialect = database.SQLDialect();
    const std::string from = " from " + sqlName(table, dialect) + " r";
    if (columns.empty()) return {"select 1" + from, {}};
    // Named fields first; the columns dialect 1 cannot name come from r.*.
    std::vector<std::string> names, blobs;
    std::vector<std::size_t> unnamed;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (dialect < 3 && !plainIdentifier(columns[i])) {
            unnamed.push_back(i);
            continue;
        }
        names.push_back(sqlName(columns[i], dialect));
        const ColumnInfo* found = findColumn(info, columns[i]);
        if (found && found->textBlob) blobs.push_back(names.back());
    }
    std::vector<std::int64_t> longest;
    if (!blobs.empty()) longest = longestValues(database, transaction, from, blobs);
    DataSelect select{"select ", std::vector<int>(columns.size(), 0)};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) select.sql += ", ";
        const auto blob = std::find(blobs.begin(), blobs.end(), names[i]);
        const std::int64_t length = blob == blobs.end() ? -1 : longest[static_cast<std::size_t>(blob - blobs.begin())];
        if (length < 0 || length > 32765)
            select.sql += names[i];
        else
            select.sql += "cast(" + names[i] + " as varchar(" + std::to_string(std::max<std::int64_t>(length, 1)) + "))";
    }
    int field = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (std::find(unnamed.begin(), unnamed.end(), i) == unnamed.end()) select.fields[i] = field++;
    if (!unnamed.empty()) {
        select.sql += names.empty() ? "r.*" : ", r.*";
        for (std::size_t i : unnamed) {
            const auto at = std::find_if(info.begin(), info.end(), [&](const ColumnInfo& c) { return c.name == columns[i]; });
            select.fields[i] = field + static_cast<int>(at - info.begin());
        }
    }
    select.sql += from;
    return select;
}

}  // namespace copy
