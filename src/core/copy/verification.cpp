#include "core/copy/verification.h"

#include "core/copy/sqlnames.h"
#include "core/copy/statements.h"
#include "core/copy/valueforms.h"
#include "core/platform/cp932.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <xxhash.h>

namespace copy {

namespace {

// A value in the source column's type, as text that is equal for equal
// values.  A target value that the source type cannot hold is Foreign: it
// differs from every source value.
struct Form {
    enum class State : char { Null, Value, Foreign };
    State state = State::Null;
    std::string text;
    bool operator==(const Form&) const = default;
};

Form value(std::string text) { return {Form::State::Value, std::move(text)}; }
Form foreign(const ibx::TField& field) { return {Form::State::Foreign, exactValue(field).value_or(std::string())}; }

bool exactNumeric(short type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }
bool floating(short type) { return type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT; }
bool dateTime(short type) { return type == SQL_TYPE_DATE || type == SQL_TYPE_TIME || type == SQL_TIMESTAMP; }

// How the values of a column are taken into the source's type.
enum class Kind {
    Bytes,     // text or binary into text or binary: the bytes (a CHAR's pad aside)
    Literal,   // another value into a text column: the text the copy writes for it
    Exact,     // exact numeric source
    Floating,  // FLOAT or DOUBLE PRECISION source
    DateTime,  // DATE, TIME or TIMESTAMP source
    Own        // the same type on both sides, or none of the above: exact forms
};

struct ColumnRule {
    ibx::SqlType source, target;
    Kind kind = Kind::Own;
    bool padFree = false;  // a CHAR on either side: trailing blanks are pad

