#include "core/script/scriptcheck.h"

#include "core/script/isqlsplit.h"
#include "core/script/secrets.h"
#include "core/script/zluSQL_reader.h"

#include <algorithm>

namespace script {

namespace {

constexpr std::size_t npos = std::string_view::npos;

using platform::isWordByte;

// The statement as the server's parser sees it: comments and blanks out,
// words in upper case, literals and quoted names as written.  A trailing
// ";" is left out: the server takes a statement with or without one.
std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isBlankByte(c)) {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t close = search(text.substr(i + 2), "*/");
            i = close == npos ? text.size() : i + 2 + close + 2;
        } else if (c == '\'' || c == '"') {
            std::size_t end = i + 1;
            for (;;) {
                while (end < text.size() && text[end] != static_cast<char>(c)) end += charLength(text, end);
                if (end + 1 < text.size() && text[end + 1] == static_cast<char>(c)) {
                    end += 2;  // a doubled quote stays inside
                    continue;
                }
                break;
            }
            end = std::min(end + 1, text.size());
            out.emplace_back(text.substr(i, end - i));
            i = end;
        } else if (isWordByte(c)) {
            std::string word;
            while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i]))) {
                if (charLength(text, i) == 2) {
                    word.append(text.substr(i, 2));
                    i += 2;
                } else {
                    word += upperAscii(text[i++]);
                }
            }
            out.push_back(std::move(word));
        } else {
            out.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    if (!out.empty() && out.back() == ";") out.pop_back();
    return out;
}

bool startsWithWords(const std::vector<std::string>& t, std::initializer_list<const char*> words) {
    if (t.size() < words.size()) return false;
    std::size_t k = 0;
    for (const char* w : words)
        if (t[k++] != w) return false;
    return true;
}

// A statement whose text the server keeps as the object's source.
bool storesSource(const std::vector<std::string>& t) {
    std::size_t k = 0;
    if (startsWithWords(t, {"CREATE", "OR", "ALTER"}))
        k = 3;
    else if (!t.empty() && (t[0] == "CREATE" || t[0] == "ALTER" || t[0] == "RECREATE"))
        k = 1;
    else
        return false;
    return k < t.size() &&
           (t[k] == "PROCEDURE" || t[k] == "TRIGGER" || t[k] == "VIEW" || t[k] == "FUNCTION" || t[k] == "PACKAGE");
}

// Statements that leave the data transaction open behind them: data
// statements and queries (DDL commits at once with automatic DDL commits).
bool startsWork(const std::vector<std::string>& t) {
    static const char* const words[] = {"INSERT", "UPDATE", "DELETE", "MERGE", "SELECT", "EXECUTE", "WITH"};
    return !t.empty() && std::find(std::begin(words), std::end(words), t[0]) != std::end(words);
}

// Statements that leave changed data open behind them.
bool changesData(const std::vector<std::string>& t) {
    static const char* const words[] = {"INSERT", "UPDATE", "DELETE", "MERGE", "EXECUTE"};
    return !t.empty() && std::find(std::begin(words), std::end(words), t[0]) != std::end(words);
}

// DDL: the statements that automatic DDL commits.
bool isDDL(const std::vector<std::string>& t) {
    static const char* const words[] = {"CREATE", "ALTER", "DROP", "RECREATE", "DECLARE", "COMMENT", "GRANT", "REVOKE"};
    return (!t.empty() && std::find(std::begin(words), std::end(words), t[0]) != std::end(words)) ||
           startsWithWords(t, {"SET", "GENERATOR"}) || startsWithWords(t, {"SET", "STATISTICS"});
}

// A statement text as a finding shows it: one line, shortened, passwords
// masked.
std::string shown(std::string_view text) {
    const std::string masked = maskStatement(text);
    std::string out;
    std::size_t i = 0;
    for (; i < masked.size() && out.size() < 70; ++i) {
        const char c = masked[i];
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += ' ';
        } else if (charLength(masked, i) == 2) {
            out.append(masked, i, 2);
            ++i;
        } else {
            out += c;
        }
    }
    if (i < masked.size()) out += "...";
    return "\"" + out + "\"";
}

