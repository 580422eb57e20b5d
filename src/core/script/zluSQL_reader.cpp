#include "core/script/zluSQL_reader.h"

#include "core/platform/pump.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace script {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The line rules compare 1-based positions in which 0 means "not found",
// and some of those comparisons are meant to hold when both sides are 0 or
// negative; they are kept in that form, in a signed type.
using Pos = std::ptrdiff_t;

Pos at(std::size_t index) { return index == npos ? 0 : static_cast<Pos>(index) + 1; }

bool isBlankByte(unsigned char c) { return c <= 32; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `keyword` is upper-case ASCII.  Comparing the text's own bytes this way
// gives the same answer as comparing its upper-cased form: every byte of a
// match is ASCII, so none of them is the second byte of a character.
bool startsWithKeyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (upperAscii(text[i]) != keyword[i]) return false;
    return true;
}

bool equalsKeyword(std::string_view text, std::string_view keyword) {
    return text.size() == keyword.size() && startsWithKeyword(text, keyword);
}

std::string_view dropFront(std::string_view text, std::size_t count) {
    text.remove_prefix(std::min(count, text.size()));
    return text;
}

// White space between the words of a CONNECT statement, which may span lines.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t findWhite(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isWhite(text[i])) return i;
    return npos;
}

// Ends a quoted name: the byte after a quote is the end, LF, CR or a blank.
bool endsName(std::string_view text, std::size_t after) {
    return after >= text.size() || text[after] == '\n' || text[after] == '\r' || text[after] == ' ';
}

class Splitter {
public:
    Splitter(const std::vector<std::string>& lines, std::vector<std::string>& statements, const std::string& terminator,
             std::vector<LineSpan>* spans)
        : lines_(lines), statements_(statements), terminator_(terminator), spans_(spans) {}

    bool run() {
        std::size_t i = 0;
        while (i < lines_.size()) {
            platform::pumpMessages();
            const std::string& line = lines_[i];
            const std::string_view trimmed = trim(line);

            if (trimmed.empty()) {
                ++i;
            } else if (trimmed == "*/") {
                if (statements_.empty()) throw EOrphanCommentEnd(i + 1);
                statements_.back() += line;
                if (spans_ && !spans_->empty()) spans_->back().last = i;
                ++i;
            } else if (search(trimmed, "/*") == 0) {
                if (search(line, "*/") != npos) {
                    ++i;  // a one-line comment takes the whole line with it
                } else if (!skipBlockComment(i)) {
                    return false;
                }
            } else if (startsWithKeyword(trimmed, "SET TERM")) {
                changeTerminator(trimmed);
                ++i;
            } else {
                i = statementLine(i, line, trimmed);
            }
        }
        return true;
    }

private:
    // `i` is the opening line; on return it is the line after the closing
    // one.  The text after the first "*/" carries into the next statement.
    bool skipBlockComment(std::size_t& i) {
        for (++i; i < lines_.size(); ++i) {
            platform::pumpMessages();
            const std::string& line = lines_[i];
            const std::size_t close = search(line, "*/");
            if (close != npos) {
                if (pending_.empty()) pendingLine_ = i;
                pending_ += ' ';
                pending_.append(line, close + 2);
                ++i;
                return true;
            }
        }
        return false;
    }

    // "SET TERM <new> <current>": the first occurrence of the current
    // terminator is taken out and what is left is the new one.
    void changeTerminator(std::string_view trimmed) {
        std::string next(trim(dropFront(trimmed, 8)));
        const std::size_t current = byteSearch(next, terminator_);
        if (current != npos) next.erase(current, terminator_.size());
        terminator_.assign(trim(next));
    }

    // Returns the index of the next line to examine.
    std::size_t statementLine(std::size_t i, std::string_view line, std::string_view trimmed) {
        const Pos n = static_cast<Pos>(terminator_.size());
        const Pos length = static_cast<Pos>(trimmed.size());
        const Pos b = at(search(trimmed, terminator_));
        // Only a terminator that is there can end the line: with b = 0 a
        // line one byte shorter than the terminator would meet the equation.
        if ((b > 0 && b == length - n + 1) || at(search(line, "/*")) > b) {
            completeLine(trimmed, b);
            emit(i, i);
            return i + 1;
        }
        return gather(i, line);
    }

