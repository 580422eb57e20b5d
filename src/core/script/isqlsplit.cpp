#include "core/script/isqlsplit.h"

#include "core/platform/pump.h"
#include "core/script/zluSQL_reader.h"

namespace script {

namespace {

// Only `a` is folded to upper case, so `upper` must be given in capitals.
bool sameWord(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upper[i]) return false;
    return true;
}

// The first word of `text` and what follows it (a blank-separated text as
// IsqlCommandText gives it).
std::string_view firstWord(std::string_view text, std::string_view* rest = nullptr) {
    const std::size_t blank = text.find(' ');
    // One blank is skipped, which is enough because IsqlCommandText() leaves single blanks between
    // words.
    if (rest) *rest = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return text.substr(0, blank);
}

// Interactive SQL 3's SET options, each with the least number of its
// letters that name it.
enum class Option { OnOff, Free, Server, Terminator, Names, Sql, PlanOnly, BulkInsert };

struct SetOption {
    std::string_view name;
    std::size_t least;
    Option kind;
    ClientCommand command;  // for OnOff: what the engine does with it
};

constexpr SetOption kSetOptions[] = {
    {"AUTODDL", 4, Option::OnOff, ClientCommand::SetAutoDDL},
    {"BLOBDISPLAY", 4, Option::Free, ClientCommand::Ignored},
    {"BAIL", 4, Option::OnOff, ClientCommand::Ignored},
    {"BULK_INSERT", 11, Option::BulkInsert, ClientCommand::Refused},
    {"COUNT", 5, Option::OnOff, ClientCommand::SetCount},
    {"EXPLAIN", 7, Option::OnOff, ClientCommand::Ignored},
    {"ECHO", 4, Option::OnOff, ClientCommand::SetEcho},
    {"GENERATOR", 9, Option::Server, ClientCommand::Statement},
    {"HEADING", 7, Option::OnOff, ClientCommand::Ignored},
    {"KEEP_TRAN_PARAMS", 9, Option::OnOff, ClientCommand::Ignored},
    {"LIST", 4, Option::OnOff, ClientCommand::SetList},
    {"MAXROWS", 7, Option::Free, ClientCommand::Ignored},
    {"NAMES", 5, Option::Names, ClientCommand::SetNames},
    {"PLAN", 4, Option::OnOff, ClientCommand::SetPlan},
    {"PLANONLY", 8, Option::PlanOnly, ClientCommand::Refused},
    {"ROWCOUNT", 8, Option::Free, ClientCommand::Ignored},
    {"ROLE", 4, Option::Server, ClientCommand::Statement},
    {"STATS", 4, Option::OnOff, ClientCommand::SetStats},
    {"SQLDA_DISPLAY", 13, Option::OnOff, ClientCommand::Ignored},
    {"SQL", 3, Option::Sql, ClientCommand::SetDialect},
    {"STATISTICS", 10, Option::Server, ClientCommand::Statement},
    {"TRANSACTION", 5, Option::Server, ClientCommand::Statement},
    {"TERMINATOR", 4, Option::Terminator, ClientCommand::Ignored},
    {"TIME", 4, Option::OnOff, ClientCommand::SetTime},
    {"TRUSTED", 7, Option::Server, ClientCommand::Statement},
    {"WIDTH", 5, Option::Free, ClientCommand::Ignored},
    {"WARNINGS", 7, Option::OnOff, ClientCommand::Ignored},
    {"WNG", 3, Option::OnOff, ClientCommand::Ignored},
};

// The option that `word` names: itself or a shortened form of it, down to
// its least form.
const SetOption* setOption(std::string_view word) {
    for (const SetOption& option : kSetOptions)
        if (word.size() >= option.least && word.size() <= option.name.size() &&
            sameWord(word, option.name.substr(0, word.size())))
            return &option;
    return nullptr;
}

// The option of a "SET <word> ..." command text, and what follows the word.
const SetOption* setCommand(std::string_view commandText, std::string_view& rest) {
    if (!sameWord(firstWord(commandText, &rest), "SET")) return nullptr;
    return setOption(firstWord(rest, &rest));
}

class IsqlSplitter final : public StatementSplitter {
public:
    IsqlSplitter(const ScriptSource& source, std::string terminator, bool keepLines)
        : cursor_(source), terminator_(std::move(terminator)), keepLines_(keepLines) {}

