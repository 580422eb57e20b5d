/*
 * Turns the raw bytes of a fetched column into text, integers, doubles, date parts or statement
 * parameters. Each accessor first looks up the column's description, then the row, and answers a
 * null or a missing row before it touches the value. It then picks a conversion by the column's
 * SQL type and leaves the decoding to the helpers at the top. Text and number conversions that
 * cannot be done throw EIBError with the field's name, while AsDateTime reports an unsuitable type
 * by returning false.
 */
#include "core/ibx/TField.h"

#include "core/ibx/EIBError.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ibx {

namespace {

using detail::Column;
using detail::RecordLayout;

// Copies the bytes out, since a value in the row buffer need not be aligned for T and reading
// through a cast pointer would be undefined.
template <typename T>
T load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Any type other than SQL_SHORT and SQL_LONG is read as eight bytes, so callers must have made
// sure that the column is an exact numeric.
std::int64_t rawInteger(const char* value, short type) {
    switch (type) {
    case SQL_SHORT:
        return load<ISC_SHORT>(value);
    case SQL_LONG:
        return load<ISC_LONG>(value);
    default:
        return load<ISC_INT64>(value);
    }
}

bool isExact(short type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }
bool isFloating(short type) { return type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT; }
// A BLOB counts as text here because textValue can deliver its content, so the number accessors
// parse it like a CHAR or VARCHAR.
bool isText(short type) { return type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB; }

double floatingValue(const char* value, short type) {
    return type == SQL_FLOAT ? static_cast<double>(load<float>(value)) : load<double>(value);
}

// Decimal text of value * 10^scale.
std::string formatExact(std::int64_t value, int scale) {
    // Room enough for the 20 digits of the largest unsigned 64-bit number; the sign is added to
    // the text separately.
    char digits[24];
    // Magnitude as unsigned, so the smallest BIGINT has one too.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    std::string text;
    if (value < 0) text += '-';
    std::size_t count = static_cast<std::size_t>(end - digits);
    if (scale >= 0) {
        text.append(digits, count);
        // A value of 5 with scale 2 gives "500", but zero stays "0" instead of becoming "000".
        if (magnitude != 0) text.append(static_cast<std::size_t>(scale), '0');
        return text;
    }
    std::size_t decimals = static_cast<std::size_t>(-scale);
    // With no digits left for the whole part, zeros fill the gap: -5 with scale -2 has one digit
    // for two decimals and gives "-0.05".
    if (count <= decimals) {
        text += "0.";
        text.append(decimals - count, '0');
        text.append(digits, count);
    } else {
        // The last digits become the decimals: 12345 with scale -2 splits into "123" and "45".
        // Trailing zeros stay, so 12300 gives "123.00".
        text.append(digits, count - decimals);
        text += '.';
        text.append(end - decimals, decimals);
    }
    return text;
}

// Fifteen significant digits hide binary noise (0.1 + 0.2 reads "0.3"), but the text does not
// identify every double exactly. AsParam therefore sends floating values as bytes.
std::string formatDouble(double value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    return std::string(buffer, end);
}

// Day numbers count from 17 November 1858; 1970-01-01 is day 40587.
void civilDate(ISC_DATE day, int& year, unsigned& month, unsigned& dayOfMonth) {
    // Howard Hinnant's days-to-civil algorithm.
    long z = static_cast<long>(day) - 40587 + 719468;
    // An era is 400 years, or 146097 days. C++ division truncates toward zero, so the 146096 is
    // subtracted for negative z to round down and keep doe within 0 to 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, which puts the leap day at the end of the year. Day
    // 40587 gives era 4, yoe 369, doy 306 and mp 10, hence month 1 and day 1; January and February
    // belong to the next calendar year, so 1969 becomes 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400) + (month <= 2 ? 1 : 0);
}

// Writes exactly two digits and no terminator; the returned pointer is where the next part goes,
// and finally the end of the text.
char* put2(char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

char* putDate(char* out, ISC_DATE day) {
    int year;
    unsigned month, dayOfMonth;
    civilDate(day, year, month, dayOfMonth);
    unsigned y = static_cast<unsigned>(year);
    out = put2(out, y / 100);
    out = put2(out, y % 100);
    *out++ = '/';
    out = put2(out, month);
    *out++ = '/';
    return put2(out, dayOfMonth);
}

// Times count units of 1/10000 second since midnight.
char* putTime(char* out, ISC_TIME time) {
    // The fraction of a second is cut off, not rounded, so the text never runs over into the next
    // second. AsDateTime keeps the fraction.
    unsigned seconds = time / ISC_TIME_SECONDS_PRECISION;
    out = put2(out, seconds / 3600);
    *out++ = ':';
    out = put2(out, seconds / 60 % 60);
    *out++ = ':';
    return put2(out, seconds % 60);
}

std::string textValue(const char* row, const Column& column) {
    const char* value = row + column.data;
    switch (column.type) {
    case SQL_TEXT:
        // The column's full length is taken, so a CHAR keeps its trailing blanks.
        return std::string(value, static_cast<std::size_t>(column.length));
    case SQL_VARYING:
        // A VARCHAR starts with a two-byte length, followed by the characters.
        return std::string(value + 2, static_cast<std::size_t>(load<ISC_USHORT>(value)));
    default: {
        const std::string* blob = RecordLayout::blobText(row, column);
        return blob ? *blob : std::string();
    }
    }
}

// The result points into the given text, which must outlive it. Only blanks and tabs are removed.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

double parseDouble(const std::string& text, const Column& column) {
    std::string_view view = trimmed(text);
    // from_chars does not accept a leading plus sign.
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The whole text must be used up: "12x" parses as 12 but stops before the x, and so is
    // refused.
    if (view.empty() || error != std::errc{} || end != view.data() + view.size())
        throw EIBError("'" + text + "' is not a valid number (field " + column.name + ")");
    return value;
}

// Rounds halves away from zero. The range test is written as a negated condition so that NaN, for
// which every comparison is false, throws as well.
std::int64_t roundToInt64(double value, const Column& column) {
    double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw EIBError("Value of field " + column.name + " is out of range");
    return static_cast<std::int64_t>(rounded);
}

// The exponent may be at most 18, as 10^19 does not fit a signed 64-bit integer.
std::int64_t powerOf10(int exponent) {
    std::int64_t value = 1;
    while (exponent-- > 0) value *= 10;
    return value;
}

[[noreturn]] void notANumber(const Column& column) {
    throw EIBError("Field " + column.name + " cannot be read as a number");
}

}  // namespace

// The accessors call this before they ask for the row, so a bad index throws even when there is no
// row.
const Column& TField::column() const {
    const auto& columns = source_->layout().columns();
    if (index_ < 0 || static_cast<std::size_t>(index_) >= columns.size())
        throw EIBError("Field index out of range: " + std::to_string(index_));
    return columns[static_cast<std::size_t>(index_)];
}

std::string TField::FieldName() const { return column().name; }

int TField::Scale() const { return column().scale; }

SqlType TField::Description() const {
    const Column& col = column();
    return {col.type, col.subType, col.scale, col.length};
}

// A type that is not listed gives Unknown instead of an error.
FieldType TField::DataType() const {
    switch (column().type) {
    case SQL_TEXT:
        return FieldType::Char;
    case SQL_VARYING:
        return FieldType::VarChar;
    case SQL_SHORT:
        return FieldType::SmallInt;
    case SQL_LONG:
        return FieldType::Integer;
    case SQL_INT64:
        return FieldType::BigInt;
    case SQL_FLOAT:
        return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Double;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::Timestamp;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    case SQL_BLOB:
        return FieldType::Blob;
    case SQL_ARRAY:
    case SQL_QUAD:
        return FieldType::Array;
    case SQL_NULL:
        return FieldType::Null;
    default:
        return FieldType::Unknown;
    }
}

bool TField::IsNull() const {
    const Column& col = column();
    const char* row = record();
    return row == nullptr || RecordLayout::isNull(row, col);
}

// Null gives an empty string, just as an empty text does; only IsNull tells the two apart.
std::string TField::AsString() const {
    const Column& col = column();
    const char* row = record();
    if (row == nullptr || RecordLayout::isNull(row, col)) return {};
    const char* value = row + col.data;
    // The longest text built here is a time stamp such as "1970/01/01 00:00:00", 19 characters.
    char buffer[24];
    switch (col.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return textValue(row, col);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return formatExact(rawInteger(value, col.type), col.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return formatDouble(floatingValue(value, col.type));
    case SQL_TYPE_DATE:
        return std::string(buffer, putDate(buffer, load<ISC_DATE>(value)));
    case SQL_TYPE_TIME:
        return std::string(buffer, putTime(buffer, load<ISC_TIME>(value)));
    case SQL_TIMESTAMP: {
        auto stamp = load<ISC_TIMESTAMP>(value);
        char* end = putDate(buffer, stamp.timestamp_date);
        *end++ = ' ';
        return std::string(buffer, putTime(end, stamp.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *value ? "True" : "False";
    case SQL_NULL:
        return {};
    default:
        throw EIBError("Field " + col.name + " cannot be read as text");
    }
}

// On null the caller's parts stay untouched. Otherwise they are reset first, even when the
// column's type then makes the result false.
bool TField::AsDateTime(DateTimeParts& parts) const {
    const Column& col = column();
    const char* row = record();
    if (row == nullptr || RecordLayout::isNull(row, col)) return false;
    const char* value = row + col.data;
    auto setDate = [&](ISC_DATE day) {
        civilDate(day, parts.year, parts.month, parts.day);
        parts.hasDate = true;
    };
    auto setTime = [&](ISC_TIME time) {
        const unsigned seconds = time / ISC_TIME_SECONDS_PRECISION;
        parts.hour = seconds / 3600;
        parts.minute = seconds / 60 % 60;
        parts.second = seconds % 60;
        // Kept in units of 1/10000 second: a time of 123456 gives second 12 and fraction 3456.
        parts.fraction = time % ISC_TIME_SECONDS_PRECISION;
        parts.hasTime = true;
    };
    parts = DateTimeParts{};
    switch (col.type) {
    case SQL_TYPE_DATE:
        setDate(load<ISC_DATE>(value));
        return true;
    case SQL_TYPE_TIME:
        setTime(load<ISC_TIME>(value));
        return true;
    case SQL_TIMESTAMP: {
        const auto stamp = load<ISC_TIMESTAMP>(value);
        setDate(stamp.timestamp_date);
        setTime(stamp.timestamp_time);
        return true;
    }
    default:
        return false;
    }
}

std::int64_t TField::AsInt64() const {
    const Column& col = column();
    const char* row = record();
    if (row == nullptr || RecordLayout::isNull(row, col)) return 0;
    const char* value = row + col.data;
    if (isExact(col.type)) {
        std::int64_t raw = rawInteger(value, col.type);
        if (col.scale == 0) return raw;
        if (col.scale > 0)
            return roundToInt64(static_cast<double>(raw) * static_cast<double>(powerOf10(col.scale)), col);
        // Round half away from zero, in integers: a double would lose digits.
        std::int64_t divisor = col.scale < -18 ? 0 : powerOf10(-col.scale);
        // Zero marks a scale below -18, whose power of ten does not fit; leaving here also avoids
        // a division by zero.
        if (divisor == 0) return 0;
        std::int64_t quotient = raw / divisor;
        // The remainder has the sign of raw, hence the two tests below. With scale -2, -250 gives
        // quotient -2 and remainder -50, which rounds to -3, while 249 leaves 49 and stays 2.
        std::int64_t remainder = raw % divisor;
        if (remainder * 2 >= divisor)
            ++quotient;
        else if (remainder * 2 <= -divisor)
            --quotient;
        return quotient;
    }
    if (isFloating(col.type)) return roundToInt64(floatingValue(value, col.type), col);
    if (col.type == SQL_BOOLEAN) return *value ? 1 : 0;
    if (isText(col.type)) {
        std::string text = textValue(row, col);
        std::string_view view = trimmed(text);
        if (!view.empty() && view.front() == '+') view.remove_prefix(1);
        std::int64_t parsed = 0;
        auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), parsed);
        // Text must be a whole integer: "1.0" and empty text throw, whereas a null gave 0 above.
        if (!view.empty() && error == std::errc{} && end == view.data() + view.size()) return parsed;
        if (error == std::errc::result_out_of_range) throw EIBError("Value of field " + col.name + " is out of range");
        throw EIBError("'" + text + "' is not a valid integer value (field " + col.name + ")");
    }
    // Dates, times and arrays end here; the call never returns, so no value needs to follow.
    notANumber(col);
}

std::int32_t TField::AsInteger() const {
    std::int64_t value = AsInt64();
    // Checked after AsInt64 has rounded, so it is the rounded value that must fit.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EIBError("Value of field " + column().name + " is out of range for a 32-bit integer");
    return static_cast<std::int32_t>(value);
}

double TField::AsDouble() const {
    const Column& col = column();
    const char* row = record();
    if (row == nullptr || RecordLayout::isNull(row, col)) return 0;
    const char* value = row + col.data;
    if (isExact(col.type)) {
        double raw = static_cast<double>(rawInteger(value, col.type));
        // Divides instead of multiplying by a negative power, because 100 is exact as a double and
        // 0.01 is not.
        return col.scale < 0 ? raw / std::pow(10.0, -col.scale) : raw * std::pow(10.0, col.scale);
    }
    if (isFloating(col.type)) return floatingValue(value, col.type);
    if (col.type == SQL_BOOLEAN) return *value ? 1 : 0;
    if (isText(col.type)) return parseDouble(textValue(row, col), col);
    notANumber(col);
}

SqlValue TField::AsParam() const {
    const Column& col = column();
    const char* row = record();
    if (row == nullptr || RecordLayout::isNull(row, col)) return SqlValue::Null();
    switch (col.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return SqlValue::Text(textValue(row, col));
    case SQL_ARRAY:
    case SQL_QUAD:
    case SQL_NULL:
        throw EIBError("Field " + col.name + " cannot be sent as a parameter");
    // The bytes go out unconverted, so a time stamp keeps the fraction and a double the bits that
    // AsString would drop.
    default:
        // Fixed-size values: numbers, dates, times, time stamps, booleans.
        return SqlValue::Native(col.type, col.scale, std::string(row + col.data, static_cast<std::size_t>(col.length)));
    }
}

}  // namespace ibx