    void completeLine(std::string_view trimmed, Pos b) {
        work_.assign(pending_);
        work_ += ' ';
        if (b > 0) {
            const std::size_t start = static_cast<std::size_t>(b - 1);
            work_.append(trimmed.substr(0, start));
            work_.append(trimmed.substr(start + terminator_.size()));
        } else {
            work_.append(trimmed);
        }
    }

    // Takes the following lines up to one that ends with the terminator (or
    // has a "/*" after its first terminator), skipping blank ones.  Only
    // those lines are searched here; the whole text is searched once, for
    // the terminator to take out.
    std::size_t gather(std::size_t i, std::string_view line) {
        const Pos n = static_cast<Pos>(terminator_.size());
        work_.assign(pending_);
        work_ += ' ';
        work_.append(line);
        std::size_t j = i + 1;
        while (j < lines_.size()) {
            platform::pumpMessages();
            const std::string& next = lines_[j++];
            if (trim(next).empty()) continue;
            const Pos b = at(search(next, terminator_));
            const bool stops = b > 0 && (b == static_cast<Pos>(next.size()) - n + 1 || at(search(next, "/*")) > b);
            work_ += "\r\n";
            work_ += next;
            if (stops) break;
        }
        const std::size_t first = search(work_, terminator_);
        if (first != npos) work_.erase(first, terminator_.size());
        emit(i, j - 1);
        return j;
    }

    // Lines first..last gave the statement (and pending text, when there is
    // some, came from an earlier line: the span begins there unless that
    // text is blank, so the span's first line is where the statement begins).
    void emit(std::size_t first, std::size_t last) {
        const std::string_view statement = trim(work_);
        if (!statement.empty()) {
            statements_.emplace_back(statement);
            if (spans_) spans_->push_back({trim(pending_).empty() ? first : pendingLine_, last});
        }
        pending_.clear();
    }

    const std::vector<std::string>& lines_;
    std::vector<std::string>& statements_;
    std::string terminator_;
    std::vector<LineSpan>* spans_;
    std::string pending_;  // text after a comment's "*/", for the next statement
    std::size_t pendingLine_ = 0;  // the line the pending text began on
    std::string work_;     // the statement being built; reused to spare allocations
};

// Reads a quoted name starting at text[0], the quote character.  `trimEach`
// trims the remaining text before every removal step, as CONNECT does.
// Returns the number of bytes of `rest` up to and including the closing
// quote, or npos when there is none.
std::size_t readQuotedName(std::string_view& rest, std::string& name, bool trimEach) {
    const char quote = rest.front();
    std::size_t p = 1;
    for (;;) {
        platform::pumpMessages();
        if (trimEach) rest = trim(rest);
        rest = dropFront(rest, p);
        const std::size_t found = rest.find(quote);
        if (found == npos) return npos;
        name.append(rest.substr(0, found));
        p = found + 1;
        if (endsName(rest, p)) return p;
    }
}

}  // namespace

EOrphanCommentEnd::EOrphanCommentEnd(std::size_t lineNumber)
    : std::runtime_error("Script line " + std::to_string(lineNumber) +
                         ": \"*/\" ends a comment, but no statement comes before it"),
      lineNumber_(lineNumber) {}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(result[i]))) {
            ++i;
            continue;
        }
        result[i] = upperAscii(result[i]);
    }
    return result;
}

std::size_t search(std::string_view text, std::string_view what) noexcept {
    if (what.empty() || what.size() > text.size()) return npos;
    const std::size_t last = text.size() - what.size();
    const char first = what.front();
    const char* data = text.data();
    for (std::size_t i = 0; i <= last;) {
        if (data[i] == first && std::memcmp(data + i + 1, what.data() + 1, what.size() - 1) == 0) return i;
        i += isLeadByte(static_cast<unsigned char>(data[i])) ? 2 : 1;
    }
    return npos;
}

std::size_t byteSearch(std::string_view text, std::string_view what) noexcept {
    return what.empty() ? npos : text.find(what);
}

bool SplitStatements(const std::vector<std::string>& lines, std::vector<std::string>& statements,
                     const std::string& terminator, std::vector<LineSpan>* spans) {
    return Splitter(lines, statements, terminator, spans).run();
}

