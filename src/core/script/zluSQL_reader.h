#pragma once
// Syntax layer of the script engine: turns the lines of an update script
// into statement texts, tells the client commands that the engine carries
// out itself from statements for the server, and reads the arguments of
// those commands and of CONNECT and CREATE DATABASE.
//
// Everything works on the script's own bytes, in code page 932; nothing is
// decoded.  Splitting knows no quoted literals and no line comments: a
// terminator or "/*" inside quotes counts like any other; only a blank line
// inside a quoted literal stays, as part of its data.  Only a statement's
// leading comments are looked through, to tell what the statement is.  It
// keeps no state between calls.  Splitting and the name parsers pump the
// user-interface message queue once per line or loop step
// (platform::pumpMessages) so the windows keep drawing while a long script
// is read.
//
// No Qt in here: the fuzz target builds this file on its own.

#include "core/platform/cp932bytes.h"
#include "core/script/scriptsource.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace script {

// A "*/" line with no statement before it to attach to.  The run stops with
// it; its caller reports it as a general failure.
class EOrphanCommentEnd : public std::runtime_error {
public:
    explicit EOrphanCommentEnd(std::size_t lineNumber);
    // 1-based line of the script (of the file, for a script read from one).
    std::size_t lineNumber() const noexcept { return lineNumber_; }

private:
    std::size_t lineNumber_;
};

// The text-to-integer conversion failed (ReadDialectNumber).  what() reads
// "'<text>' is not a valid integer value".
class EConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// ---- Text operations ------------------------------------------------------
// Positions are 0-based; std::string_view::npos means "not found".  The
// byte rules (lead byte, ASCII case, blanks) are platform's
// (core/platform/cp932bytes.h).

using platform::charLength;
using platform::isBlankByte;
using platform::isLeadByte;
using platform::trimBytes;
using platform::upperAscii;
using platform::upperCase;

// First occurrence of `what` that does not begin on the second byte of a
// double-byte character; bytes compared as they are.  An empty `what` is
// never found.
std::size_t search(std::string_view text, std::string_view what) noexcept;

// First byte-wise occurrence, blind to double-byte characters.  An empty
// `what` is never found.
std::size_t byteSearch(std::string_view text, std::string_view what) noexcept;

// ---- Splitting ------------------------------------------------------------

// The lines a statement came from: 0-based indexes into the script lines,
// from the first line that gave it text that is not blank (where the
// statement begins) to the last.
struct LineSpan {
    std::size_t first;
    std::size_t last;
};

// Appends the statements of `lines` (one entry per line of the script, no
// line ends) to `statements`: each without its terminator and trimmed; a
// statement gathered from several lines keeps their text joined by CR LF,
// without its blank lines but those inside a quoted literal (as the server
// reads one: a quote inside a comment opens none).
// A script read from a file (MakeReaderSplitter) joins them by the line
// ends that the file has after them.
// A text gathered from several lines loses the first terminator in it, or,
// when that one stands inside a quoted literal, the one the text ends with.
// `terminator` is the initial terminator; "SET TERM" lines change it for the
// rest of this call.  `spans`, when given, receives one entry for each
// statement appended.  False only when the script ends inside a block
// comment (the statements before it are kept).  Throws EOrphanCommentEnd for
// a lone "*/" line while `statements` is still empty.
bool SplitStatements(const std::vector<std::string>& lines, std::vector<std::string>& statements,
                     const std::string& terminator, std::vector<LineSpan>* spans = nullptr);

// The same split, one statement at a time (the lines of a statement are
// read when it is asked for; a lone "*/" after it is read first).  A lone
// "*/" before the first statement is appended to `earlier` when given, else
// EOrphanCommentEnd is thrown, with the file's line.
std::unique_ptr<StatementSplitter> MakeReaderSplitter(const ScriptSource& source, const std::string& terminator,
                                                      std::string* earlier = nullptr, bool keepLines = true);

// ---- Client commands ------------------------------------------------------

enum class ClientCommand : int {
    Input = 0,
    Output = 1,
    SetCount = 2,
    SetEcho = 3,
    SetList = 4,
    SetNames = 5,
    SetPlan = 6,
    SetStats = 7,
    SetTime = 8,
    Statement = 9,
    Ignored = 10,
    SetDialect = 11,
    SetAutoDDL = 12,
    // A command that the engine refuses to carry out (SET PLANONLY, SHELL,
    // a SET TERM that reached a statement); the argument says why.
    Refused = 13,
    // Interactive SQL's SET PLANONLY (its syntax only): on, off, or, with no
    // argument, switched.
    SetPlanOnly = 14,
};