// What one reading does with one statement.
struct Effect {
    enum Kind {
        Server,          // sends the text to the server
        Display,         // a client setting of what is shown; nothing to the database
        Setting,         // a client setting that counts (names, dialect, automatic DDL)
        Show,            // SHOW
        Input,           // runs another file
        CreateDatabase,  // the database statements, with the name they read
        Connect,
        DropDatabase,
        Refused,       // the engine refuses it
        End,           // EXIT or QUIT (isql)
        Ignored,       // EXIT, QUIT as the reader takes them; HELP, EDIT, BLOBDUMP
        Unterminated,  // isql: no terminator before the end
        Unreadable,    // a number that is not one, a name that cannot be parsed
    };
    Kind kind = Server;
    std::string text;  // the statement as read
    std::string arg;   // the setting, the file or database name
    std::uint32_t line = 0;
    std::uint32_t last = 0;
    std::vector<std::string> toks;  // Server: the tokens
};

std::string describe(const Effect& e, bool isql) {
    switch (e.kind) {
    case Effect::Server:
        return "sends " + shown(e.text) + " to the server";
    case Effect::Display:
        return "takes " + shown(e.text) + " as a setting of what is shown";
    case Effect::Setting:
        return "sets " + e.arg;
    case Effect::Show:
        return isql ? "shows what " + shown(e.text) + " asks for, and fails where that does not exist"
                    : "ignores " + shown(e.text);
    case Effect::Input:
        return "runs the file " + shown(e.arg);
    case Effect::CreateDatabase:
        return "creates the database " + shown(e.arg);
    case Effect::Connect:
        return "connects to " + shown(e.arg);
    case Effect::DropDatabase:
        return "drops the database";
    case Effect::Refused:
        return e.arg.starts_with("Command error") ? "stops with \"Command error\" at " + shown(e.text)
                                                  : "refuses " + shown(e.text);
    case Effect::End:
        return "ends the script with " + shown(e.text);
    case Effect::Ignored:
        return "ignores " + shown(e.text);
    case Effect::Unterminated:
        return "stops with \"Expected end of statement, encountered EOF\" at " + shown(e.text) +
               ", which has no terminator";
    case Effect::Unreadable:
        return "fails on " + shown(e.text) + ": " + e.arg;
    }
    return {};
}

// The effect of a client command, read from `command`; false for a
// statement (or OUTPUT), which is no client command.
bool clientEffect(const ClassifiedCommand& c, const std::string& command, bool isql, Effect& e) {
    const std::string_view t = trimBytes(command);
    auto startsWith = [&](std::string_view keyword) {
        if (t.size() < keyword.size()) return false;
        for (std::size_t i = 0; i < keyword.size(); ++i)
            if (upperAscii(t[i]) != keyword[i]) return false;
        return true;
    };
    switch (RoleOf(c.kind)) {
    case CommandRole::RunsFile:
        e.kind = Effect::Input;
        e.arg = isql ? IsqlInputName(command) : std::get<std::string>(c.argument);
        return true;
    case CommandRole::ShowsOnly:
        e.kind = Effect::Display;
        return true;
    case CommandRole::Setting:
        e.arg = CommandSetting(c);
        e.kind = e.arg.empty() ? Effect::Display : Effect::Setting;
        return true;
    case CommandRole::Refused:
        e.kind = Effect::Refused;
        e.arg = std::get<std::string>(c.argument);
        return true;
    case CommandRole::Ignored:
        e.kind = startsWith("SHOW ") ? Effect::Show
                 : (startsWith("EXIT") || startsWith("QUIT") || startsWith("HELP") || startsWith("EDIT") ||
                    startsWith("BLOBDUMP"))
                     ? Effect::Ignored
                     : Effect::Display;
        return true;
    case CommandRole::NotACommand:
        break;
    }
    return false;
}

// The effect of a statement that is no client command: one of the database
// statements, read from `command`, or one for the server.
void statementEffect(const ScriptStatement& st, const std::string& command, Effect& e) {
    switch (RecognizeStatement(command)) {
    case StatementKind::DropDatabase:
        e.kind = Effect::DropDatabase;
        return;
    case StatementKind::CreateDatabase: {
        std::string params;
        e.kind = ParseCreateDatabase(command, e.arg, params) ? Effect::CreateDatabase : Effect::Unreadable;
        if (e.kind == Effect::Unreadable) e.arg = "An error occured parsing CREATE statement.";
        return;
    }
    case StatementKind::Connect: {
        std::vector<std::string> params;
        e.kind = ParseConnect(command, params, e.arg) ? Effect::Connect : Effect::Unreadable;
        if (e.kind == Effect::Unreadable) e.arg = "An error occured parsing CONNECT statement.";
        return;
    }
    case StatementKind::Server:
        break;
    }
    e.kind = Effect::Server;
    e.toks = tokens(st.text);
}

