#pragma once
// Table and column names in the SQL text of a copy run.  A catalogue name
// arrives blank-padded; in SQL it is written without the padding, and a
// name that only a quoted identifier can write (lower case, blanks, other
// characters, a reserved word) is quoted, so that the statement names that
// table or column and no other.

#include <QString>
#include <string>
#include <string_view>

namespace copy {

// The catalogue name without its trailing blanks.
std::string unpadded(std::string_view name);

// The name as SQL text for a connection of `dialect`: in dialect 3 a name
// that is not a plain upper-case identifier is quoted (inner quotes
// doubled); dialect 1 has no quoted identifiers, so its names go as they are.
std::string sqlName(std::string_view name, int dialect = 3);

// A catalogue name as text.  The catalogue keeps names in UTF-8
// (UNICODE_FSS), and a connection of character set NONE gives them so;
// bytes that are not UTF-8 are read as code page 932.
QString nameText(std::string_view name);

// A catalogue name as an output line writes it: in code page 932, like the
// values beside it; a name that code page 932 cannot write stays as it is.
std::string cp932Name(std::string_view name);

// Whether `name` (unpadded) can be written without quotes in dialect 3.
bool plainIdentifier(std::string_view name);

}  // namespace copy