ClassifiedCommand ClassifyClientCommand(std::string_view text) {
    const std::string_view t = trim(text);
    auto onOff = [&](ClientCommand kind, std::string_view keyword) {
        return ClassifiedCommand{kind, ReadOnOff(upperCase(t), keyword)};
    };

    for (std::string_view keyword : {"BLOBDUMP", "EDIT", "EXIT", "HELP", "QUIT", "SHOW "})
        if (startsWithKeyword(t, keyword)) return {ClientCommand::Ignored, {}};

    if (startsWithKeyword(t, "IN ") || startsWithKeyword(t, "INPUT") || startsWithKeyword(t, "OUT ") ||
        startsWithKeyword(t, "OUTPUT")) {
        std::string u = upperCase(t);
        const ClientCommand kind = u.front() == 'I' ? ClientCommand::Input : ClientCommand::Output;
        const std::size_t blank = u.find(' ');
        if (blank != npos) u = std::string(trim(std::string_view(u).substr(blank)));
        return {kind, std::move(u)};
    }

    if (startsWithKeyword(t, "SET COUNT")) return onOff(ClientCommand::SetCount, "SET COUNT");
    if (startsWithKeyword(t, "SET ECHO")) return onOff(ClientCommand::SetEcho, "SET ECHO");
    if (startsWithKeyword(t, "SET LIST")) return onOff(ClientCommand::SetList, "SET LIST");
    if (startsWithKeyword(t, "SET NAMES"))
        return {ClientCommand::SetNames, std::string(trim(dropFront(upperCase(t), 9)))};
    if (startsWithKeyword(t, "SET PLAN")) return onOff(ClientCommand::SetPlan, "SET PLAN");
    if (startsWithKeyword(t, "SET STATS")) return onOff(ClientCommand::SetStats, "SET STATS");
    if (startsWithKeyword(t, "SET TIME")) return onOff(ClientCommand::SetTime, "SET TIME");
    if (startsWithKeyword(t, "SET SQL DIALECT")) return {ClientCommand::SetDialect, ReadDialectNumber(text)};
    if (startsWithKeyword(t, "SET AUTO")) {
        const std::string u = upperCase(t);
        const bool ddl = u.find("DDL") != npos;
        return {ClientCommand::SetAutoDDL, ReadOnOff(u, ddl ? "SET AUTODDL" : "SET AUTO")};
    }
    return {ClientCommand::Statement, {}};
}

bool ReadOnOff(std::string_view upperText, std::string_view keyword) {
    const std::string_view rest = dropFront(upperText, keyword.size() + 1);
    if (rest.starts_with("ON")) return true;
    if (rest.starts_with("OFF")) return false;
    return true;
}

int ReadDialectNumber(std::string_view text) {
    const std::string_view rest = dropFront(trim(text), 16);
    std::string_view digits = rest;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Accumulated as a negative number so that the lowest int fits.
    constexpr long long lowest = std::numeric_limits<int>::min();
    long long value = 0;
    bool valid = !digits.empty();
    for (char c : digits) {
        if (c < '0' || c > '9') { valid = false; break; }
        value = value * 10 - (c - '0');
        if (value < lowest) { valid = false; break; }
    }
    if (valid && !negative) {
        value = -value;
        if (value > std::numeric_limits<int>::max()) valid = false;
    }
    if (!valid) throw EConvertError("'" + std::string(rest) + "' is not a valid integer value");
    return static_cast<int>(value);
}

bool ParseCreateDatabase(std::string_view text, std::string& name, std::string& params) {
    name.clear();
    params.clear();
    const std::string_view t = trim(text);
    std::string_view rest = dropFront(t, startsWithKeyword(t, "CREATE DATABASE") ? 16 : 14);
    if (rest.empty()) return false;  // no quote character, hence no closing quote
    const std::size_t end = readQuotedName(rest, name, false);
    if (end == npos) return false;
    rest.remove_prefix(end);
    params.reserve(rest.size() + 1);
    params += ' ';
    params.append(rest);
    std::replace(params.begin(), params.end(), '"', '\'');
    return true;
}