    bool next(ScriptStatement& out) override {
        while (!ended_) {
            const bool terminated = scan(out);
            const std::string command = IsqlCommandText(out.text);
            if (!terminated) {
                ended_ = true;
                // Comments and blanks after the last terminator are nothing.
                if (!body_) return false;
                out.unterminated = true;
                return true;
            }
            if (command.empty()) continue;
            if (IsqlSetTerm(command, terminator_)) continue;
            if (IsqlEnding(command) != IsqlEnd::None) ended_ = true;
            return true;
        }
        return false;
    }

    bool unclosedComment() const noexcept override { return false; }
    const ScriptSource::Cursor& cursor() const noexcept override { return cursor_; }

private:
    // Quoted: a q'<c>...<c>' literal, which ends only at its closing
    // delimiter and a quote.
    enum class State { Normal, Single, Double, Quoted, Block, Line };

    // Whether a q'...' literal begins at pos_: "q" or "Q" that ends no word,
    // a quote and the delimiter on the same line.
    bool startsQuoted(std::string_view line) const {
        const char c = line[pos_];
        return (c == 'q' || c == 'Q') && pos_ + 2 < line.size() && line[pos_ + 1] == '\'' &&
               (pos_ == 0 || !platform::isIdentifierByte(static_cast<unsigned char>(line[pos_ - 1])));
    }

    bool readLine() {
        if (!cursor_.next(line_)) return false;
        platform::pumpMessages();
        // The cursor already stands behind the line it gave, hence the 1 taken off.
        index_ = cursor_.index() - 1;
        pos_ = 0;
        haveLine_ = true;
        // A line read before the statement has begun is not recorded here; start() records it if
        // the statement begins on it.
        if (started_ && keepLines_) into_->lines.push_back(line_);
        return true;
    }

    // Called at the first byte above 32, which may belong to a comment. The line is recorded even
    // when an earlier statement ended on it.
    void start() {
        started_ = true;
        into_->first = index_;
        into_->line = line_.number;
        if (keepLines_) into_->lines.assign(1, line_);
    }

    void body() {
        if (body_) return;
        body_ = true;
        into_->bodyLine = line_.number;
    }

    // Reads up to the end of the next statement: true at its terminator,
    // false at the end of the script (with what was read in `out`).
    bool scan(ScriptStatement& out) {
        into_ = &out;
        out.text.clear();
        out.lines.clear();
        out.unterminated = false;
        started_ = false;
        body_ = false;
        for (;;) {
            if (!haveLine_ && !readLine()) {
                finish(out);
                return false;
            }
            if (scanLine(out.text)) {
                finish(out);
                return true;
            }
            if (state_ == State::Line) state_ = State::Normal;
            appendLineEnd(out.text);
            haveLine_ = false;
        }
    }

    // What the byte at pos_ came to: Copy, the byte (or the two of a
    // double-byte character) goes into the text as it is; Taken, the state
    // has copied what it read and moved past it; Terminated, pos_ is past
    // the terminator.
    enum class Step { Copy, Taken, Terminated };

    // Reads the rest of line_ into `text`: true at the terminator.
    bool scanLine(std::string& text) {
        const std::string_view line = line_.text;
        while (pos_ < line.size()) {
            if (!started_ && static_cast<unsigned char>(line[pos_]) > 32) start();
            switch (step(line, text)) {
            case Step::Terminated:
                return true;
            case Step::Taken:
                continue;
            case Step::Copy:
                break;
            }
            if (charLength(line, pos_) == 2) {
                text.append(line.substr(pos_, 2));
                pos_ += 2;
            } else {
                text += line[pos_];
                ++pos_;
            }
        }
        return false;
    }

    Step step(std::string_view line, std::string& text) {
        const char c = line[pos_];
        switch (state_) {
        case State::Normal:
            return normalStep(line, text);
        case State::Quoted:
            if (c == qClose_ && line.substr(pos_ + 1, 1) == "'") return close(line, 2, text);
            break;
        case State::Single:
            if (c == '\'') state_ = State::Normal;  // a doubled quote closes and opens again
            break;
        case State::Double:
            if (c == '"') state_ = State::Normal;
            break;
        case State::Block:
            if (line.substr(pos_, 2) == "*/") return close(line, 2, text);
            break;
        case State::Line:
            break;
        }
        return Step::Copy;
    }

