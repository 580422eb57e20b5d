#pragma once
// Reading the answers of isc_database_info and isc_dsql_sql_info: a list of
// (item byte, 16-bit little-endian length, data), closed by isc_info_end.

#include <ibase.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace ibx::detail {

// Little-endian integer of 1 to 8 bytes, as the info answers carry them.
inline std::int64_t infoInteger(std::string_view bytes) {
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(bytes.data()), static_cast<short>(bytes.size()));
}

// Whether the answer was cut short (an isc_info_truncated where an item should be).
bool infoTruncated(std::string_view answer);

// The data of the first `item` in the answer, or nothing.
std::optional<std::string_view> infoItem(std::string_view answer, unsigned char item);

}  // namespace ibx::detail

namespace ibx::detail {

// One numeric item of isc_database_info for the attachment.
std::int64_t databaseInfo(isc_db_handle* attachment, unsigned char item);
// Several items in one request; the values in the order asked.
std::vector<std::int64_t> databaseInfo(isc_db_handle* attachment, std::initializer_list<unsigned char> items);

}  // namespace ibx::detail
