#pragma once
// A column of the current row of a statement or dataset.  A TField is a
// small value bound to its owner and a column position: it reads whatever
// row is current when asked, so it can be kept across Next().  It must not
// outlive its owner.

#include "core/ibx/detail/Record.h"
#include "core/ibx/SqlValue.h"

#include <cstdint>
#include <string>

namespace ibx {

// The SQL type of a column.
enum class FieldType {
    Unknown,
    Char,      // CHAR
    VarChar,   // VARCHAR
    SmallInt,  // SMALLINT, or NUMERIC/DECIMAL stored in 16 bits (see Scale)
    Integer,   // INTEGER, or NUMERIC/DECIMAL stored in 32 bits
    BigInt,    // BIGINT, or NUMERIC/DECIMAL stored in 64 bits
    Float,
    Double,
    Date,
    Time,
    Timestamp,  // also DATE of a dialect 1 database
    Boolean,
    Blob,
    Array,
    Null,
};

// The parts of a date, time or time stamp value.
struct DateTimeParts {
    bool hasDate = false, hasTime = false;
    int year = 0;
    unsigned month = 0, day = 0;
    unsigned hour = 0, minute = 0, second = 0;
    unsigned fraction = 0;  // 1/10000 of a second
};

class TField {
public:
    TField(const detail::RecordSource& source, int index) : source_(&source), index_(index) {}

    std::string FieldName() const;
    FieldType DataType() const;
    int Scale() const;  // 0, or the negative decimal scale of a NUMERIC/DECIMAL
    // The column's type as the server described it.
    SqlType Description() const;

    bool IsNull() const;
    // Null gives "".  Text is the stored bytes (CHAR with its trailing
    // blanks); exact numerics in decimal with their scale ("12.50"); floats
    // with up to 15 significant digits; dates "YYYY/MM/DD", times
    // "hh:mm:ss", time stamps "YYYY/MM/DD hh:mm:ss"; booleans "True" or
    // "False"; blobs their whole content.
    std::string AsString() const;
    // Null gives 0.  Scaled and floating values are rounded to the nearest
    // integer; text is parsed.  A value that does not fit or does not parse
    // throws EIBError.
    std::int32_t AsInteger() const;
    // A date, time or time stamp in its parts, fraction of a second
    // included; false for a null or a value of another type.
    bool AsDateTime(DateTimeParts& parts) const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    // The value in its own SQL type, as a statement parameter that the
    // server converts to the parameter's type (text and BLOBs as their
    // bytes).  Null gives a null parameter.
    SqlValue AsParam() const;

private:
    const detail::Column& column() const;
    const char* record() const { return source_->currentRecord(); }

    const detail::RecordSource* source_;
    int index_;
};

}  // namespace ibx