    ColumnRule(const ibx::SqlType& s, const ibx::SqlType& t) : source(s), target(t) {
        // NOLINTBEGIN(bugprone-branch-clone): two reasons for the same kind, each named
        if (!textColumn(s) && s.type == t.type && s.scale == t.scale)
            kind = Kind::Own;  // the same type: exact forms
        else if (textColumn(s) && textColumn(t))
            kind = Kind::Bytes;
        else if (textColumn(t))
            kind = Kind::Literal;
        else if (textColumn(s))
            kind = Kind::Own;  // text into a number, date, ...: the target's literal form
        else if (exactNumeric(s.type))
            kind = Kind::Exact;
        else if (floating(s.type))
            kind = Kind::Floating;
        else if (dateTime(s.type))
            kind = Kind::DateTime;
        padFree = (s.type == SQL_TEXT && isText(s)) || (t.type == SQL_TEXT && isText(t));
        // NOLINTEND(bugprone-branch-clone)
    }
};

// Decimal value mantissa * 10^-decimals.
struct Decimal {
    __int128 mantissa = 0;
    int decimals = 0;
};

std::optional<Decimal> parseDecimal(std::string_view text) {
    Decimal d;
    bool negative = false, point = false, digits = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9') return std::nullopt;
        if (d.mantissa > (static_cast<__int128>(1) << 120)) return std::nullopt;
        d.mantissa = d.mantissa * 10 + (ch - '0');
        digits = true;
        if (point) ++d.decimals;
    }
    if (!digits) return std::nullopt;
    if (negative) d.mantissa = -d.mantissa;
    return d;
}

std::string formatDecimal(__int128 mantissa, int decimals) {
    const bool negative = mantissa < 0;
    unsigned __int128 m = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(mantissa)
                                   : static_cast<unsigned __int128>(mantissa);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

// 10^n for 0 <= n <= 38.
__int128 power10(int n) {
    __int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

bool fits(__int128 mantissa, short type) {
    switch (type) {
    case SQL_SHORT:
        return mantissa >= INT16_MIN && mantissa <= INT16_MAX;
    case SQL_LONG:
        return mantissa >= INT32_MIN && mantissa <= INT32_MAX;
    default:
        return mantissa >= INT64_MIN && mantissa <= INT64_MAX;
    }
}

// The double a decimal becomes on the server: the mantissa divided by the
// power of ten, or the nearest double where that is not exact arithmetic.
double toDouble(const Decimal& d) {
    const __int128 limit = static_cast<__int128>(1) << 53;
    if (d.decimals <= 22 && d.mantissa < limit && d.mantissa > -limit)
        return static_cast<double>(static_cast<long long>(d.mantissa)) / std::pow(10.0, d.decimals);
    return std::strtod(formatDecimal(d.mantissa, d.decimals).c_str(), nullptr);
}

std::string shortest(double v) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}
std::string shortest(float v) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

Form floatingForm(double v, short type) {
    return value(type == SQL_FLOAT ? shortest(static_cast<float>(v)) : shortest(v));
}

// The source value in its own type.
Form sourceForm(const ColumnRule& rule, const ibx::TField& field) {
    if (field.IsNull()) return {};
    switch (rule.kind) {
    case Kind::Bytes:
        return value(rule.padFree ? unpadded(field.AsString()) : field.AsString());
    case Kind::Literal:
    case Kind::Own:
        if (textColumn(rule.source)) return value(withoutPad(field));
        return value(rule.kind == Kind::Literal ? *literalValue(field) : *exactValue(field));
    case Kind::Exact: {
        const std::optional<Decimal> d = parseDecimal(field.AsString());
        return value(formatDecimal(d->mantissa, -rule.source.scale));
    }
    case Kind::Floating:
        return floatingForm(field.AsDouble(), rule.source.type);
    case Kind::DateTime:
        return value(*exactValue(field));
    }
    return {};
}

// A target value of an exact numeric or floating type as a decimal with
// the source's scale, if it is exactly one.
Form intoExact(const ColumnRule& rule, const ibx::TField& field) {
    const int decimals = -rule.source.scale;
    const short t = rule.target.type;
    std::optional<Decimal> d;
    if (exactNumeric(t)) {
        d = parseDecimal(field.AsString());
        if (!d) return foreign(field);
        if (d->decimals <= decimals) {
            d->mantissa *= power10(decimals - d->decimals);
        } else {
            const __int128 divisor = power10(d->decimals - decimals);
            if (d->mantissa % divisor != 0) return foreign(field);
            d->mantissa /= divisor;
        }
        d->decimals = decimals;
    } else if (floating(t)) {
        const double v = field.AsDouble();
        if (!std::isfinite(v)) return foreign(field);
        const long double scaled = std::nearbyint(static_cast<long double>(v) * std::pow(10.0L, decimals));
        if (std::fabs(scaled) > 1.7e38L) return foreign(field);
        d = Decimal{static_cast<__int128>(scaled), decimals};
        // The source value this could be must become exactly this double.
        const double back = toDouble(*d);
        const double nearest = std::strtod(formatDecimal(d->mantissa, decimals).c_str(), nullptr);
        const double stored = t == SQL_FLOAT ? static_cast<float>(back) : back;
        const double storedNearest = t == SQL_FLOAT ? static_cast<float>(nearest) : nearest;
        if (stored != v && storedNearest != v) return foreign(field);
    } else {
        return foreign(field);
    }
    if (!fits(d->mantissa, rule.source.type)) return foreign(field);
    return value(formatDecimal(d->mantissa, decimals));
}

Form intoFloating(const ColumnRule& rule, const ibx::TField& field) {
    const short t = rule.target.type;
    double v = 0;
    if (floating(t)) {
        v = field.AsDouble();
    } else if (exactNumeric(t)) {
        const std::optional<Decimal> d = parseDecimal(field.AsString());
        if (!d) return foreign(field);
        v = toDouble(*d);
    } else {
        return foreign(field);
    }
    if (rule.source.type == SQL_FLOAT && static_cast<double>(static_cast<float>(v)) != v) return foreign(field);
    return floatingForm(v, rule.source.type);
}

Form intoDateTime(const ColumnRule& rule, const ibx::TField& field) {
    if (!dateTime(rule.target.type)) return foreign(field);
    ibx::DateTimeParts p;
    field.AsDateTime(p);
    const std::string exact = *exactValue(field);
    const short s = rule.source.type, t = rule.target.type;
    if (s == t) return value(exact);
    if (s == SQL_TIMESTAMP && t == SQL_TYPE_DATE) return value(exact + " 00:00:00.0000");
    if (s == SQL_TYPE_DATE && t == SQL_TIMESTAMP) {
        const std::string date = intoDateColumn(exact);
        if (date == exact) return foreign(field);  // a time of day that a DATE cannot hold
        return value(date);
    }
    return foreign(field);  // a time without its date, or a date without its time
}

// The target value taken back into the source's type.
Form targetForm(const ColumnRule& rule, const ibx::TField& field) {
    if (field.IsNull()) return {};
    switch (rule.kind) {
    case Kind::Bytes:
        return value(rule.padFree ? unpadded(field.AsString()) : field.AsString());
    case Kind::Literal:
        return value(rule.target.type == SQL_TEXT ? unpadded(field.AsString()) : field.AsString());
    case Kind::Own:
        if (textColumn(rule.source)) return value(*literalValue(field));
        if (rule.source.type != rule.target.type) return foreign(field);
        return value(*exactValue(field));
    case Kind::Exact:
        return intoExact(rule, field);
    case Kind::Floating:
        return intoFloating(rule, field);
    case Kind::DateTime:
        return intoDateTime(rule, field);
    }
    return {};
}

std::uint64_t rowHash(const std::vector<Form>& row) {
    // Each value as its state, its length and its bytes, so that no two
    // rows run together alike.
    thread_local std::string bytes;
    bytes.clear();
    for (const Form& f : row) {
        const auto size = static_cast<std::uint32_t>(f.text.size());
        bytes += static_cast<char>(f.state);
        bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
        bytes += f.text;
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

// The rows as a multiset: a count and the sum of the rows' hashes.
struct TableSum {
    long long rows = 0;
    std::uint64_t sum = 0;
    void add(const std::vector<Form>& row) {
        ++rows;
        sum += rowHash(row);
    }
};

void openForward(ibx::TIBQuery& query, ibx::TIBDatabase& database, ibx::TIBTransaction& transaction,
                 const std::string& sql) {
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    query.SetUnidirectional(true);
    query.SetBufferChunks(10000);
    query.SQL() = {sql};
    query.Open();
}

// The target's columns, its text BLOBs read as the VARCHARs the source's
// were read as (through the server each BLOB read otherwise costs round
// trips of its own), and after them each row's record version.
std::string targetSelect(CopyConnections& c, const std::string& table, const std::vector<std::string>& columns,
                         const DataSelect& sourceSelect) {
    std::string sql = dataSelect(c.ibDataBase2, c.ibtDefoultTransaction2, table, columns,
                                 columnsOf(c.ibDataBase2, c.ibtDefoultTransaction2, table), &sourceSelect.widths)
                          .sql;
    const std::string from = " from " + sqlName(table) + " r";
    return sql.substr(0, sql.size() - from.size()) + ", r.RDB$RECORD_VERSION" + from;
}

// The target table's row count and highest record version.
std::pair<long long, std::int64_t> stamp(CopyConnections& c, const std::string& table) {
    ibx::TIBQuery query;
    query.SetDatabase(&c.ibDataBase2);
    query.SetTransaction(&c.ibtDefoultTransaction2);
    query.SQL() = {"select count(*), coalesce(max(RDB$RECORD_VERSION), 0) from " + sqlName(table)};
    query.Open();
    const std::pair<long long, std::int64_t> result{query.Fields(0).AsInt64(), query.Fields(1).AsInt64()};
    query.Close();
    return result;
}

// The primary key's columns of `table` on the source, when all of them are copied.
std::vector<std::size_t> keyColumns(CopyConnections& c, const std::string& table,
                                    const std::vector<std::string>& columns) {
    ibx::TIBQuery query;
    query.SetDatabase(&c.ibDataBase1);
    query.SetTransaction(&c.ibtDefoultTransaction1);
    query.SQL() = {"select s.RDB$FIELD_NAME as NAME from RDB$RELATION_CONSTRAINTS rc",
                   "  join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME",
                   " where rc.RDB$RELATION_NAME = :TABLE_NAME and rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'",
                   " order by s.RDB$FIELD_POSITION"};
    query.ParamByName("TABLE_NAME").SetAsString(table);
    query.Open();
    std::vector<std::size_t> key;
    bool all = true;
    for (; !query.Eof(); query.Next()) {
        const std::string name = unpadded(query.FieldByName("NAME").AsString());
        const auto at = std::find(columns.begin(), columns.end(), name);
        if (at == columns.end())
            all = false;
        else
            key.push_back(static_cast<std::size_t>(at - columns.begin()));
    }
    query.Close();
    if (!all) key.clear();
    return key;
}

// A value as the report shows it: text in its literal form, binary values
// in hex, at most 60 characters.
QString shownValue(const ibx::TField& field) {
    if (field.IsNull()) return QStringLiteral("null");
    QString text = isBinary(field.Description()) ? QString::fromStdString(hexLiteral(field.AsString()))
                                                 : platform::displayBytes(quoted(*literalValue(field)));
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    return text;
}

// Orders two key forms as the servers order the keys: numbers by value,
// anything else by its bytes.
int compareKeys(const std::vector<Form>& a, const std::vector<Form>& b, const std::vector<ColumnRule>& rules,
                const std::vector<std::size_t>& key) {
    for (std::size_t k : key) {
        const Form &x = a[k], &y = b[k];
        if (x == y) continue;
        if (x.state == Form::State::Null || y.state == Form::State::Null) return x.state == Form::State::Null ? -1 : 1;
        if (rules[k].kind == Kind::Exact || rules[k].kind == Kind::Floating) {
            const long double p = std::strtold(x.text.c_str(), nullptr), q = std::strtold(y.text.c_str(), nullptr);
            if (p != q) return p < q ? -1 : 1;
        }
        return x.text < y.text ? -1 : 1;
    }
    return 0;
}

// Reads both sides again, in key order where there is a key, and finds
// the values that differ.
void findDifferences(CopyConnections& c, const std::string& table, const DataSelect& sourceSelect,
                     const std::vector<std::string>& columns, const std::vector<ColumnRule>& rules,
                     TableComparison& result) {
    // Read in key order: the rows of both sides pair up by their keys.
    const std::vector<std::size_t> key = keyColumns(c, table, columns);
    std::string sourceOrder, targetOrder;
    for (std::size_t k : key) {
        sourceOrder += (sourceOrder.empty() ? " order by " : ", ") + std::to_string(sourceSelect.fields[k] + 1);
        targetOrder += (targetOrder.empty() ? " order by " : ", ") + std::to_string(k + 1);
    }
    ibx::TIBQuery source, target;
    openForward(target, c.ibDataBase2, c.ibtDefoultTransaction2, result.targetSelect + targetOrder);
    openForward(source, c.ibDataBase1, c.ibtDefoultTransaction1, sourceSelect.sql + sourceOrder);
    const std::size_t n = columns.size();
    std::vector<Form> s(n), t(n);
    auto readSource = [&] {
        for (std::size_t i = 0; i < n; ++i) s[i] = sourceForm(rules[i], source.Fields(sourceSelect.fields[i]));
    };
    auto readTarget = [&] {
        for (std::size_t i = 0; i < n; ++i) t[i] = targetForm(rules[i], target.Fields(static_cast<int>(i)));
    };
    auto where = [&](ibx::TIBQuery& q, bool isSource, long long row) {
        if (key.empty()) return QString::number(row) + QStringLiteral("行目");
        QStringList parts;
        for (std::size_t k : key)
            parts << QString::fromStdString(columns[k]) + u'=' +
                         shownValue(q.Fields(isSource ? sourceSelect.fields[k] : static_cast<int>(k)));
        return QStringLiteral("キー ") + parts.join(QStringLiteral(", "));
    };
    auto note = [&](ValueDifference d) {
        ++result.differingValues;
        if (result.examples.size() < kShownDifferences) result.examples.push_back(std::move(d));
    };
    const QString none = QStringLiteral("（行なし）");
    long long row = 0;
    while (!source.Eof() || !target.Eof()) {
        ++row;
        if (!source.Eof()) readSource();
        if (!target.Eof()) readTarget();
        const int order = source.Eof() ? 1 : target.Eof() ? -1 : key.empty() ? 0 : compareKeys(s, t, rules, key);
        if (order < 0) {
            note({std::string(), where(source, true, row), QStringLiteral("（行あり）"), none});
            source.Next();
            continue;
        }
        if (order > 0) {
            note({std::string(), where(target, false, row), none, QStringLiteral("（行あり）")});
            target.Next();
            continue;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!(s[i] == t[i]))
                note({columns[i], where(source, true, row), shownValue(source.Fields(sourceSelect.fields[i])),
                      shownValue(target.Fields(static_cast<int>(i)))});
        source.Next();
        target.Next();
    }
    source.Close();
    target.Close();
}

}  // namespace

struct SourceSum::Rules {
    std::vector<ColumnRule> columns;
    std::vector<Form> row;
};

SourceSum::SourceSum() = default;
SourceSum::~SourceSum() = default;
SourceSum::SourceSum(SourceSum&&) noexcept = default;
SourceSum& SourceSum::operator=(SourceSum&&) noexcept = default;

void SourceSum::Add(const std::vector<ibx::TField>& fields, const std::vector<ibx::SqlType>& target) {
    if (!rules_) {
        rules_ = std::make_unique<Rules>();
        for (std::size_t i = 0; i < fields.size(); ++i)
            rules_->columns.emplace_back(fields[i].Description(), target.at(i));
        rules_->row.resize(fields.size());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) rules_->row[i] = sourceForm(rules_->columns[i], fields[i]);
    ++rows_;
    sum_ += rowHash(rules_->row);
}

TableComparison compareCopy(CopyConnections& c, const std::string& table, const DataSelect& sourceSelect,
                            const std::vector<std::string>& columns, const SourceSum* summed) {
    TableComparison result;
    result.targetSelect = targetSelect(c, table, columns, sourceSelect);
    ibx::TIBQuery source;
    // A plain cursor: the rows are read once, in the order they come.
    ibx::TIBSQL target;
    target.SetDatabase(&c.ibDataBase2);
    target.SetTransaction(&c.ibtDefoultTransaction2);
    if (!c.ibtDefoultTransaction2.InTransaction()) c.ibtDefoultTransaction2.StartTransaction();
    target.SetSQLText(result.targetSelect);
    target.ExecQuery();
    const bool wasSummed = summed && summed->rules_ && summed->rules_->columns.size() == columns.size();
    if (!wasSummed) openForward(source, c.ibDataBase1, c.ibtDefoultTransaction1, sourceSelect.sql);
    std::vector<ColumnRule> rules;
    for (std::size_t i = 0; i < columns.size(); ++i)
        rules.emplace_back(
            wasSummed ? summed->rules_->columns[i].source : source.Fields(sourceSelect.fields[i]).Description(),
            target.Fields(static_cast<int>(i)).Description());

    TableSum copied, expected;
    std::vector<Form> row(columns.size());
    const ibx::TField version = target.Fields(static_cast<int>(columns.size()));
    for (; !target.Eof(); target.Next()) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            row[i] = targetForm(rules[i], target.Fields(static_cast<int>(i)));
        copied.add(row);
        result.stampVersion = std::max(result.stampVersion, version.AsInt64());
    }
    result.stampRows = copied.rows;
    // The rows the copy sent count where they were summed by the same
    // rules (a text BLOB read as VARCHAR is text all the same); otherwise
    // the source is read again.
    const bool sameRules = wasSummed && std::equal(rules.begin(), rules.end(), summed->rules_->columns.begin(),
                                                   [](const ColumnRule& a, const ColumnRule& b) {
                                                       return a.kind == b.kind && a.padFree == b.padFree;
                                                   });
    if (sameRules) {
        expected.rows = summed->rows_;
        expected.sum = summed->sum_;
    } else {
        if (wasSummed) openForward(source, c.ibDataBase1, c.ibtDefoultTransaction1, sourceSelect.sql);
        for (; !source.Eof(); source.Next()) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                row[i] = sourceForm(rules[i], source.Fields(sourceSelect.fields[i]));
            expected.add(row);
        }
    }
    if (source.Active()) source.Close();
    target.Close();
    result.sourceRows = expected.rows;
    result.targetRows = copied.rows;
    result.same = expected.rows == copied.rows && expected.sum == copied.sum;
    if (!result.same) findDifferences(c, table, sourceSelect, columns, rules, result);
    return result;
}

bool unchangedSince(CopyConnections& c, const std::string& table, const TableComparison& earlier) {
    return stamp(c, table) == std::pair<long long, std::int64_t>{earlier.stampRows, earlier.stampVersion};
}

}  // namespace copy
