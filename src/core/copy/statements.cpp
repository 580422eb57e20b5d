/*
 * Builds the output lines by escaping each value into a literal and joining the literals with
 * commas. An INSERT line is a head, which can serve many rows, followed by one value list. Values
 * are matched to columns by position alone, so callers must pass both in the same order.
 */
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
    // Empty text also leaves here, as ''; the loop below would give it no literal at all.
    if (text.find('\0') == std::string_view::npos) return quoted(text);
    std::string out;
    auto join = [&out](std::string_view piece) {
        if (!out.empty()) out += " || ";
        out += piece;
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        const std::string_view piece = text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
        // Empty pieces are skipped, so a NUL followed by ab gives ASCII_CHAR(0) || 'ab', and a
        // lone NUL gives just ASCII_CHAR(0).
        if (!piece.empty()) join(quoted(piece));
        if (nul == std::string_view::npos) break;
        join("ASCII_CHAR(0)");
        // After a NUL at the very end, start equals the text's size; the next pass finds an empty
        // piece and stops.
        start = nul + 1;
    }
    return out;
}

std::string hexLiteral(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "x'";
    out.reserve(bytes.size() * 2 + 3);
    for (char c : bytes) {
        // A plain char may be signed, and a byte such as 0xE9 would then give a negative index; as
        // unsigned it gives E and 9.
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
        // A null is given empty text so that it shares the branch of a blank text. Trimming comes
        // before the test, so a value of blanks alone also ends as null.
        const std::string text = value.kind == OutputValue::Kind::Text ? trimValue(value.bytes) : std::string();
        out += text.empty() ? std::string("null") : textLiteral(text);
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
