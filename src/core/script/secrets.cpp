#include "core/script/secrets.h"

#include <algorithm>

namespace script {

namespace {

// Connect: every value but the user name, role and cache size (a misspelt
// PASSWORD keyword is still a password).  Password: the values after words
// that begin with PASS (PASSWORD, PASS, PASSWD) or are PWD.
enum class Keywords { None, Password, Connect };

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool sameWord(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) { return upperAscii(a) == b; });
}

// The first `count` words of a statement, upper-cased.
std::vector<std::string> leadingWords(std::string_view text, std::size_t count) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (words.size() < count) {
        while (i < text.size() && isBlankByte(static_cast<unsigned char>(text[i]))) ++i;
        if (i == text.size()) break;
        std::string word;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > 32) word += upperAscii(text[i++]);
        words.push_back(std::move(word));
    }
    return words;
}

Keywords keywordsOf(std::string_view statement) {
    const std::vector<std::string> w = leadingWords(SkipLeadingComments(statement), 4);
    auto is = [&](std::initializer_list<const char*> expected) {
        if (w.size() < expected.size()) return false;
        std::size_t k = 0;
        for (const char* e : expected)
            if (w[k++] != e) return false;
        return true;
    };
    if (!w.empty() && w[0].compare(0, 7, "CONNECT") == 0) return Keywords::Connect;
    if (is({"CREATE", "DATABASE"}) || is({"CREATE", "SCHEMA"})) return Keywords::Password;
    if (is({"CREATE", "USER"}) || is({"ALTER", "USER"}) || is({"RECREATE", "USER"}) ||
        is({"CREATE", "OR", "ALTER", "USER"}) || is({"ALTER", "CURRENT", "USER"}))
        return Keywords::Password;
    return Keywords::None;
}

bool isPasswordWord(std::string_view word) {
    if (word.size() >= 4 && sameWord(word.substr(0, 4), "PASS")) return true;
    return sameWord(word, "PWD");
}

