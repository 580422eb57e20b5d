/*
 * Checks a copied table by reducing the rows of each side to a row count and a sum of row hashes,
 * then comparing the two. Each column gets a rule from its source and target types, and the rule
 * sets the text form that goes into the hash. Target rows are read first and hashed directly.
 * Source rows with columns that need a server conversion wait in a converter, which sends them in
 * batches and hashes them once the converted values are back, so it must be flushed after the last
 * row.
 */
#include "core/copy/verification.h"

#include "core/copy/sqlnames.h"
#include "core/copy/valueforms.h"

#include <cstdint>
#include <optional>

namespace copy {

namespace {

using Form = std::optional<std::string>;

// How a column is compared.
enum class Rule { Text, Display, Exact, Convert };

bool sameType(const ibx::SqlType& a, const ibx::SqlType& b) {
    const bool text = a.type == SQL_TEXT || a.type == SQL_VARYING;
    // For text only the character set in the low byte counts, as a different collation does not
    // change the stored value. For other types the whole subtype counts, which tells NUMERIC from
    // DECIMAL.
    const bool sameSubType = text ? (a.subType & 0xFF) == (b.subType & 0xFF) : a.subType == b.subType;
    return a.type == b.type && a.scale == b.scale && a.length == b.length && sameSubType;
}

// The tests run from special to general. VARCHAR(10) into VARCHAR(20) is Text, INTEGER into
// VARCHAR is Display, VARCHAR into INTEGER is Convert, and INTEGER into INTEGER is Exact. A binary
// source is settled first, so it is not trimmed even when the target is a text column.
Rule ruleFor(const ibx::SqlType& source, const ibx::SqlType& target) {
    if (isBinary(source)) return sameType(source, target) ? Rule::Exact : Rule::Convert;
    if (textColumn(target)) return isText(source) ? Rule::Text : Rule::Display;
    if (isText(source)) return Rule::Convert;
    return sameType(source, target) ? Rule::Exact : Rule::Convert;
}

Form trimmedForm(const Form& value) {
    if (!value) return std::nullopt;
    std::string text = trimValue(*value);
    if (text.empty()) return std::nullopt;
    return text;
}

// Convert falls under the default, which suits the target side: its value already has the column's
// type and needs only its exact form.
Form formOf(Rule rule, const ibx::TField& field) {
    if (field.IsNull()) return std::nullopt;
    switch (rule) {
    case Rule::Text: return trimmedForm(field.AsString());
    case Rule::Display: return trimmedForm(displayValue(field));
    default: return exactValue(field);
    }
}

// What goes to the server to be converted: text trimmed (a blank as null),
// binary values as their bytes, anything else in its own type.
ibx::SqlValue conversionValue(const ibx::TField& field) {
    const ibx::SqlType type = field.Description();
    if (field.IsNull() || isBinary(type) || !isText(type)) return field.AsParam();
    const Form text = trimmedForm(field.AsString());
    return text ? ibx::SqlValue::Text(*text) : ibx::SqlValue::Null();
}

// The rows as a multiset: a count and the sum of the rows' hashes.
struct TableSum {
    long long rows = 0;
    std::uint64_t sum = 0;
    // Adding up the hashes makes the order of rows irrelevant, while a duplicate row still counts
    // twice; with XOR a pair would cancel out. The sum is unsigned and simply wraps.
    void add(const std::vector<Form>& row) {
        std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
        auto mix = [&](std::string_view bytes) {
            for (unsigned char b : bytes) {
                hash ^= b;
                hash *= 1099511628211ULL;
            }
        };
        for (const Form& value : row) {
            // The mark keeps a null apart from an empty value, which would otherwise both add no
            // bytes.
            mix(value ? "v" : "n");
            if (value) mix(*value);
            // The separator keeps the columns apart: "ab","c" and "a","bc" would otherwise hash
            // alike.
            mix("\x1f");
        }
        ++rows;
        sum += hash;
    }
};

// Converts source values into the types of target columns on the target's
// server, many rows a request: an EXECUTE BLOCK whose input parameters have
// the columns' types returns each row's values converted.
class Converter {
public:
    Converter(CopyConnections& c, const std::string& table, const std::vector<std::string>& columns,
              std::vector<std::size_t> positions)
        : positions_(std::move(positions)) {
        statement_.SetDatabase(&c.ibDataBase2);
        statement_.SetTransaction(&c.ibtDefoultTransaction2);
        statement_.SetParamCheck(false);
        if (!c.ibtDefoultTransaction2.InTransaction()) c.ibtDefoultTransaction2.StartTransaction();
        // The statement text stays well below the server's 64 KB.
        for (rowsPerRequest_ = 64; rowsPerRequest_ > 1; rowsPerRequest_ /= 2)
            if (block(table, columns).size() < 48000) break;
        // block() reads rowsPerRequest_, so this text has the row count the loop settled on: 64,
        // halved until the text is under 48000 bytes, or 1 whatever the length. The count must not
        // change afterwards, as the parameters are tied to it.
        statement_.SetSQLText(block(table, columns));
    }

    // Queues a row whose converted columns are still to be filled in.
    void add(std::vector<Form> forms, std::vector<ibx::SqlValue> values, TableSum& sum) {
        std::size_t bytes = 0;
        for (const ibx::SqlValue& v : values) bytes += v.text.size();
        // With 30000 bytes waiting, a row of 3000 would pass the limit of 32000, so the waiting
        // rows go first. A row that is over the limit by itself is still queued and sent.
        if (!pending_.empty() && pendingBytes_ + bytes > kRequestBytes) flush(sum);
        pending_.push_back({std::move(forms), std::move(values)});
        pendingBytes_ += bytes;
        if (pending_.size() == rowsPerRequest_) flush(sum);
    }

