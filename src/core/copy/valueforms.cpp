/*
 * Converts a database field into text for output or into a parameter for the target. The column's
 * SQL type decides between binary, text and other values, and the field's data type then picks the
 * number, date or time format. Display text follows a fixed Japanese locale, while the literal and
 * exact forms are built without a locale. Null is tested before any conversion, so callers that
 * have ruled it out can dereference the optional results.
 */
#include "core/copy/valueforms.h"

#include "core/copy/sqlnames.h"
#include "core/platform/cp932.h"
#include "core/platform/cp932bytes.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace copy {

namespace {

constexpr short kOctets = 1;  // character set OCTETS

std::string fromQString(const QString& text) { return platform::toCp932Lossy(text); }

// The shortest text that reads back as the same floating-point value.
template <typename T>
std::string shortest(T value) {
    char buffer[64];
    // to_chars writes no terminator, so the string is built from the end pointer it returns.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// `value` in decimal, at least `width` digits (zeros before it).
void put(std::string& out, unsigned value, int width) {
    // Digits are collected from the last to the first and written out in reverse. The do loop
    // gives 0 one digit, and 12 places hold any 32-bit value. With width 2, 7 becomes 07; a longer
    // number is not cut.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 12);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

std::string isoDate(const ibx::DateTimeParts& p) {
    std::string out;
    // The sign goes out first so that the padding applies to the year's magnitude: -5 becomes
    // -0005.
    if (p.year < 0) out += '-';
    put(out, static_cast<unsigned>(p.year < 0 ? -p.year : p.year), 4);
    out += '-';
    put(out, p.month, 2);
    out += '-';
    put(out, p.day, 2);
    return out;
}

std::string isoTime(const ibx::DateTimeParts& p, bool zeroFraction = true) {
    std::string out;
    put(out, p.hour, 2);
    out += ':';
    put(out, p.minute, 2);
    out += ':';
    put(out, p.second, 2);
    // The fraction is padded to four digits because its leading zeros count: 5 is .0005, not .5.
    if (zeroFraction || p.fraction != 0) {
        out += '.';
        put(out, p.fraction, 4);
    }
    return out;
}

bool midnight(const ibx::DateTimeParts& p) { return p.hour == 0 && p.minute == 0 && p.second == 0 && p.fraction == 0; }

// The workstation's long time format as a Japanese Windows knows it: the
// short format with seconds ("H:mm:ss"), without a zone name, which
// interactive SQL could not read back.
QString longTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    if (!format.contains(QLatin1Char('s'))) {
        // For H:mm the minutes start at 2, the separator is the colon at 1, and inserting at 4
        // gives H:mm:ss. A colon also serves when no separator stands before the minutes.
        const qsizetype minutes = format.lastIndexOf(QStringLiteral("mm"));
        if (minutes >= 0) {
            const QChar separator =
                minutes > 0 && !format[minutes - 1].isLetter() ? format[minutes - 1] : QLatin1Char(':');
            format.insert(minutes + 2, separator + QStringLiteral("ss"));
        }
    }
    return format;
}

// General format, 15 significant digits, no grouping.  A value whose 15
// digits would round beyond the largest double keeps all its digits, so
// that the text still reads back.
QString floatText(const QLocale& locale, double value) {
    char digits[64];
    // One byte is held back for the terminator that strtod needs.
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::general, 15).ptr;
    *end = '\0';
    // The largest double, 1.7976931348623157e308, rounds up to 1.79769313486232e308 at 15 digits,
    // which strtod reads as infinity; such a value gets 17 digits.
    const bool overflows = std::isinf(std::strtod(digits, nullptr));
    return locale.toString(value, 'g', overflows ? 17 : 15);
}

std::string dateTimeText(const QLocale& locale, const ibx::TField& field) {
    ibx::DateTimeParts p;
    field.AsDateTime(p);
    // The fraction is not passed on, so the display form shows whole seconds. The midnight test
    // below does look at it: half a second past midnight still prints a time, 0:00:00.
    const QTime time(static_cast<int>(p.hour), static_cast<int>(p.minute), static_cast<int>(p.second));
    const QString timeText = locale.toString(time, longTimeFormat(locale));
    if (!p.hasDate) return fromQString(timeText);
    QString text =
        locale.toString(QDate(p.year, static_cast<int>(p.month), static_cast<int>(p.day)), QLocale::ShortFormat);
    if (p.hasTime && !midnight(p)) text += u' ' + timeText;
    return fromQString(text);
}

}  // namespace

bool textColumn(const ibx::SqlType& type) {
    return type.type == SQL_TEXT || type.type == SQL_VARYING || type.type == SQL_BLOB;
}

std::string trimValue(std::string_view text) { return std::string(platform::trimBytes(text)); }

bool isBinary(const ibx::SqlType& type) {
    // The low byte of the subtype is the character set and the high byte the collation, so the
    // mask finds OCTETS under any collation.
    if (type.type == SQL_TEXT || type.type == SQL_VARYING) return (type.subType & 0xFF) == kOctets;
    return type.type == SQL_BLOB && type.subType != isc_blob_text;
}

// Within the text columns, isText and isBinary exclude each other; a column of another type is
// neither.
bool isText(const ibx::SqlType& type) { return textColumn(type) && !isBinary(type); }