    // Outside literals and comments: the terminator, or what opens one.
    Step normalStep(std::string_view line, std::string& text) {
        const char c = line[pos_];
        if (!terminator_.empty() && line.substr(pos_, terminator_.size()) == terminator_) {
            pos_ += terminator_.size();
            return Step::Terminated;
        }
        if (line.substr(pos_, 2) == "/*") {
            state_ = State::Block;
            text += "/*";
            pos_ += 2;
            return Step::Taken;
        }
        if (line.substr(pos_, 2) == "--") {
            state_ = State::Line;
            return Step::Copy;
        }
        if (startsQuoted(line)) {
            qClose_ = platform::qLiteralClosing(line[pos_ + 2]);
            state_ = State::Quoted;
            body();
            text.append(line.substr(pos_, 3));
            pos_ += 3;
            return Step::Taken;
        }
        if (c == '\'')
            state_ = State::Single;
        else if (c == '"')
            state_ = State::Double;
        if (static_cast<unsigned char>(c) > 32) body();
        return Step::Copy;
    }

    // The `length` bytes that close a q'...' literal or a block comment.
    Step close(std::string_view line, std::size_t length, std::string& text) {
        state_ = State::Normal;
        text.append(line.substr(pos_, length));
        pos_ += length;
        return Step::Taken;
    }

    // The line end as isql keeps it: every CR right before an LF goes (a
    // line of a CR LF file ends in LF alone); a CR that no LF follows stays.
    // A line's text holds no CR, so the CRs at the end of the text are line
    // ends right before this one.
    void appendLineEnd(std::string& text) const {
        if (!line_.end.ends_with('\n')) {
            text.append(line_.end);
            return;
        }
        while (!text.empty() && text.back() == '\r') text.pop_back();
        text += '\n';
    }

    void finish(ScriptStatement& out) {
        const std::string_view trimmed = trimBytes(out.text);
        // `trimmed` is a view into out.text, so its offset and length are taken before the erase
        // moves the bytes.
        const std::size_t lead = static_cast<std::size_t>(trimmed.data() - out.text.data());
        const std::size_t length = trimmed.size();
        out.text.erase(0, lead);
        out.text.resize(length);
        out.last = started_ ? index_ : out.first;
        // A statement made of comments alone has no body line of its own and takes its first line.
        if (!body_) out.bodyLine = out.line;
    }

    ScriptSource::Cursor cursor_;
    std::string terminator_;
    ScriptLine line_{};
    std::size_t index_ = 0;  // entry of line_
    std::size_t pos_ = 0;    // within line_.text
    bool haveLine_ = false;
    State state_ = State::Normal;
    char qClose_ = 0;  // the closing delimiter of a q'...' literal
    // The statement being filled, which belongs to the caller; scan() sets it anew each time.
    ScriptStatement* into_ = nullptr;
    bool started_ = false;  // the statement has its first byte that is not blank
    bool body_ = false;     // ... and one outside comments
    bool ended_ = false;
    bool keepLines_;
};

}  // namespace

std::string IsqlCommandText(std::string_view statement) {
    std::string out;
    bool blank = false;
    auto word = [&](std::string_view bytes) {
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out.append(bytes);
    };
    for (std::size_t i = 0; i < statement.size();) {
        const char c = statement[i];
        if (charLength(statement, i) == 2) {
            word(statement.substr(i, 2));
            i += 2;
        } else if (c == '\'' || c == '"') {
            std::size_t end = i + 1;
            while (end < statement.size() && statement[end] != c) end += charLength(statement, end);
            end = std::min(end + 1, statement.size());
            word(statement.substr(i, end - i));
            i = end;
        } else if (statement.substr(i, 2) == "/*") {
            const std::size_t close = search(statement.substr(i + 2), "*/");
            i = close == std::string_view::npos ? statement.size() : i + 2 + close + 2;
            blank = true;
        } else if (statement.substr(i, 2) == "--") {
            while (i < statement.size() && statement[i] != '\r' && statement[i] != '\n') ++i;
            blank = true;
        } else if (isBlankByte(static_cast<unsigned char>(c))) {
            blank = true;
            ++i;
        } else {
            word(statement.substr(i, 1));
            ++i;
        }
    }
    return out;
}

