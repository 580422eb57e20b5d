#pragma once
// The lines of the INSERT and CSV output: one INSERT statement per row, or
// a header and one line per row of quoted values.  Both read back in
// interactive SQL: text as a quoted literal (a NUL byte as ASCII_CHAR(0);
// in an INSERT statement a CR as ASCII_CHAR(13) too),
// binary values as a hex literal x'…'.

#include "core/copy/valueforms.h"

#include <string>
#include <string_view>
#include <vector>

namespace copy {

// 'text' with every single quote doubled.
std::string quoted(std::string_view text);
// A text literal that reads back as `text`: quoted, with each NUL byte
// written as ASCII_CHAR(0) between the quoted pieces ('ab' || ASCII_CHAR(0) || 'cd').
std::string textLiteral(std::string_view text);
// The same for a statement that interactive SQL reads from a file: a CR
// also goes as ASCII_CHAR(13).
std::string statementLiteral(std::string_view text);
// x'…': the bytes as upper-case hex digits.
std::string hexLiteral(std::string_view bytes);

// "insert into " + table + " (" + the column names joined by "," + ") values (";
// the names as sqlName writes them.
std::string BuildInsertHead(const std::string& table, const std::vector<std::string>& columns);
// One statement: each value as its statement literal, exactly as it is (''
// for an empty text); a binary value as its hex literal; a null as "null".
std::string BuildInsertValues(const std::string& head, const std::vector<OutputValue>& values);
// The column names, each unpadded and quoted, joined by ",".
std::string BuildCsvHeader(const std::vector<std::string>& columns);
// Each value: null for a null, text trimmed in its literal ('' when empty),
// a binary value as its hex literal.
std::string BuildCsvRow(const std::vector<OutputValue>& values);

}  // namespace copy