// The effect of one statement.  The client commands are read from the
// statement itself for the reader, from interactive SQL's command text for
// isql.
Effect effectOf(const ScriptStatement& st, bool isql) {
    Effect e;
    e.text = st.text;
    e.line = st.bodyLine;
    e.last = st.lines.empty() ? st.bodyLine : st.lines.back().number;
    if (isql && st.unterminated) {
        e.kind = Effect::Unterminated;
        return e;
    }
    const std::string command = isql ? IsqlCommandText(st.text) : std::string(SkipLeadingComments(st.text));
    if (isql && IsqlEnding(command) != IsqlEnd::None) {
        e.kind = Effect::End;
        return e;
    }
    ClassifiedCommand c;
    try {
        c = isql ? ClassifyIsqlCommand(command) : ClassifyClientCommand(command);
    } catch (const EConvertError& error) {
        e.kind = Effect::Unreadable;
        e.arg = error.what();
        return e;
    }
    if (!clientEffect(c, command, isql, e)) statementEffect(st, command, e);
    return e;
}

// The line ends of a text: "CR LF", "LF", "CR LF and LF", or empty for a
// text of one line.
std::string lineEnds(std::string_view text) {
    bool crlf = false, lf = false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') (i > 0 && text[i - 1] == '\r' ? crlf : lf) = true;
    return crlf && lf ? "CR LF and LF" : crlf ? "CR LF" : lf ? "LF" : "";
}

// The differences of line structure between two texts that the server
// reads alike, for a note: blank lines, and line ends.
std::string layout(std::string_view text) {
    int blank = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        if (trimBytes(text.substr(start, i - start)).empty()) ++blank;
        start = i + 1;
    }
    std::string out =
        blank == 0 ? "no blank lines" : std::to_string(blank) + (blank == 1 ? " blank line" : " blank lines");
    const std::string ends = lineEnds(text);
    if (!ends.empty()) out += ", lines ending in " + ends;
    return out;
}

// The lines of a text that are not blank, without their line ends.
std::vector<std::string_view> filledLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        std::string_view line = text.substr(start, i - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!trimBytes(line).empty()) out.push_back(line);
        start = i + 1;
    }
    return out;
}

// Where two token lists differ only inside literals, in their line ends or
// their blank lines: the first such literal, else npos.
std::size_t literalLayoutOnly(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return npos;
    std::size_t first = npos;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        if (a[k].front() != '\'' || filledLines(a[k]) != filledLines(b[k])) return npos;
        if (first == npos) first = k;
    }
    return first;
}

class Comparison {
public:
    Comparison(const std::string& file, const InputHooks& hooks, std::vector<CheckFinding>& out)
        : file_(file), hooks_(hooks), out_(out) {}

    // True when isql's reading ends the script here (EXIT or QUIT, here or
    // in a file that INPUT runs).
    bool run(std::vector<Effect>& ours, std::vector<Effect>& theirs) {
        std::size_t i = 0, j = 0;
        while (i < ours.size() || j < theirs.size()) {
            if (i < ours.size() && j < theirs.size() && ours[i].line == theirs[j].line && pair(ours[i], theirs[j])) {
                // A file that INPUT runs ended isql's reading: the reader
                // comes back and runs what follows.
                if (endedInInput_) {
                    const std::size_t after = ours.size() - i - 1;
                    if (after > 0)
                        add(false, theirs[j].line,
                            "comes back from " + shown(theirs[j].arg) + " and runs " +
                                (after == 1 ? std::string("the statement after it")
                                            : "the " + std::to_string(after) + " statements after it"),
                            "ends the script in that file, at its EXIT or QUIT");
                    return true;
                }
                // An EXIT or QUIT ends isql's reading: the reader goes on.
                // QUIT also rolls back what is open, where the reader
                // leaves it for its caller to commit.
                if (theirs[j].kind == Effect::End) {
                    const bool quit = IsqlEnding(IsqlCommandText(theirs[j].text)) == IsqlEnd::Quit;
                    if (quit) rolledBack();
                    const std::size_t after = ours.size() - i - 1;
                    if (quit || after > 0) {
                        add(false, theirs[j].line,
                            "takes " + shown(ours[i].text) + " for nothing" +
                                (after == 1  ? std::string(" and runs the statement after it")
                                 : after > 1 ? " and runs the " + std::to_string(after) + " statements after it"
                                             : std::string()),
                            quit ? "rolls back the open work and ends the script here" : "ends the script here");
                    }
                    return true;
                }
                ++i;
                ++j;
                continue;
            }
            const std::uint32_t begin =
                std::min(i < ours.size() ? ours[i].line : UINT32_MAX, j < theirs.size() ? theirs[j].line : UINT32_MAX);
            std::size_t i2 = ours.size(), j2 = theirs.size();
            resync(ours, theirs, i, j, begin, i2, j2);
            add(false, begin, describeAll(ours, i, i2, false), describeAll(theirs, j, j2, true));
            i = i2;
            j = j2;
        }
        return false;
    }

