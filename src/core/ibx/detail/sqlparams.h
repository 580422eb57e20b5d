#pragma once
// Named parameters in SQL text.  ":name" outside string literals, quoted
// identifiers and comments becomes "?"; the names are returned in order of
// position (a name used twice appears twice).

#include <string>
#include <string_view>
#include <vector>

namespace ibx::detail {

struct ParsedSql {
    std::string text;                    // the text the server gets
    std::vector<std::string> positions;  // parameter name of each "?"
};

ParsedSql replaceNamedParams(std::string_view sql);

}  // namespace ibx::detail