    void flush(TableSum& sum) {
        if (pending_.empty()) return;
        // Values are laid out row by row, the order in which block() declares its parameters:
        // p0_0, p0_1, then p1_0.
        std::vector<ibx::SqlValue> values;
        for (Pending& row : pending_)
            for (ibx::SqlValue& v : row.values) values.push_back(std::move(v));
        statement_.ExecWithValues(values);  // the positions after the rows given stay null
        // The block returns rowsPerRequest_ rows even for a short batch. Only as many as are
        // pending are read, in the order they were queued, and Close drops the rest.
        for (Pending& row : pending_) {
            if (statement_.Eof()) throw ibx::EIBError("The conversion returned too few rows");
            // Result column j belongs to the row position stored at j: with positions 1 and 3, r1
            // fills forms[3].
            for (std::size_t j = 0; j < positions_.size(); ++j) row.forms[positions_[j]] = exactValue(statement_.Fields(static_cast<int>(j)));
            sum.add(row.forms);
            statement_.Next();
        }
        statement_.Close();
        pending_.clear();
        pendingBytes_ = 0;
    }

private:
    static constexpr std::size_t kRequestBytes = 32000;
    struct Pending {
        std::vector<Form> forms;
        std::vector<ibx::SqlValue> values;
    };

    // The parameters carry the column types, so the server converts each value as it arrives. The
    // body then copies one row's parameters into r0, r1 and so on, and suspend returns them as a
    // result row.
    std::string block(const std::string& table, const std::vector<std::string>& columns) const {
        std::string params, returns, body;
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const std::string type = " type of column " + sqlName(table) + "." + sqlName(columns[j]);
            returns += (j ? ", r" : "r") + std::to_string(j) + type;
        }
        for (std::size_t k = 0; k < rowsPerRequest_; ++k) {
            for (std::size_t j = 0; j < columns.size(); ++j) {
                const std::string p = "p" + std::to_string(k) + "_" + std::to_string(j);
                params += (params.empty() ? "" : ", ") + p + " type of column " + sqlName(table) + "." + sqlName(columns[j]) + " = ?";
                body += "r" + std::to_string(j) + " = " + p + "; ";
            }
            body += "suspend; ";
        }
        return "execute block (" + params + ") returns (" + returns + ") as begin " + body + "end";
    }

    ibx::TIBSQL statement_;
    std::vector<std::size_t> positions_;  // the row's positions of the converted columns
    std::size_t rowsPerRequest_ = 64;
    std::vector<Pending> pending_;
    std::size_t pendingBytes_ = 0;
};

void openForward(ibx::TIBQuery& query, ibx::TIBDatabase& database, ibx::TIBTransaction& transaction, const std::string& sql) {
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    // Both selects are read once from front to back, so rows already passed are not needed again.
    query.SetUnidirectional(true);
    query.SetBufferChunks(10000);
    query.SQL() = {sql};
    query.Open();
}

}  // namespace

// Columns are matched by index, so sourceSelect must give them in the order of `columns`. With no
// columns, the target select yields a constant to keep the statement valid.
TableComparison compareCopy(CopyConnections& c, const std::string& table, const std::string& sourceSelect,
                            const std::vector<std::string>& columns) {
    std::string targetSelect = "select ";
    for (std::size_t i = 0; i < columns.size(); ++i) targetSelect += (i ? "," : "") + sqlName(columns[i]);
    if (columns.empty()) targetSelect += "1";
    ibx::TIBQuery source, target;
    openForward(target, c.ibDataBase2, c.ibtDefoultTransaction2, targetSelect + " from " + sqlName(table));
    openForward(source, c.ibDataBase1, c.ibtDefoultTransaction1, sourceSelect);

    std::vector<Rule> rules;
    std::vector<std::string> converted;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int at = static_cast<int>(i);
        // The types come from the open queries, so the rules can be set even when a table has no
        // rows.
        rules.push_back(ruleFor(source.Fields(at).Description(), target.Fields(at).Description()));
        if (rules.back() != Rule::Convert) continue;
        converted.push_back(columns[i]);
        positions.push_back(i);
    }

    TableSum copied, expected;
    std::vector<Form> row(columns.size());
    for (; !target.Eof(); target.Next()) {
        // A Display column is read by the Text rule on this side, because the target already holds
        // the display text.
        for (std::size_t i = 0; i < columns.size(); ++i)
            row[i] = formOf(rules[i] == Rule::Display ? Rule::Text : rules[i], target.Fields(static_cast<int>(i)));
        copied.add(row);
    }
    std::optional<Converter> converter;
    // Created only when a column needs it, since a block without columns would have no parameters
    // or results to declare.
    if (!converted.empty()) converter.emplace(c, table, converted, positions);
    for (; !source.Eof(); source.Next()) {
        std::vector<ibx::SqlValue> values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ibx::TField field = source.Fields(static_cast<int>(i));
            if (rules[i] == Rule::Convert) values.push_back(conversionValue(field));
            else row[i] = formOf(rules[i], field);
        }
        // In the columns to be converted, `row` still holds old forms from the target pass; flush
        // overwrites them before the row is hashed.
        if (converter) converter->add(row, std::move(values), expected);
        else expected.add(row);
    }
    // Without this the last, partly filled batch would be missing from the expected rows.
    if (converter) converter->flush(expected);
    source.Close();
    target.Close();
    return {expected.rows, copied.rows, expected.rows == copied.rows && expected.sum == copied.sum};
}

}  // namespace copy
