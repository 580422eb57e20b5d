#pragma once
// The forms a value of the source takes on its way: the workstation's text
// forms of the INSERT and CSV output (and of a text column of the target),
// the exact forms that the server reads back as the same value, and what a
// DB update sends for a target column of a given type.

#include "core/ibx/ibx.h"

#include <optional>
#include <string>
#include <string_view>

namespace copy {

// Trims the bytes 0 to 32 at both ends: the rule for text values.
std::string trimValue(std::string_view text);

// Binary values: CHAR/VARCHAR of character set OCTETS and BLOBs that are
// not text.  They are copied byte for byte: never trimmed, and an empty
// value stays empty.
bool isBinary(const ibx::SqlType& type);
// Text values: CHAR/VARCHAR of any other character set and text BLOBs.
bool isText(const ibx::SqlType& type);
// Columns that hold characters or bytes (CHAR, VARCHAR, BLOB): a value of
// another type goes into one in its display form.
bool textColumn(const ibx::SqlType& type);

// The text of a field in the forms of the product's Japanese workstation,
// whatever the process's locale: integers and exact decimals in decimal;
// floating-point values in general format with up to 15 significant
// digits, '.' and no grouping; dates "yyyy/MM/dd"; times "H:mm:ss" (no
// zone name); time stamps as a date and, unless it is midnight, a blank and
// the time; text and BLOBs as their bytes.  Null gives nothing.  The CSV
// output's form.
std::optional<std::string> displayValue(const ibx::TField& field);

// A CHAR value without its trailing blanks: the pad, which a CHAR column
// adds again.  Any other value as it is.
std::string withoutPad(const ibx::TField& field);

// The text of a field that the server reads back as exactly the same value
// in a column of the field's type, whatever the locale, and as short as
// that allows: text and binary values as their bytes (a CHAR without its
// pad, an empty value empty); exact decimals with their scale; doubles in
// the fewest digits that read back, a FLOAT as the double it widens to;
// dates "YYYY-MM-DD", times "hh:mm:ss" with ".ffff" unless the fraction is
// 0, time stamps as the date alone at midnight, else date and time;
// booleans TRUE or FALSE.  Null gives nothing.  The INSERT output's form,
// and what a DB update writes into a text column.
std::optional<std::string> literalValue(const ibx::TField& field);

// The text of a field that the server reads back as exactly the same
// value, whatever the locale: exact decimals, doubles that round-trip, ISO
// dates and times with their fractions.  Null gives nothing.
std::optional<std::string> exactValue(const ibx::TField& field);

// What a DB update sends for a field into a target column of `target`'s
// type; every value goes as the source holds it, an empty text stays empty:
// - a binary value: its bytes as they are;
// - text: its bytes, a CHAR without its pad;
// - another value into a text column (CHAR, VARCHAR, BLOB): its literal form;
// - a time stamp into a DATE column: the date alone when the time is
//   midnight, else its full text, which the server refuses for the row;
// - anything else: the value in its own type, converted by the server as
//   for a CAST.
ibx::SqlValue sendValue(const ibx::TField& field, const ibx::SqlType& target);

// The exact text of a time stamp ("2019-04-01 00:00:00.0000") as a DATE
// column takes it: the date alone when the time is midnight; any other
// time stays, and the server refuses the value.
std::string intoDateColumn(const std::string& exactTimestamp);

// A value of an INSERT or CSV output line.
struct OutputValue {
    enum class Kind { Null, Text, Binary };
    Kind kind = Kind::Null;
    std::string bytes;  // Text: the value's form (untrimmed); Binary: the bytes
};
// For an INSERT line: the literal form.
OutputValue insertValue(const ibx::TField& field);
// For a CSV line: the display form.
OutputValue csvValue(const ibx::TField& field);

}  // namespace copy
