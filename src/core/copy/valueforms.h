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

// The text of a field in the workstation's forms: integers and exact
// decimals in decimal; floating-point values in general format with up to
// 15 significant digits, the workstation's decimal separator and no
// grouping; dates in the short date format; times in the long time format
// (hours, minutes and seconds, no zone name); time stamps as a date and,
// unless it is midnight, a blank and the time; text and BLOBs as their
// bytes.  Null gives nothing.
std::optional<std::string> displayValue(const ibx::TField& field);

// The text of a field that the server reads back as exactly the same
// value, whatever the locale: exact decimals, doubles that round-trip, ISO
// dates and times with their fractions.  Null gives nothing.
std::optional<std::string> exactValue(const ibx::TField& field);

// What a DB update sends for a field into a target column of `target`'s
// type:
// - a binary value: its bytes as they are;
// - text: trimmed, null when nothing is left;
// - into a text column (CHAR, VARCHAR, BLOB): the display form, trimmed;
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
    std::string bytes;  // Text: the display form (untrimmed); Binary: the bytes
};
OutputValue outputValue(const ibx::TField& field);

}  // namespace copy
