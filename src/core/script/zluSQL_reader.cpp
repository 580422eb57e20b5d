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

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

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

// Whether `at` lies inside a literal in single or double quotes (a doubled
// quote stays inside), reading the text from its start.
bool insideQuotes(std::string_view text, std::size_t at) {
    char quote = 0;
    for (std::size_t k = 0; k < at && k < text.size();) {
        const char c = text[k];
        if (charLength(text, k) == 2) {
            k += 2;
            continue;
        }
        if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        else if (c == quote)
            quote = 0;  // a doubled quote closes and opens again
        ++k;
    }
    return quote != 0;
}

// Whether a text that grows at its end stands inside a quoted literal or
// name at its end, as the server reads it: quotes inside comments ("--" to
// the line end, "/*" to "*/") count for nothing.  Each call reads only what
// was added since the last one.
class OpenQuote {
public:
    bool inside(std::string_view text) {
        while (read_ < text.size()) {
            const char c = text[read_];
            const std::string_view two = text.substr(read_, 2);
            std::size_t step = 1;
            switch (state_) {
            case State::Normal:
                if (c == '\'' || c == '"') {
                    quote_ = c;
                    state_ = State::Quoted;
                } else if (two == "--") {
                    state_ = State::LineComment;
                    step = 2;
                } else if (two == "/*") {
                    state_ = State::BlockComment;
                    step = 2;
                } else {
                    step = charLength(text, read_);
                }
                break;
            case State::Quoted:
                if (c == quote_)
                    state_ = State::Normal;  // a doubled quote closes and opens again
                else
                    step = charLength(text, read_);
                break;
            case State::LineComment:
                if (c == '\r' || c == '\n') state_ = State::Normal;
                break;
            case State::BlockComment:
                if (two == "*/") {
                    state_ = State::Normal;
                    step = 2;
                } else {
                    step = charLength(text, read_);
                }
                break;
            }
            read_ += step;
        }
        return state_ == State::Quoted;
    }

private:
    enum class State { Normal, Quoted, LineComment, BlockComment };
    State state_ = State::Normal;
    char quote_ = 0;
    std::size_t read_ = 0;
};

// Ends a quoted name: the byte after a quote is the end, LF, CR or a blank.
bool endsName(std::string_view text, std::size_t after) {
    return after >= text.size() || text[after] == '\n' || text[after] == '\r' || text[after] == ' ';
}

// The line rules, one statement at a time.  A lone "*/" line belongs to the
// statement before it, so a statement is handed out only once the next one
// has been read (or the script has ended): the splitter keeps one in hand.
class ReaderSplitter final : public StatementSplitter {
public:
    ReaderSplitter(const ScriptSource& source, std::string terminator, std::string* earlier, bool keepLines)
        : cursor_(source), terminator_(std::move(terminator)), earlier_(earlier), keepLines_(keepLines) {}

    bool next(ScriptStatement& out) override {
        if (!holding_) {
            if (!produce(held_)) return false;
            holding_ = true;
        }
        // Read on to the next statement: the lines before it may still add
        // to the one in hand.
        holding_ = produce(out);
        std::swap(out, held_);
        return true;
    }

    bool unclosedComment() const noexcept override { return unclosed_; }
    const ScriptSource::Cursor& cursor() const noexcept override { return cursor_; }

private:
    // The next line, with the message queue pumped once for it; it joins the
    // window of lines read since the last statement.
    bool read(ScriptLine& line) {
        if (!cursor_.next(line)) return false;
        platform::pumpMessages();
        if (keepLines_) {
            if (window_.empty()) windowFirst_ = cursor_.index() - 1;
            window_.push_back(line);
        }
        return true;
    }