bool ParseConnect(std::string_view text, std::vector<std::string>& params, std::string& name) {
    name.clear();
    std::string_view rest = dropFront(trim(text), 8);

    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const std::size_t end = readQuotedName(rest, name, true);
        if (end == npos) return false;
        rest.remove_prefix(end);
    } else {
        const std::size_t blank = findWhite(rest);
        if (blank == npos) {
            name.assign(rest);
            return true;
        }
        name.assign(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
    }

    bool roleRead = false;
    rest = trim(rest);
    while (!rest.empty()) {
        platform::pumpMessages();
        const std::size_t keywordEnd = findWhite(rest);
        if (keywordEnd == npos) break;  // a last word with no value
        const std::string_view keyword = rest.substr(0, keywordEnd);
        rest = trim(rest.substr(keywordEnd + 1));
        const std::size_t valueEnd = findWhite(rest);
        std::string_view value = rest.substr(0, valueEnd);
        rest = valueEnd == npos ? std::string_view() : trim(rest.substr(valueEnd));

        std::string line;
        if (equalsKeyword(keyword, "USER") || equalsKeyword(keyword, "USERNAME")) {
            line = "USER_NAME=";
        } else if (equalsKeyword(keyword, "PASS") || equalsKeyword(keyword, "PASSWORD")) {
            line = "PASSWORD=";
        } else if (equalsKeyword(keyword, "ROLE")) {
            line = "SQL_ROLE_NAME=";
            roleRead = true;
        } else if (equalsKeyword(keyword, "CACHE")) {
            line = "NUM_BUFFERS=";
        } else {
            // The connection refuses the line and names it by what stands
            // before "=": the keyword, never the value (a misspelt PASSWORD).
            line.assign(keyword);
            line += '=';
        }
        if (!roleRead && !value.empty() && (value.front() == '\'' || value.front() == '"')) {
            const char quote = value.front();
            value.remove_prefix(1);
            const std::size_t close = value.find(quote);
            line.append(value.substr(0, close));
            if (close != npos) line.append(value.substr(close + 1));
        } else {
            line.append(value);
        }
        params.push_back(std::move(line));
    }
    return true;
}

StatementKind RecognizeStatement(std::string_view text) {
    if (startsWithKeyword(text, "DROP DATABASE")) return StatementKind::DropDatabase;
    if (startsWithKeyword(text, "CREATE DATABASE") || startsWithKeyword(text, "CREATE SCHEMA"))
        return StatementKind::CreateDatabase;
    if (startsWithKeyword(text, "CONNECT")) return StatementKind::Connect;
    return StatementKind::Server;
}

namespace {

bool isSqlWordByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// The statement's unquoted words, upper-cased; a quoted name or a literal
// counts as one word that matches no keyword.
std::vector<std::string> sqlWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            i = end == npos ? text.size() : end + 2;
        } else if (c == '\'' || c == '"') {
            // A doubled quote stays inside; code page 932 trail bytes are never quotes.
            ++i;
            while (i < text.size()) {
                if (text[i] != c) {
                    ++i;
                } else if (i + 1 < text.size() && text[i + 1] == c) {
                    i += 2;
                } else {
                    break;
                }
            }
            ++i;  // the closing quote
            words.emplace_back(1, c);
        } else if (isSqlWordByte(static_cast<unsigned char>(c))) {
            std::string word;
            while (i < text.size() && isSqlWordByte(static_cast<unsigned char>(text[i]))) {
                const bool lead = isLeadByte(static_cast<unsigned char>(text[i]));
                word += upperAscii(text[i++]);
                if (lead && i < text.size()) word += text[i++];
            }
            words.push_back(std::move(word));
        } else {
            ++i;
        }
    }
    return words;
}

}  // namespace

bool CreatesDatabaseFiles(std::string_view text) {
    const std::vector<std::string> w = sqlWords(text);
    const auto at = [&](std::size_t k) { return k < w.size() ? std::string_view(w[k]) : std::string_view(); };
    if (at(0) == "CREATE" && at(1) == "SHADOW") return true;
    if (at(0) != "ALTER" || (at(1) != "DATABASE" && at(1) != "SCHEMA")) return false;
    for (std::size_t k = 2; k < w.size(); ++k)
        if (w[k] == "ADD" && (at(k + 1) == "FILE" || (at(k + 1) == "DIFFERENCE" && at(k + 2) == "FILE"))) return true;
    return false;
}

}  // namespace script
