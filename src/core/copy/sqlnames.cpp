/*
 * Turns database object names, held as raw bytes, into the forms other code needs: without
 * padding, as Unicode text, as code page 932 bytes, or as an identifier for SQL text. The text
 * forms try UTF-8 first and fall back to the database's code page. The SQL form strips the
 * padding, then tests the name against the identifier rules and the reserved words to decide on
 * quotes. Nothing here keeps state between calls.
 */
#include "core/copy/sqlnames.h"

#include "core/platform/cp932.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace copy {

namespace {

// The words that Firebird 3 reserves: a name equal to one is written quoted.
constexpr std::array<std::string_view, 198> kReserved = {
    "ADD",
    "ADMIN",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "AT",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIGINT",
    "BIT_LENGTH",
    "BLOB",
    "BOOLEAN",
    "BOTH",
    "BY",
    "CASE",
    "CAST",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CLOSE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONSTRAINT",
    "CORR",
    "COUNT",
    "COVAR_POP",
    "COVAR_SAMP",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_CONNECTION",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DELETING",
    "DETERMINISTIC",
    "DISCONNECT",
    "DISTINCT",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "ESCAPE",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FILTER",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GLOBAL",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IN",
    "INDEX",
    "INNER",
    "INSENSITIVE",
    "INSERT",
    "INSERTING",
    "INT",
    "INTEGER",
    "INTO",
    "IS",
    "JOIN",
    "LEADING",
    "LEFT",
    "LIKE",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "LONG",
    "LOWER",
    "MAX",
    "MERGE",
    "MIN",
    "MINUTE",
    "MONTH",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOT",
    "NULL",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "OFFSET",
    "ON",
    "ONLY",
    "OPEN",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PARAMETER",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PRIMARY",
    "PROCEDURE",
    "RDB$DB_KEY",
    "RDB$RECORD_VERSION",
    "REAL",
    "RECORD_VERSION",
    "RECREATE",
    "RECURSIVE",
    "REFERENCES",
    "REGR_AVGX",
    "REGR_AVGY",
    "REGR_COUNT",
    "REGR_INTERCEPT",
    "REGR_R2",
    "REGR_SLOPE",
    "REGR_SXX",
    "REGR_SXY",
    "REGR_SYY",
    "RELEASE",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROWS",
    "ROW_COUNT",
    "SAVEPOINT",
    "SCROLL",
    "SECOND",
    "SELECT",
    "SENSITIVE",
    "SET",
    "SIMILAR",
    "SMALLINT",
    "SOME",
    "SQLCODE",
    "SQLSTATE",
    "START",
    "STDDEV_POP",
    "STDDEV_SAMP",
    "SUM",
    "TABLE",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TO",
    "TRAILING",
    "TRIGGER",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPDATING",
    "UPPER",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARIABLE",
    "VARYING",
    "VAR_POP",
    "VAR_SAMP",
    "VIEW",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "YEAR",
};
// The order is by byte value, so CHARACTER_LENGTH stands before CHAR_LENGTH ('A' is below '_').
// The check also catches an array size larger than the list: the surplus entries would be empty
// views at the end, which sort before every word.
static_assert(std::is_sorted(kReserved.begin(), kReserved.end()), "looked up by binary search");

}  // namespace

// Removes trailing blanks only: " AB  " gives " AB", and a name of nothing but blanks gives an
// empty string.
std::string unpadded(std::string_view name) {
    const std::size_t end = name.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

QString nameText(std::string_view name) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    // Decoding happens in the conversion to QString above, so the error state means something only
    // from here on.
    if (!utf8.hasError()) return text;
    return platform::displayBytes(name);
}

std::string cp932Name(std::string_view name) {
    try {
        return platform::toCp932(nameText(name));
    } catch (const platform::ECodePage&) {
        // A name that the code page cannot express keeps its original bytes, so the result is not
        // certain to be code page 932.
        return std::string(name);
    }
}

bool plainIdentifier(std::string_view name) {
    // Lower case fails because the server folds unquoted names to upper case.
    if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
    for (char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$')) return false;
    return !std::binary_search(kReserved.begin(), kReserved.end(), name);
}

// In dialect 3, ORDER becomes "ORDER" and a"b becomes "a""b".
std::string sqlName(std::string_view name, int dialect) {
    std::string bare = unpadded(name);
    // Below dialect 3 double quotes delimit strings, not names, so even a reserved word stays
    // bare.
    if (dialect < 3 || plainIdentifier(bare)) return bare;
    std::string out = "\"";
    for (char ch : bare) {
        out += ch;
        if (ch == '"') out += '"';
    }
    return out + '"';
}

}  // namespace copy