    void add(bool note, std::uint32_t line, std::string ours, std::string theirs) {
        out_.push_back({note, file_, line, std::move(ours), std::move(theirs)});
    }

private:
    // A ROLLBACK or QUIT: the data statements that a DDL statement before
    // it committed under automatic DDL are a difference.
    void rolledBack() {
        if (committedWithDDL_.line == 0) return;
        add(false, committedWithDDL_.line,
            "commits the data statements before " + shown(committedWithDDL_.text) +
                " with it under --autoddl or SET AUTODDL ON (one transaction for both), so the ROLLBACK or QUIT "
                "after it keeps them",
            "commits the DDL alone in a transaction of its own; the ROLLBACK or QUIT rolls the data statements back");
        committedWithDDL_ = {};
    }

    // Two statements that start on the same line: true when they come to
    // the same (a note may be added); false for a difference.
    bool pair(const Effect& a, const Effect& b) {
        if (b.kind == Effect::End) return a.kind == Effect::Ignored;
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case Effect::Server:
            return pairServer(a, b);
        case Effect::Input: {
            const std::string ourFile = hooks_.resolve ? hooks_.resolve(a.arg, false) : a.arg;
            const std::string theirFile = hooks_.resolve ? hooks_.resolve(b.arg, true) : b.arg;
            if (!theirFile.empty() && hooks_.included) endedInInput_ = hooks_.included(theirFile);
            if (ourFile == theirFile && !ourFile.empty()) return true;
            add(false, a.line, ourFile.empty() ? "finds no file " + shown(a.arg) : "runs the file " + shown(ourFile),
                theirFile.empty() ? "finds no file " + shown(b.arg) : "runs the file " + shown(theirFile));
            return true;
        }
        case Effect::CreateDatabase:
        case Effect::Connect:
            if (a.arg != b.arg) return false;
            if (workPending_)
                add(false, a.line, "fails on " + shown(a.text) + " when the statements before it left their work open",
                    "rolls that work back and goes on");
            workPending_ = dataOpen_ = false;
            return true;
        case Effect::Setting:
            if (a.arg.starts_with("automatic DDL commits")) autoDDL_ = a.arg.ends_with("ON");
            [[fallthrough]];
        case Effect::Unreadable:
            return a.arg == b.arg;
        case Effect::Show:
            add(false, a.line, describe(a, false), describe(b, true));
            return true;
        case Effect::Display:
            // This program stops at the first failure whatever the script
            // asks: the safe side for an update.
            if (startsWithWords(tokens(b.text), {"SET", "BAIL", "OFF"}))
                add(false, a.line, "stops at the first failure all the same after " + shown(a.text),
                    "goes on after a failing statement");
            return true;
        default:
            return true;
        }
    }

    // Two server statements on the same line (pair): the differences that
    // come of the same text, and the transaction state both readings follow.
    bool pairServer(const Effect& a, const Effect& b) {
        if (a.toks != b.toks) {
            // The same statement but for the line ends or the blank
            // lines that a literal stores.
            const std::size_t literal = literalLayoutOnly(a.toks, b.toks);
            if (literal == npos) return false;
            add(false, a.line, "stores the literal " + shown(a.toks[literal]) + " with " + layout(a.toks[literal]),
                "with " + layout(b.toks[literal]));
        }
        if (startsWithWords(a.toks, {"SET", "TRANSACTION"})) {
            add(false, a.line, "does nothing with " + shown(a.text) + ": statements run in its own transaction",
                "rolls back the open work and starts a transaction with these parameters");
        } else if (startsWithWords(a.toks, {"CONNECT"}) || startsWithWords(a.toks, {"CREATE", "DATABASE"})) {
        } else if (storesSource(a.toks) && trimBytes(a.text) != trimBytes(b.text)) {
            const std::string ourLayout = layout(a.text), theirLayout = layout(b.text);
            if (ourLayout != theirLayout)
                add(true, a.line, "stores the source with " + ourLayout, "with " + theirLayout);
        }
        // The reader's one transaction: automatic DDL commits the data
        // statements before the DDL with it, where isql commits the DDL
        // alone.  That ends otherwise where a ROLLBACK follows.
        if (isDDL(a.toks) && dataOpen_ && autoDDL_ && committedWithDDL_.line == 0) committedWithDDL_ = {a.line, a.text};
        if (startsWork(a.toks)) workPending_ = true;
        if (changesData(a.toks)) dataOpen_ = true;
        if (startsWithWords(a.toks, {"ROLLBACK"}) && !startsWithWords(a.toks, {"ROLLBACK", "TO"})) rolledBack();
        if ((startsWithWords(a.toks, {"COMMIT"}) || startsWithWords(a.toks, {"ROLLBACK"})) &&
            !startsWithWords(a.toks, {"ROLLBACK", "TO"})) {
            workPending_ = dataOpen_ = false;
            committedWithDDL_ = {};
        }
        return true;
    }

    // The next line after `begin` on which both readings start a statement
    // that no earlier statement reaches into.
    static void resync(const std::vector<Effect>& ours, const std::vector<Effect>& theirs, std::size_t i, std::size_t j,
                       std::uint32_t begin, std::size_t& i2, std::size_t& j2) {
        std::size_t b = j;
        for (std::size_t a = i; a < ours.size(); ++a) {
            const std::uint32_t line = ours[a].line;
            if (line <= begin || (a > i && ours[a - 1].last >= line)) continue;
            while (b < theirs.size() && theirs[b].line < line) ++b;
            if (b == theirs.size()) return;
            if (theirs[b].line == line && (b == j || theirs[b - 1].last < line)) {
                i2 = a;
                j2 = b;
                return;
            }
        }
    }

    static std::string describeAll(const std::vector<Effect>& effects, std::size_t from, std::size_t to, bool isql) {
        if (from == to) return "reads no statement there";
        std::string out;
        const std::size_t shownCount = std::min<std::size_t>(to - from, 3);
        for (std::size_t k = from; k < from + shownCount; ++k) {
            if (k > from) out += ", then ";
            out += describe(effects[k], isql);
        }
        if (to - from > shownCount) {
            const std::size_t more = to - from - shownCount;
            out += ", and " + std::to_string(more) + (more == 1 ? " statement more" : " statements more");
        }
        return out;
    }

    const std::string& file_;
    const InputHooks& hooks_;
    std::vector<CheckFinding>& out_;
    bool workPending_ = false;
    bool dataOpen_ = false;  // data statements since the last COMMIT or ROLLBACK
    struct {
        std::uint32_t line = 0;
        std::string text;
    } committedWithDDL_;   // the first DDL statement since then that followed them
    bool autoDDL_ = true;  // isql's default; the runner's under --autoddl
    bool endedInInput_ = false;
};

}  // namespace

