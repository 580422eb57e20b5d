#pragma once
// Parameter lines ("name=value", one per line) and the parameter blocks of
// the client library built from them.

#include <string>
#include <string_view>
#include <vector>

namespace ibx::detail {

// Splits text at CR LF or LF; a line break at the end makes no empty line.
std::vector<std::string> splitLines(std::string_view text);

// Each line followed by `separator`, or (trailing = false) lines joined by it.
std::string joinLines(const std::vector<std::string>& lines, std::string_view separator, bool trailing);

// Database parameter block from "user_name=", "password=", "lc_ctype=",
// "sql_role_name=", "num_buffers=" and "sql_dialect=" lines (names without
// regard to case, "isc_dpb_" prefix optional; blank lines skipped).  An
// unknown name or a bad number throws EIBError naming the parameter; values
// never appear in an error text.
std::string buildDpb(const std::vector<std::string>& lines);

// Transaction parameter block from lines such as "read_committed",
// "rec_version" and "nowait" ("isc_tpb_" prefix optional).  No lines: empty
// block, the server's default (concurrency, wait, write).
std::string buildTpb(const std::vector<std::string>& lines);

}  // namespace ibx::detail
