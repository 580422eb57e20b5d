/*
 * Takes single values out of the item lists that the client library's information calls return.
 * One walk over a list serves both questions asked of it: whether it was cut, and where an item
 * is. The databaseInfo functions build a request, make the call and pick their integers out
 * through infoItem.
 */
#include "core/ibx/detail/infobuffer.h"

namespace ibx::detail {

namespace {

// Calls `visit(item, data)` for each item; stops at the end, at a cut or
// when `visit` returns true.  Returns the byte that stopped the walk.
template <typename Visit>
unsigned char walk(std::string_view answer, Visit visit) {
    std::size_t pos = 0;
    while (pos < answer.size()) {
        auto item = static_cast<unsigned char>(answer[pos]);
        if (item == isc_info_end || item == isc_info_truncated) return item;
        // An item is one code byte, two length bytes and the data; with 4 bytes of data the next
        // item starts 7 bytes on. A header or data running past the end counts as a cut, and so
        // does a list without an end marker.
        if (pos + 3 > answer.size()) return isc_info_truncated;
        auto length = static_cast<std::size_t>(infoInteger(answer.substr(pos + 1, 2)));
        if (pos + 3 + length > answer.size()) return isc_info_truncated;
        if (visit(item, answer.substr(pos + 3, length))) return item;
        pos += 3 + length;
    }
    return isc_info_truncated;
}

}  // namespace

bool infoTruncated(std::string_view answer) {
    return walk(answer, [](unsigned char, std::string_view) { return false; }) == isc_info_truncated;
}

// The view points into the caller's answer, which must outlive it. The first match wins, and an
// item behind a cut is not found.
std::optional<std::string_view> infoItem(std::string_view answer, unsigned char item) {
    std::optional<std::string_view> found;
    walk(answer, [&](unsigned char current, std::string_view data) {
        if (current == item) found = data;
        return found.has_value();
    });
    return found;
}

}  // namespace ibx::detail

#include "core/ibx/detail/Status.h"

namespace ibx::detail {

std::int64_t databaseInfo(isc_db_handle* attachment, unsigned char item) {
    const char items[] = {static_cast<char>(item), static_cast<char>(isc_info_end)};
    char answer[64];
    Status status;
    isc_database_info(status.get(), attachment, sizeof items, items, sizeof answer, answer);
    status.check();
    auto data = infoItem(std::string_view(answer, sizeof answer), item);
    if (!data) throw EIBError("The server gave no answer to database information item " + std::to_string(item));
    return infoInteger(*data);
}

std::vector<std::int64_t> databaseInfo(isc_db_handle* attachment, std::initializer_list<unsigned char> items) {
    std::string request;
    for (unsigned char item : items) request.push_back(static_cast<char>(item));
    request.push_back(static_cast<char>(isc_info_end));
    char answer[256];
    Status status;
    isc_database_info(status.get(), attachment, static_cast<short>(request.size()), request.data(), sizeof answer,
                      answer);
    status.check();
    std::vector<std::int64_t> values;
    // Goes by the order of the request, so the values match `items` one to one whatever order the
    // server answered in; one missing item fails the whole call.
    for (unsigned char item : items) {
        auto data = infoItem(std::string_view(answer, sizeof answer), item);
        if (!data) throw EIBError("The server gave no answer to database information item " + std::to_string(item));
        values.push_back(infoInteger(*data));
    }
    return values;
}

}  // namespace ibx::detail