// Masks a value that begins at `value`: a quoted one between its quotes (a
// doubled quote stays inside; an unclosed one to the end), a bare one up
// to white space or ";".  Returns the index after the value.
std::size_t maskValueAt(std::string& text, const std::string& original, std::size_t value) {
    const std::size_t n = original.size();
    if (original[value] == '\'' || original[value] == '"') {
        const char quote = original[value];
        std::size_t j = value + 1;
        while (j < n) {
            if (original[j] == quote) {
                if (j + 1 < n && original[j + 1] == quote) {
                    text[j] = text[j + 1] = '*';
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            text[j++] = '*';
        }
        return n;
    }
    std::size_t stop = value;
    while (stop < n && !isWhite(original[stop]) && original[stop] != ';') text[stop++] = '*';
    return stop;
}

// CONNECT name keyword value keyword value ...: every value is masked but
// those of USER, USERNAME, ROLE and CACHE.  Words end at white space, as
// the statement is read; a quoted value is masked up to its closing quote
// even where it holds a blank.  Text before the CONNECT keyword (the
// statement's leading comments, or a comment that ended on the same line)
// is left alone.
void maskConnect(std::string& text) {
    const std::string original = text;
    const std::size_t n = original.size();
    std::size_t i = n - SkipLeadingComments(original).size();
    auto skipWhite = [&] {
        while (i < n && isWhite(original[i])) ++i;
    };
    auto word = [&] {
        const std::size_t start = i;
        while (i < n && !isWhite(original[i])) ++i;
        return std::string_view(original.data() + start, i - start);
    };
    // The keyword: the first word that begins with CONNECT.
    for (;;) {
        skipWhite();
        if (i == n) return;
        const std::string_view w = word();
        if (w.size() >= 7 && sameWord(w.substr(0, 7), "CONNECT")) {
            i -= w.size() - 7;  // CONNECT'name' has no blank before the name
            break;
        }
    }
    skipWhite();
    if (i == n) return;
    if (original[i] == '\'' || original[i] == '"') {
        // A quoted name ends at a quote followed by white space or the end.
        const char quote = original[i];
        for (++i; i < n; ++i)
            if (original[i] == quote && (i + 1 == n || isWhite(original[i + 1]))) {
                ++i;
                break;
            }
    } else {
        word();
    }
    for (;;) {
        skipWhite();
        if (i == n) return;
        const std::string_view keyword = word();
        skipWhite();
        if (i == n) return;
        const bool shown = sameWord(keyword, "USER") || sameWord(keyword, "USERNAME") || sameWord(keyword, "ROLE") ||
                           sameWord(keyword, "CACHE");
        if (shown)
            word();
        else
            i = maskValueAt(text, original, i);
    }
}

// Masks, in `text`, the value after each password word.  Quoted literals
// are skipped as a whole, so a keyword inside one counts for nothing; code
// page 932 characters are stepped over whole.
void maskValues(std::string& text, Keywords keywords) {
    if (keywords == Keywords::None) return;
    if (keywords == Keywords::Connect) {
        maskConnect(text);
        return;
    }
    const std::string original = text;
    const std::size_t n = original.size();
    auto isLead = [&](std::size_t i) { return platform::charLength(original, i) == 2; };
    auto skipLiteral = [&](std::size_t i) {  // i at the opening quote; returns the index after the closing one
        const char quote = original[i];
        for (std::size_t j = i + 1; j < n;) {
            if (original[j] == quote) {
                if (j + 1 < n && original[j + 1] == quote) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            j += isLead(j) ? 2 : 1;
        }
        return n;
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = original[i];
        if (isLead(i)) {
            i += 2;
        } else if (c == '\'' || c == '"') {
            i = skipLiteral(i);
        } else if (platform::isIdentifierByte(static_cast<unsigned char>(c))) {
            std::size_t end = i;
            while (end < n && platform::isIdentifierByte(static_cast<unsigned char>(original[end]))) ++end;
            const std::string_view word(original.data() + i, end - i);
            const bool keyword = isPasswordWord(word);
            const bool followed = end < n && (isWhite(original[end]) || original[end] == '\'' || original[end] == '"');
            i = end;
            if (!keyword || !followed) continue;
            std::size_t value = end;
            while (value < n && isWhite(original[value])) ++value;
            if (value == n) break;
            maskValueAt(text, original, value);
            // Scanning goes on at the value itself: a value that is the
            // keyword again (a user named PASSWORD) masks what follows it.
            i = value;
        } else {
            ++i;
        }
    }
}

}  // namespace

bool carriesPassword(std::string_view statement) { return keywordsOf(statement) != Keywords::None; }

std::string maskStatement(std::string_view statement) {
    std::string text(statement);
    maskValues(text, keywordsOf(statement));
    return text;
}

void maskStatementLines(const ScriptStatement& statement, std::vector<std::pair<std::size_t, std::string>>& changed) {
    const Keywords keywords = keywordsOf(statement.text);
    if (keywords == Keywords::None || statement.lines.empty()) return;
    // A line shared with an earlier statement is masked on from what that
    // statement left of it.
    auto current = [&](std::size_t k) -> std::string_view {
        const std::size_t entry = statement.first + k;
        for (auto it = changed.rbegin(); it != changed.rend() && it->first >= statement.first; ++it)
            if (it->first == entry) return it->second;
        return statement.lines[k].text;
    };
    std::string joined;
    for (std::size_t k = 0; k < statement.lines.size(); ++k) {
        if (k > 0) joined += '\n';
        joined += current(k);
    }
    maskValues(joined, keywords);
    std::size_t from = 0;
    for (std::size_t k = 0; k < statement.lines.size(); ++k) {
        const std::size_t size = statement.lines[k].text.size();
        std::string line = joined.substr(from, size);
        from += size + 1;
        if (line != current(k)) changed.emplace_back(statement.first + k, std::move(line));
    }
}

std::vector<std::pair<std::size_t, std::string>> maskedLines(const std::vector<std::string>& lines,
                                                             const std::vector<std::string>& statements,
                                                             const std::vector<LineSpan>& spans) {
    std::vector<std::pair<std::size_t, std::string>> changed;
    const std::size_t count = std::min(statements.size(), spans.size());
    ScriptStatement statement;
    for (std::size_t k = 0; k < count; ++k) {
        const LineSpan span = spans[k];
        if (span.first > span.last || span.last >= lines.size()) continue;
        statement.text = statements[k];
        statement.first = span.first;
        statement.last = span.last;
        statement.lines.clear();
        for (std::size_t l = span.first; l <= span.last; ++l)
            statement.lines.push_back({lines[l], {}, static_cast<std::uint32_t>(l + 1)});
        maskStatementLines(statement, changed);
    }
    return changed;
}

std::vector<std::string> maskScriptLines(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& statements,
                                         const std::vector<LineSpan>& spans) {
    std::vector<std::string> out = lines;
    for (auto& [index, line] : maskedLines(lines, statements, spans)) out[index] = std::move(line);
    return out;
}

std::string maskPasswordValues(std::string_view line) {
    std::string out(line);
    maskValues(out, Keywords::Password);
    return out;
}

std::vector<std::string> maskAllPasswordValues(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) out.push_back(maskPasswordValues(line));
    return out;
}

}  // namespace script