    // Runs the line rules up to the next statement that is not empty.
    bool produce(ScriptStatement& into) {
        ScriptLine line;
        while (!ended_ && read(line)) {
            const std::size_t i = cursor_.index() - 1;
            const std::string_view trimmed = trimBytes(line.text);
            if (trimmed.empty()) continue;
            if (trimmed == "*/") {
                if (holding_) {
                    held_.text += line.text;
                    held_.last = i;
                    if (keepLines_) held_.lines.push_back(line);
                } else if (!producedAny_ && earlier_) {
                    *earlier_ += line.text;
                } else {
                    throw EOrphanCommentEnd(line.number);
                }
            } else if (search(trimmed, "/*") == 0) {
                if (search(line.text, "*/") == npos && !skipBlockComment()) {
                    unclosed_ = true;
                    ended_ = true;
                }
            } else if (startsWithKeyword(trimmed, "SET TERM")) {
                changeTerminator(trimmed);
            } else if (statementLine(line, trimmed, into)) {
                return true;
            }
        }
        ended_ = true;
        return false;
    }

    // After an opening line: reads up to the line that holds "*/".  The text
    // after the first "*/" carries into the next statement.
    bool skipBlockComment() {
        ScriptLine line;
        while (read(line)) {
            const std::size_t close = search(line.text, "*/");
            if (close != npos) {
                if (pending_.empty()) {
                    pendingIndex_ = cursor_.index() - 1;
                    pendingNumber_ = line.number;
                }
                pending_ += ' ';
                pending_.append(line.text.substr(close + 2));
                return true;
            }
        }
        return false;
    }

    // "SET TERM <new> <current>": the first occurrence of the current
    // terminator is taken out and what is left is the new one.
    void changeTerminator(std::string_view trimmed) {
        std::string next(trimBytes(dropFront(trimmed, 8)));
        const std::size_t current = byteSearch(next, terminator_);
        if (current != npos) next.erase(current, terminator_.size());
        terminator_.assign(trimBytes(next));
    }