std::optional<std::string> displayValue(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    QLocale locale(QLocale::Japanese, QLocale::Japan);
    // Without this option the locale would group digits, and the commas would end up in the value.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (field.DataType()) {
    case ibx::FieldType::Float:
    case ibx::FieldType::Double:
        return fromQString(floatText(locale, field.AsDouble()));
    case ibx::FieldType::Date:
    case ibx::FieldType::Time:
    case ibx::FieldType::Timestamp:
        return dateTimeText(locale, field);
    default:
        return field.AsString();
    }
}

std::optional<std::string> exactValue(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    switch (field.DataType()) {
    case ibx::FieldType::Float:
        // Narrowing first gives the fewest digits that identify the float: 0.1 stays 0.1.
        // literalValue writes the widened double instead.
        return shortest(static_cast<float>(field.AsDouble()));
    case ibx::FieldType::Double:
        return shortest(field.AsDouble());
    case ibx::FieldType::Date:
    case ibx::FieldType::Time:
    case ibx::FieldType::Timestamp: {
        ibx::DateTimeParts p;
        field.AsDateTime(p);
        if (!p.hasDate) return isoTime(p);
        if (!p.hasTime) return isoDate(p);
        // Midnight is written out in full here; intoDateColumn looks for exactly this ending.
        return isoDate(p) + ' ' + isoTime(p);
    }
    case ibx::FieldType::Boolean:
        return std::string(field.AsString() == "True" ? "TRUE" : "FALSE");
    default:
        return field.AsString();  // exact decimals, text and blobs as they are
    }
}

std::string withoutPad(const ibx::TField& field) {
    std::string bytes = field.AsString();
    // Both tests are needed: a VARCHAR's trailing blanks belong to the value, and in a CHAR of
    // OCTETS a byte 32 at the end is data, not pad.
    return field.Description().type == SQL_TEXT && isText(field.Description()) ? unpadded(bytes) : bytes;
}

std::optional<std::string> literalValue(const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    switch (field.DataType()) {
    case ibx::FieldType::Float:
        // The float is widened again before formatting, so a FLOAT 0.1 becomes
        // 0.10000000149011612, the value a double column would hold for it.
        return shortest(static_cast<double>(static_cast<float>(field.AsDouble())));
    case ibx::FieldType::Double:
        return shortest(field.AsDouble());
    case ibx::FieldType::Date:
    case ibx::FieldType::Time:
    case ibx::FieldType::Timestamp: {
        ibx::DateTimeParts p;
        field.AsDateTime(p);
        if (!p.hasDate) return isoTime(p, false);
        // A time stamp at midnight shrinks to its date; 12:30 on the same day gives 2019-04-01
        // 12:30:00, without a fraction.
        if (!p.hasTime || midnight(p)) return isoDate(p);
        return isoDate(p) + ' ' + isoTime(p, false);
    }
    case ibx::FieldType::Boolean:
        return exactValue(field);
    default:
        return withoutPad(field);
    }
}

// The order of the tests matters. Binary and text sources are settled first, so a text column as
// target sees only numbers, dates and the like, which need a literal form. The DATE case must come
// before the last line, which would send the time stamp in its own type.
ibx::SqlValue sendValue(const ibx::TField& field, const ibx::SqlType& target) {
    if (field.IsNull()) return ibx::SqlValue::Null();
    const ibx::SqlType source = field.Description();
    if (isBinary(source)) return ibx::SqlValue::Text(field.AsString());
    if (isText(source)) return ibx::SqlValue::Text(withoutPad(field));
    if (textColumn(target)) return ibx::SqlValue::Text(*literalValue(field));
    if (target.type == SQL_TYPE_DATE && source.type == SQL_TIMESTAMP)
        return ibx::SqlValue::Text(intoDateColumn(*exactValue(field)));
    return field.AsParam();
}

std::string intoDateColumn(const std::string& exactTimestamp) {
    static const std::string kMidnight = " 00:00:00.0000";
    // The comparison is strict, so a text that is nothing but the midnight ending is returned
    // whole. For 2019-04-01 00:00:00.0000, 24 characters less 14 leave the 10 of the date.
    if (exactTimestamp.size() > kMidnight.size() &&
        exactTimestamp.compare(exactTimestamp.size() - kMidnight.size(), kMidnight.size(), kMidnight) == 0)
        return exactTimestamp.substr(0, exactTimestamp.size() - kMidnight.size());
    return exactTimestamp;
}

OutputValue insertValue(const ibx::TField& field) {
    // The empty braces give the default kind, Null, which the line builders write as null.
    if (field.IsNull()) return {};
    if (isBinary(field.Description())) return {OutputValue::Kind::Binary, field.AsString()};
    return {OutputValue::Kind::Text, *literalValue(field)};
}

OutputValue csvValue(const ibx::TField& field) {
    if (field.IsNull()) return {};
    if (isBinary(field.Description())) return {OutputValue::Kind::Binary, field.AsString()};
    // The text is still untrimmed here; BuildCsvRow trims it when it writes the literal.
    return {OutputValue::Kind::Text, *displayValue(field)};
}

}  // namespace copy
