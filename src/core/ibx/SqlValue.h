#pragma once
// A statement parameter's value, and an SQL type as the server describes it.

#include <string>

namespace ibx {

// Null; text that the server converts to the parameter's type; a double
// that travels as it is (its text form would go through the server's
// decimal conversion, which does not give back every double bit for bit);
// or a value in its own SQL type (the bytes of a fetched column), which the
// server converts to the parameter's type as a CAST would.
struct SqlValue {
    enum class Kind { Null, Text, Double, Native };
    Kind kind = Kind::Null;
    std::string text;  // Text: the value; Native: the value's bytes
    double number = 0;
    short type = 0;   // Native: SQL_xxx without the null flag
    short scale = 0;  // Native: scale of an exact numeric

    static SqlValue Null() { return {}; }
    static SqlValue Text(std::string value) { return {Kind::Text, std::move(value), 0, 0, 0}; }
    static SqlValue Double(double value) { return {Kind::Double, {}, value, 0, 0}; }
    static SqlValue Native(short type, short scale, std::string bytes) {
        return {Kind::Native, std::move(bytes), 0, type, scale};
    }
};

// The type of a column or a parameter as the server describes it; an
// INSERT's "?" has the type of its column.
struct SqlType {
    short type = 0;             // SQL_xxx without the null flag
    short subType = 0;          // character set of text (low byte), sub-type of a BLOB
    short scale = 0;            // scale of an exact numeric; character set of a text BLOB
    unsigned short length = 0;  // bytes (up to 65,535: the description's length word is read unsigned)
};

}  // namespace ibx