    // True when the line (with the lines it gathered) gave a statement.
    bool statementLine(const ScriptLine& line, std::string_view trimmed, ScriptStatement& into) {
        const std::size_t i = cursor_.index() - 1;
        const Pos n = static_cast<Pos>(terminator_.size());
        const Pos length = static_cast<Pos>(trimmed.size());
        const Pos b = at(search(trimmed, terminator_));
        // Only a terminator that is there can end the line: with b = 0 a
        // line one byte shorter than the terminator would meet the equation.
        if ((b > 0 && b == length - n + 1) || at(search(line.text, "/*")) > b) {
            completeLine(trimmed, b);
            return emit(i, line.number, into);
        }
        gather(line);
        return emit(i, line.number, into);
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
    // has a "/*" after its first terminator), skipping blank ones but those
    // inside a quoted literal, which are part of its data.  Each line joins
    // the text after the line end that the line before it has in the
    // script.  Only those lines are searched here; the whole text is
    // searched once, for the terminator to take out.
    void gather(const ScriptLine& line) {
        const Pos n = static_cast<Pos>(terminator_.size());
        work_.assign(pending_);
        work_ += ' ';
        work_.append(line.text);
        std::string_view end = line.end;
        OpenQuote quote;
        ScriptLine next;
        while (read(next)) {
            if (trimBytes(next.text).empty()) {
                if (quote.inside(work_)) {
                    work_ += end;
                    work_ += next.text;
                    end = next.end;
                }
                continue;
            }
            const Pos b = at(search(next.text, terminator_));
            const bool stops =
                b > 0 && (b == static_cast<Pos>(next.text.size()) - n + 1 || at(search(next.text, "/*")) > b);
            work_ += end;
            work_ += next.text;
            end = next.end;
            if (stops) break;
        }
        // The first terminator of the text is taken out, unless it stands
        // inside a quoted literal and the text ends with one: then that last
        // one goes, and the literal keeps its data.
        std::size_t cut = search(work_, terminator_);
        if (cut != npos && insideQuotes(work_, cut)) {
            const std::size_t last = finalTerminator();
            if (last != npos) cut = last;
        }
        if (cut != npos) work_.erase(cut, terminator_.size());
    }

    // Where the gathered text, without its trailing blanks, ends with the
    // terminator (one that begins on a character, not on the second byte of
    // one): its position; npos otherwise.
    std::size_t finalTerminator() const {
        const std::string_view text = trimRight(work_);
        const std::size_t n = terminator_.size();
        if (n == 0 || text.size() < n || text.substr(text.size() - n) != terminator_) return npos;
        const std::size_t at = text.size() - n;
        std::size_t k = 0;
        while (k < at) k += charLength(text, k);
        return k == at ? at : npos;
    }

    // The statement began on entry `first` (file line `number`) and ends on
    // the last line read.  Pending text, when there is some that is not
    // blank, came from an earlier line: the statement begins there.
    bool emit(std::size_t first, std::uint32_t number, ScriptStatement& into) {
        const std::string_view statement = trimBytes(work_);
        const bool made = !statement.empty();
        if (made) {
            const bool fromPending = !trimBytes(pending_).empty();
            into.text.assign(statement);
            into.first = fromPending ? pendingIndex_ : first;
            into.line = fromPending ? pendingNumber_ : number;
            into.last = cursor_.index() - 1;
            into.unterminated = false;
            if (keepLines_) {
                into.lines.assign(window_.begin() + static_cast<std::ptrdiff_t>(into.first - windowFirst_),
                                  window_.end());
                into.bodyLine = BodyLine(into.lines, fromPending ? search(into.lines.front().text, "*/") + 2 : 0);
            } else {
                into.lines.clear();
                into.bodyLine = into.line;
            }
            producedAny_ = true;
        }
        pending_.clear();
        window_.clear();
        return made;
    }

    ScriptSource::Cursor cursor_;
    std::string terminator_;
    std::string* earlier_;          // a statement before the script, for a lone "*/" at its start
    bool keepLines_;                // statements come with their source lines
    std::string pending_;           // text after a comment's "*/", for the next statement
    std::size_t pendingIndex_ = 0;  // the entry and the file line the pending text began on
    std::uint32_t pendingNumber_ = 0;
    std::string work_;                // the statement being built; reused to spare allocations
    std::vector<ScriptLine> window_;  // lines read since the last statement, from entry windowFirst_
    std::size_t windowFirst_ = 0;
    ScriptStatement held_;
    bool holding_ = false;
    bool producedAny_ = false;
    bool unclosed_ = false;
    bool ended_ = false;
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
        if (trimEach) rest = trimBytes(rest);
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

std::size_t search(std::string_view text, std::string_view what) noexcept {
    if (what.empty() || what.size() > text.size()) return npos;
    const std::size_t last = text.size() - what.size();
    const char first = what.front();
    const char* data = text.data();
    for (std::size_t i = 0; i <= last;) {
        if (data[i] == first && std::memcmp(data + i + 1, what.data() + 1, what.size() - 1) == 0) return i;
        i += charLength(text, i);
    }
    return npos;
}

std::size_t byteSearch(std::string_view text, std::string_view what) noexcept {
    return what.empty() ? npos : text.find(what);
}

std::unique_ptr<StatementSplitter> MakeReaderSplitter(const ScriptSource& source, const std::string& terminator,
                                                      std::string* earlier, bool keepLines) {
    return std::make_unique<ReaderSplitter>(source, terminator, earlier, keepLines);
}

bool SplitStatements(const std::vector<std::string>& lines, std::vector<std::string>& statements,
                     const std::string& terminator, std::vector<LineSpan>* spans) {
    const ScriptSource source(lines);
    ReaderSplitter splitter(source, terminator, statements.empty() ? nullptr : &statements.back(), false);
    ScriptStatement statement;
    while (splitter.next(statement)) {
        statements.push_back(statement.text);
        if (spans) spans->push_back({statement.first, statement.last});
    }
    return !splitter.unclosedComment();
}

std::string_view SkipLeadingComments(std::string_view text) noexcept {
    for (;;) {
        text = trimBytes(text);
        if (text.starts_with("--")) {
            const std::size_t end = text.find_first_of("\r\n");
            if (end == npos) return {};
            text.remove_prefix(end);
        } else if (text.starts_with("/*")) {
            const std::size_t end = search(text.substr(2), "*/");
            if (end == npos) return text;  // not closed: no comment, the text goes on as it is
            text.remove_prefix(end + 4);
        } else {
            return text;
        }
    }
}

namespace {

// Interactive SQL's settings of what it shows and when it stops; this
// engine shows no results and stops at the first failure anyway.
constexpr std::string_view kDisplaySettings[] = {
    "SET BAIL", "SET HEADING",  "SET BLOB",    "SET WIDTH",   "SET SQLDA_DISPLAY",    "SET WARNINGS",
    "SET WNG",  "SET ROWCOUNT", "SET MAXROWS", "SET EXPLAIN", "SET KEEP_TRAN_PARAMS",
};

}  // namespace

ClassifiedCommand ClassifyClientCommand(std::string_view text) {
    const std::string_view command = SkipLeadingComments(text);
    const std::string_view t = trimBytes(command);
    auto onOff = [&](ClientCommand kind, std::string_view keyword) {
        return ClassifiedCommand{kind, ReadOnOff(upperCase(t), keyword)};
    };
    auto refused = [](std::string reason) { return ClassifiedCommand{ClientCommand::Refused, std::move(reason)}; };

    for (std::string_view keyword : {"BLOBDUMP", "EDIT", "EXIT", "HELP", "QUIT", "SHOW "})
        if (startsWithKeyword(t, keyword)) return {ClientCommand::Ignored, {}};
    if (startsWithKeyword(t, "SHELL"))
        return refused("SHELL is refused: this program runs no operating system commands from a script");

    if (startsWithKeyword(t, "IN ") || startsWithKeyword(t, "INPUT") || startsWithKeyword(t, "OUT ") ||
        startsWithKeyword(t, "OUTPUT")) {
        std::string u = upperCase(t);
        const ClientCommand kind = u.front() == 'I' ? ClientCommand::Input : ClientCommand::Output;
        const std::size_t blank = u.find(' ');
        if (blank != npos) u = std::string(trimBytes(std::string_view(u).substr(blank)));
        return {kind, std::move(u)};
    }

    if (startsWithKeyword(t, "SET COUNT")) return onOff(ClientCommand::SetCount, "SET COUNT");
    if (startsWithKeyword(t, "SET ECHO")) return onOff(ClientCommand::SetEcho, "SET ECHO");
    if (startsWithKeyword(t, "SET LIST")) return onOff(ClientCommand::SetList, "SET LIST");
    if (startsWithKeyword(t, "SET NAMES"))
        return {ClientCommand::SetNames, std::string(trimBytes(dropFront(upperCase(t), 9)))};
    // Statements meant only to be planned must not run; turning it off asks
    // for nothing (it reads as SET PLAN, which has no effect here).
    if (startsWithKeyword(t, "SET PLANONLY") && ReadOnOff(upperCase(t), "SET PLANONLY"))
        return refused("SET PLANONLY is refused: this program runs every statement it reads and cannot only plan them");
    if (startsWithKeyword(t, "SET PLAN")) return onOff(ClientCommand::SetPlan, "SET PLAN");
    if (startsWithKeyword(t, "SET STATS")) return onOff(ClientCommand::SetStats, "SET STATS");
    if (startsWithKeyword(t, "SET TIME")) return onOff(ClientCommand::SetTime, "SET TIME");
    if (startsWithKeyword(t, "SET SQL DIALECT")) return {ClientCommand::SetDialect, ReadDialectNumber(command)};
    if (startsWithKeyword(t, "SET AUTO")) {
        const std::string u = upperCase(t);
        const bool ddl = u.find("DDL") != npos;
        return {ClientCommand::SetAutoDDL, ReadOnOff(u, ddl ? "SET AUTODDL" : "SET AUTO")};
    }
    for (std::string_view keyword : kDisplaySettings)
        if (startsWithKeyword(t, keyword)) return {ClientCommand::Ignored, {}};
    // A SET TERM line is read by the splitting; one that reaches a statement
    // (after a comment line or the rest of a comment's closing line) comes too
    // late: the statements after it were already split with the old terminator.
    if (startsWithKeyword(t, "SET TERM"))
        return refused(
            "SET TERM cannot take effect here: it is joined to the text before it (a comment line or the "
            "end of a comment), so the script was split on past it with the old terminator. Put SET TERM "
            "on a line of its own, after a line that ends a statement");
    return {ClientCommand::Statement, {}};
}

CommandRole RoleOf(ClientCommand kind) noexcept {
    struct Rule {
        ClientCommand kind;
        CommandRole role;
    };
    static constexpr Rule kRules[] = {
        {ClientCommand::Input, CommandRole::RunsFile},      {ClientCommand::Output, CommandRole::NotACommand},
        {ClientCommand::SetCount, CommandRole::ShowsOnly},  {ClientCommand::SetEcho, CommandRole::ShowsOnly},
        {ClientCommand::SetList, CommandRole::ShowsOnly},   {ClientCommand::SetNames, CommandRole::Setting},
        {ClientCommand::SetPlan, CommandRole::ShowsOnly},   {ClientCommand::SetStats, CommandRole::ShowsOnly},
        {ClientCommand::SetTime, CommandRole::ShowsOnly},   {ClientCommand::Statement, CommandRole::NotACommand},
        {ClientCommand::Ignored, CommandRole::Ignored},     {ClientCommand::SetDialect, CommandRole::Setting},
        {ClientCommand::SetAutoDDL, CommandRole::Setting},  {ClientCommand::Refused, CommandRole::Refused},
        {ClientCommand::SetPlanOnly, CommandRole::Setting},
    };
    for (const Rule& rule : kRules)
        if (rule.kind == kind) return rule.role;
    return CommandRole::NotACommand;
}

std::string CommandSetting(const ClassifiedCommand& command) {
    const auto onOff = [](bool on) { return std::string(on ? "ON" : "OFF"); };
    switch (command.kind) {
    case ClientCommand::SetNames:
        return "the character set to " + upperCase(std::get<std::string>(command.argument));
    case ClientCommand::SetDialect:
        return "SQL dialect " + std::to_string(std::get<int>(command.argument));
    case ClientCommand::SetAutoDDL:
        return "automatic DDL commits " + onOff(std::get<bool>(command.argument));
    case ClientCommand::SetPlanOnly:
        if (!std::holds_alternative<bool>(command.argument))
            return "statements only prepared, not executed, or again executed (SET PLANONLY switched)";
        return std::get<bool>(command.argument) ? "statements only prepared, not executed (SET PLANONLY ON)" : "";
    default:
        return {};
    }
}

bool ReadOnOff(std::string_view upperText, std::string_view keyword) {
    const std::string_view rest = dropFront(upperText, keyword.size() + 1);
    if (rest.starts_with("ON")) return true;
    if (rest.starts_with("OFF")) return false;
    return true;
}

int ReadDialectNumber(std::string_view text) {
    const std::string_view rest = dropFront(trimBytes(text), 16);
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
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        value = value * 10 - (c - '0');
        if (value < lowest) {
            valid = false;
            break;
        }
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
    const std::string_view t = trimBytes(text);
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
    std::string_view rest = dropFront(trimBytes(text), 8);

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
    rest = trimBytes(rest);
    while (!rest.empty()) {
        platform::pumpMessages();
        const std::size_t keywordEnd = findWhite(rest);
        if (keywordEnd == npos) break;  // a last word with no value
        const std::string_view keyword = rest.substr(0, keywordEnd);
        rest = trimBytes(rest.substr(keywordEnd + 1));
        const std::size_t valueEnd = findWhite(rest);
        std::string_view value = rest.substr(0, valueEnd);
        rest = valueEnd == npos ? std::string_view() : trimBytes(rest.substr(valueEnd));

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
    text = SkipLeadingComments(text);
    if (startsWithKeyword(text, "DROP DATABASE")) return StatementKind::DropDatabase;
    if (startsWithKeyword(text, "CREATE DATABASE") || startsWithKeyword(text, "CREATE SCHEMA"))
        return StatementKind::CreateDatabase;
    if (startsWithKeyword(text, "CONNECT")) return StatementKind::Connect;
    return StatementKind::Server;
}

namespace {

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
        } else if (platform::isWordByte(static_cast<unsigned char>(c))) {
            std::string word;
            while (i < text.size() && platform::isWordByte(static_cast<unsigned char>(text[i]))) {
                const bool pair = charLength(text, i) == 2;
                word += upperAscii(text[i++]);
                if (pair) word += text[i++];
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