// bool for the on/off commands (2, 3, 4, 6, 7, 8, 12), text for Input,
// Output and SetNames (upper-cased), the reason for Refused, int for
// SetDialect, bool or empty (switched) for SetPlanOnly, empty otherwise.
using CommandArgument = std::variant<std::monostate, bool, std::string, int>;

struct ClassifiedCommand {
    ClientCommand kind;
    CommandArgument argument;
};

// What a client command does in a run: the one table of client commands,
// which the engine reads to carry them out and the script check to say
// what they do.
enum class CommandRole {
    NotACommand,  // a statement for the server (OUTPUT too, which the engine does not carry out)
    RunsFile,     // INPUT: the file's statements run next
    ShowsOnly,    // changes what interactive SQL shows, nothing that runs
    Setting,      // changes how the statements after it run (CommandSetting says how)
    Refused,      // the run fails there (the argument says why)
    Ignored,      // interactive SQL's SHOW, and the commands that change nothing here
};
CommandRole RoleOf(ClientCommand kind) noexcept;

// For a Setting: what it sets, as the script check says it ("SQL dialect
// 1"); empty for a SET PLANONLY OFF, which only ends a setting and so
// changes nothing that was not already so.
std::string CommandSetting(const ClassifiedCommand& command);

// The text after its leading blanks and comments: block comments ("/*" to
// "*/") and line comments ("--" to the end of the line).  A block comment
// that is not closed is left in place, so such a text is never empty.
std::string_view SkipLeadingComments(std::string_view text) noexcept;

// Kind and argument of a statement text, told from what follows its leading
// comments.  Besides the commands above, interactive SQL's display settings
// (SET BAIL, SET HEADING, SET BLOB, SET WIDTH, SET WARNINGS, ...) are
// Ignored; SET PLANONLY (but SET PLANONLY OFF), SHELL and a SET TERM are
// Refused.  Throws EConvertError for a "SET SQL DIALECT" whose number is not
// a number.
ClassifiedCommand ClassifyClientCommand(std::string_view text);

// `upperText` is the upper-cased, trimmed statement text.  Skips the
// keyword and one byte after it; then "ON..." is true, "OFF..." false, and
// anything else, nothing included, true.
bool ReadOnOff(std::string_view upperText, std::string_view keyword);

// The number of a "SET SQL DIALECT" text: what follows the first 16 bytes of
// the trimmed text, read as a decimal integer (leading blanks skipped, an
// optional sign, digits up to the end, within int).  Throws EConvertError
// otherwise.
int ReadDialectNumber(std::string_view text);

// ---- CREATE DATABASE and CONNECT -------------------------------------------

// Reads a CREATE DATABASE (or CREATE SCHEMA) text: the byte after the
// keyword and its one blank is the quote character, whatever it is; a quote
// followed by anything but the end, LF, CR or a blank is dropped and the
// name goes on.  `params` becomes one blank followed by the rest of the text,
// with every '"' turned into '\''.  False when the name has no closing quote.
// Both outputs are overwritten.
bool ParseCreateDatabase(std::string_view text, std::string& name, std::string& params);

// Reads a CONNECT text: a name in single or double quotes (read as by
// ParseCreateDatabase) or up to the first blank, then keyword/value pairs
// USER|USERNAME, PASS|PASSWORD, ROLE, CACHE (any case), each appended to
// `params` as one line "USER_NAME=...", "PASSWORD=...", "SQL_ROLE_NAME=...",
// "NUM_BUFFERS=...".  Values lose their enclosing quotes until a ROLE pair is
// read; from the ROLE pair on they keep them.  A pair with another keyword
// appends "KEYWORD=value" (the connection then refuses that line, naming the
// keyword); a last word with no value after it appends nothing.  Words end
// at any white space: blank, tab, CR or LF.  False only when a quoted
// name has no closing quote.  `name` is overwritten.
bool ParseConnect(std::string_view text, std::vector<std::string>& params, std::string& name);

// ---- Statement recognition ------------------------------------------------

enum class StatementKind { DropDatabase, CreateDatabase, Connect, Server };

// For statement and output texts: "DROP DATABASE", "CREATE DATABASE" or
// "CREATE SCHEMA", "CONNECT" at the start (any case, after leading
// comments), else a server statement.
StatementKind RecognizeStatement(std::string_view text);

// Whether a server statement has the database create files of its own
// beside its main file, wherever its text puts them: CREATE SHADOW, and
// ALTER DATABASE (or SCHEMA) with ADD FILE or ADD DIFFERENCE FILE.  The
// words are read as the server reads them: past comments, string literals
// and quoted names.
bool CreatesDatabaseFiles(std::string_view text);

}  // namespace script