bool CompareReadings(const ScriptSource& readerSource, const ScriptSource& isqlSource, const std::string& terminator,
                     const std::string& file, const InputHooks& hooks, std::vector<CheckFinding>& out) {
    Comparison comparison(file, hooks, out);
    std::vector<Effect> ours, theirs;
    ScriptStatement st;
    try {
        const std::unique_ptr<StatementSplitter> reader = MakeReaderSplitter(readerSource, terminator);
        while (reader->next(st))
            if (!SkipLeadingComments(st.text).empty()) ours.push_back(effectOf(st, false));
        if (reader->unclosedComment()) {
            comparison.add(false, 1,
                           "runs no statement: the script ends inside a block comment (\"Unable to parse script\")",
                           "runs it; a comment left open at the end is no statement");
            return false;
        }
    } catch (const EOrphanCommentEnd& e) {
        comparison.add(false, static_cast<std::uint32_t>(e.lineNumber()),
                       "stops: a line \"*/\" ends a comment before any statement", "reads it as part of a statement");
        return false;
    }
    const std::unique_ptr<StatementSplitter> isql = MakeIsqlSplitter(isqlSource, terminator);
    while (isql->next(st)) theirs.push_back(effectOf(st, true));
    return comparison.run(ours, theirs);
}

}  // namespace script
