/*
 * Turns lists of "name=value" lines into the binary parameter blocks for attaching to a database
 * and starting a transaction, and converts between text and lists of lines. Each non-blank line
 * goes through parseLine(), and its key then selects the item byte and how the value is encoded.
 * An unknown name or an unusable value throws, so no partial block is returned.
 */
#include "core/ibx/detail/paramblock.h"

#include "core/ibx/EIBError.h"

#include <ibase.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace ibx::detail {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

struct Line {
    std::string name;        // as written, for error texts
    std::string key;         // lower case, prefix removed
    std::string_view value;  // everything after the first "="
};

// With the prefix "isc_dpb_", the line " ISC_DPB_User_Name=Ann" gives the name
// "ISC_DPB_User_Name", the key "user_name" and the value "Ann". Without "=" the whole line is the
// name and the value is empty. The value is a view, so the line must outlive the result.
Line parseLine(std::string_view line, std::string_view prefix) {
    auto eq = line.find('=');
    std::string_view name = trim(line.substr(0, eq));
    Line parsed{std::string(name), lower(name),
                eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1)};
    if (parsed.key.compare(0, prefix.size(), prefix) == 0) parsed.key.erase(0, prefix.size());
    return parsed;
}

void addString(std::string& dpb, char item, const Line& line) {
    std::string_view value = line.value;
    // Only a line-end remnant is removed; spaces stay, as they may belong to the value.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    // The length is stored in a single byte, so 255 is the most it can express.
    if (value.size() > 255) throw EIBError("Value of database parameter " + line.name + " is too long");
    dpb += item;
    dpb += static_cast<char>(value.size());
    dpb += value;
}

void addInteger(std::string& dpb, char item, const Line& line) {
    std::string_view text = trim(line.value);
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number that fits 32 signed bits: " 2048 " passes, while an empty
    // value, "12x" and 3000000000 are refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw EIBError("Invalid value for database parameter " + line.name);
    dpb += item;
    dpb += static_cast<char>(4);
    // Lowest byte first, after the length 4: the value 300 becomes 44, 1, 0, 0. The unsigned cast
    // gives negative values their two's complement bytes.
    for (int shift = 0; shift < 32; shift += 8)
        dpb += static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF);
}

}  // namespace

// Accepts LF and CRLF line ends. Empty lines in between are kept, but a final line end adds none:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// With the separator ";" the lines "a" and "b" become "a;b", or "a;b;" when trailing is set.
std::string joinLines(const std::vector<std::string>& lines, std::string_view separator, bool trailing) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && !trailing) text += separator;
        text += lines[i];
        if (trailing) text += separator;
    }
    return text;
}

std::string buildDpb(const std::vector<std::string>& lines) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    for (const auto& text : lines) {
        if (trim(text).empty()) continue;
        Line line = parseLine(text, "isc_dpb_");
        if (line.key == "user_name")
            addString(dpb, isc_dpb_user_name, line);
        else if (line.key == "password")
            addString(dpb, isc_dpb_password, line);
        else if (line.key == "lc_ctype")
            addString(dpb, isc_dpb_lc_ctype, line);
        else if (line.key == "sql_role_name")
            addString(dpb, isc_dpb_sql_role_name, line);
        else if (line.key == "num_buffers")
            addInteger(dpb, isc_dpb_num_buffers, line);
        else if (line.key == "sql_dialect")
            addInteger(dpb, isc_dpb_sql_dialect, line);
        else
            throw EIBError("Unknown database parameter: " + line.name);
    }
    return dpb;
}

std::string buildTpb(const std::vector<std::string>& lines) {
    static constexpr std::pair<std::string_view, char> kItems[] = {
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"nowait", isc_tpb_nowait},
        {"wait", isc_tpb_wait},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
    };
    std::string tpb;
    for (const auto& text : lines) {
        if (trim(text).empty()) continue;
        Line line = parseLine(text, "isc_tpb_");
        if (line.key == "lock_timeout") {  // seconds a lock conflict waits; needs "wait"
            addInteger(tpb, isc_tpb_lock_timeout, line);
            continue;
        }
        auto found = std::find_if(std::begin(kItems), std::end(kItems),
                                  [&](const auto& item) { return item.first == line.key; });
        if (found == std::end(kItems)) throw EIBError("Unknown transaction parameter: " + line.name);
        // Such an item is a single byte without length or value, and the items keep the order of
        // the lines.
        tpb += found->second;
    }
    // The version byte is added only when there are items, so a list that is empty or blank gives
    // an empty block. buildDpb() in contrast returns at least its version byte.
    if (!tpb.empty()) tpb.insert(tpb.begin(), static_cast<char>(isc_tpb_version3));
    return tpb;
}

}  // namespace ibx::detail
