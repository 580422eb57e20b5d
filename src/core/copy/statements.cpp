/*
 * Turns names and prepared values into lines of SQL text. An INSERT line starts from a head that
 * can be built once and reused for many rows, since BuildInsertValues copies it before adding to
 * it. Text literals share one splitting routine and differ only in the bytes it must write as
 * ASCII_CHAR; binary values go through hexLiteral in both outputs.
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

namespace {

// `text` quoted, with each of the bytes `special` written as ASCII_CHAR(n)
// between the quoted pieces.
std::string literalWith(std::string_view text, std::string_view special) {
    // Text without special bytes, the empty text included, takes this path and becomes one
    // literal. Past this line at least one ASCII_CHAR is written, so skipping empty pieces below
    // never leaves the result empty: a NUL followed by ab gives ASCII_CHAR(0) || 'ab'.
    if (text.find_first_of(special) == std::string_view::npos) return quoted(text);
    std::string out;
    auto join = [&out](std::string_view piece) {
        if (!out.empty()) out += " || ";
        out += piece;
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find_first_of(special, start);
        const std::string_view piece =
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!piece.empty()) join(quoted(piece));
        if (at == std::string_view::npos) break;
        join("ASCII_CHAR(" + std::to_string(static_cast<unsigned char>(text[at])) + ")");
        start = at + 1;
    }
    return out;
}

}  // namespace

// The length 1 is given because a view made from the bare literal would stop at the NUL and be
// empty.
std::string textLiteral(std::string_view text) { return literalWith(text, std::string_view("\0", 1)); }

// Interactive SQL also reads a CR before a line break as part of the line's
// end, so a statement writes it as ASCII_CHAR(13).
std::string statementLiteral(std::string_view text) { return literalWith(text, std::string_view("\0\r", 2)); }

std::string hexLiteral(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "x'";
    out.reserve(bytes.size() * 2 + 3);
    for (char c : bytes) {
        // Unsigned, because a negative char would index outside the digit table. Byte 0x4A gives
        // 4, then A.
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

// The values must match the head's columns in number and order; they are joined as they come.
std::string BuildInsertValues(const std::string& head, const std::vector<OutputValue>& values) {
    std::string out = head;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        const OutputValue& value = values[i];
        if (value.kind == OutputValue::Kind::Binary) {
            out += hexLiteral(value.bytes);
            continue;
        }
        out += value.kind == OutputValue::Kind::Text ? statementLiteral(value.bytes) : std::string("null");
    }
    return out + ");";
}

std::string BuildCsvHeader(const std::vector<std::string>& columns) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ',';
        // Here a name is a text value, so it gets single quotes and not sqlName's identifier
        // quoting.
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
        case OutputValue::Kind::Null:
            out += "null";
            break;
        case OutputValue::Kind::Binary:
            out += hexLiteral(value.bytes);
            break;
        case OutputValue::Kind::Text:
            // Trimming comes first, so only a NUL inside the remaining text becomes ASCII_CHAR(0).
            // A CR inside it stays a raw byte, unlike in an INSERT.
            out += textLiteral(trimValue(value.bytes));
            break;
        }
    }
    return out;
}

}  // namespace copy