IsqlEnd IsqlEnding(std::string_view commandText) {
    // The whole command must be the one word, in either case: "exit" ends the script, "EXIT 1"
    // does not.
    if (sameWord(commandText, "EXIT")) return IsqlEnd::Exit;
    if (sameWord(commandText, "QUIT")) return IsqlEnd::Quit;
    return IsqlEnd::None;
}

// Gives the file name of an INPUT or IN command. The result is empty for other commands and also
// when no name follows the keyword.
std::string IsqlInputName(std::string_view commandText) {
    std::string_view rest;
    const std::string_view keyword = firstWord(commandText, &rest);
    if (!sameWord(keyword, "INPUT") && !sameWord(keyword, "IN")) return {};
    rest = trimBytes(rest);
    // One pair of matching quotes is taken off, so "INPUT 'my file.sql'" gives my file.sql. The
    // size check keeps a single quote character from counting as both ends.
    if (rest.size() >= 2 && (rest.front() == '\'' || rest.front() == '"') && rest.back() == rest.front())
        rest = rest.substr(1, rest.size() - 2);
    return std::string(rest);
}

ClassifiedCommand ClassifyIsqlCommand(const std::string& commandText) {
    std::string_view rest;
    const bool set = sameWord(firstWord(commandText, &rest), "SET");
    if (!set || rest.empty())
        return set ? ClassifiedCommand{ClientCommand::Ignored, {}} : ClassifyClientCommand(commandText);
    const SetOption* option = setOption(firstWord(rest, &rest));
    const ClassifiedCommand commandError{ClientCommand::Refused, "Command error: " + commandText};
    if (!option) return commandError;
    const std::string_view argument = firstWord(rest);
    const bool on = argument.empty() || sameWord(argument, "ON");
    const bool onOrOff = on || sameWord(argument, "OFF");
    switch (option->kind) {
    case Option::OnOff:
        if (!onOrOff) return commandError;
        if (option->command == ClientCommand::Ignored) return {ClientCommand::Ignored, {}};
        return {option->command, on};
    case Option::Free:
    case Option::Terminator:
        return {ClientCommand::Ignored, {}};
    case Option::Server:
        return {ClientCommand::Statement, {}};
    case Option::Names:
        return {ClientCommand::SetNames, upperCase(argument)};
    case Option::Sql:
        if (!sameWord(argument, "DIALECT")) return commandError;
        return ClassifyClientCommand("SET SQL DIALECT" + std::string(rest.substr(argument.size())));
    case Option::PlanOnly:
        if (!onOrOff) return commandError;
        if (argument.empty()) return {ClientCommand::SetPlanOnly, {}};
        return {ClientCommand::SetPlanOnly, on};
    case Option::BulkInsert:
        return {
            ClientCommand::Refused,
            std::string("SET BULK_INSERT is refused: this program reads no data lines for a statement from a script")};
    }
    return commandError;
}

bool IsqlSetTerm(std::string_view commandText, std::string& terminator) {
    std::string_view rest;
    const SetOption* option = setCommand(commandText, rest);
    if (!option || option->kind != Option::Terminator) return false;
    const std::string_view word = firstWord(rest);
    terminator.assign(word.empty() ? std::string_view(";") : word);
    return true;
}

std::unique_ptr<StatementSplitter> MakeIsqlSplitter(const ScriptSource& source, const std::string& terminator,
                                                    bool keepLines) {
    return std::make_unique<IsqlSplitter>(source, terminator, keepLines);
}

std::unique_ptr<StatementSplitter> MakeSplitter(ScriptSyntax syntax, const ScriptSource& source,
                                                const std::string& terminator, bool keepLines) {
    // Every syntax other than Isql goes to the reader's splitter.
    return syntax == ScriptSyntax::Isql ? MakeIsqlSplitter(source, terminator, keepLines)
                                        : MakeReaderSplitter(source, terminator, nullptr, keepLines);
}

}  // namespace script
