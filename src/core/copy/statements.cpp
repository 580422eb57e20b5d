#include "core/copy/statements.h"

#include "core/copy/sqlnames.h"

namespace copy {

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

std::string textLiteral(std::string_view text) {
    // NUL ends a statement's text, and interactive SQL reads a CR before a
    // line break as part of the line's end: both go as ASCII_CHAR.
    constexpr std::string_view kSpecial("\0\r", 2);
    if (text.find_first_of(kSpecial) == std::string_view::npos) return quoted(text);
    std::string out;
    auto join = [&out](std::string_view piece) {
        if (!out.empty()) out += " || ";
        out += piece;
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t special = text.find_first_of(kSpecial, start);
        const std::string_view piece =
            text.substr(start, special == std::string_view::npos ? std::string_view::npos : special - start);
        if (!piece.empty()) join(quoted(piece));
        if (special == std::string_view::npos) break;
        join(text[special] == '\0' ? "ASCII_CHAR(0)" : "ASCII_CHAR(13)");
        start = special + 1;
    }
    return out;
}

std::string hexLiteral(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "x'";
    out.reserve(bytes.size() * 2 + 3);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + '\'';
}

std::string BuildInsertHead(const std::string& table, const std::vector<std::string>& columns) {
    std::string head = "insert into " + sqlName(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) head += ',';
        head += sqlName(columns[i]);
    }
    return head + ") values (";
}

std::string BuildInsertValues(const std::string& head, const std::vector<OutputValue>& values) {
    std::string out = head;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        const OutputValue& value = values[i];
        if (value.kind == OutputValue::Kind::Binary) {
            out += hexLiteral(value.bytes);
            continue;
        }
        out += value.kind == OutputValue::Kind::Text ? textLiteral(value.bytes) : std::string("null");
    }
    return out + ");";
}

std::string BuildCsvHeader(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ',';
        out += quoted(unpadded(columns[i]));
    }
    return out;
}

std::string BuildCsvRow(const std::vector<OutputValue>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        const OutputValue& value = values[i];
        switch (value.kind) {
        case OutputValue::Kind::Null: out += "null"; break;
        case OutputValue::Kind::Binary: out += hexLiteral(value.bytes); break;
        case OutputValue::Kind::Text: out += textLiteral(trimValue(value.bytes)); break;
        }
    }
    return out;
}

}  // namespace copy
