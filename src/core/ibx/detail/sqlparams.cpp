#include "core/ibx/detail/sqlparams.h"

#include "core/platform/cp932bytes.h"

namespace ibx::detail {

namespace {

bool isNameChar(char c) { return platform::isIdentifierByte(static_cast<unsigned char>(c)); }

}  // namespace

ParsedSql replaceNamedParams(std::string_view sql) {
    ParsedSql parsed;
    parsed.text.reserve(sql.size());
    std::size_t i = 0;
    auto copyUntil = [&](std::size_t end) {
        end = end == std::string_view::npos ? sql.size() : end;
        parsed.text.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        // A byte of 0x80 or above before "q'" is a lead byte of code page 932, not a word boundary.
        bool wordStart = i == 0 || (!isNameChar(sql[i - 1]) && static_cast<unsigned char>(sql[i - 1]) < 0x80);
        if ((c == 'q' || c == 'Q') && next == '\'' && wordStart && i + 2 < sql.size()) {
            // Q'x ... x': the literal ends at the closing delimiter followed by a quote.
            char close = platform::qLiteralClosing(sql[i + 2]);
            std::size_t end = i + 3;
            while (end + 1 < sql.size() && !(sql[end] == close && sql[end + 1] == '\'')) ++end;
            copyUntil(end + 1 < sql.size() ? end + 2 : sql.size());
        } else if (c == '\'' || c == '"') {
            // A doubled quote inside is two literals in a row: the same result.
            std::size_t end = sql.find(c, i + 1);
            copyUntil(end == std::string_view::npos ? end : end + 1);
        } else if (c == '-' && next == '-') {
            copyUntil(sql.find('\n', i));
        } else if (c == '/' && next == '*') {
            std::size_t end = sql.find("*/", i + 2);
            copyUntil(end == std::string_view::npos ? end : end + 2);
        } else if (c == ':' && isNameChar(next)) {
            std::size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end])) ++end;
            parsed.positions.emplace_back(sql.substr(i + 1, end - i - 1));
            parsed.text += '?';
            i = end;
        } else {
            parsed.text += c;
            ++i;
        }
    }
    return parsed;
}

}  // namespace ibx::detail
