#pragma once
// Texts of the script run's error dialog and statistics list, kept apart
// from the windows so the command-line runner prints the same.

#include <QString>
#include <QStringList>
#include <string>

namespace script {

// Trims; then each blank followed by another blank is dropped in one pass
// over the positions (a run of k blanks becomes ceil(k/2)); finally an ASCII
// lower-case first letter is upper-cased.
QString TidyMessage(const QString& text);

// The part of `text` before the first occurrence of `separator`, trimmed;
// that part and the separator are removed from `text`.  Without an
// occurrence: all of `text`, trimmed, and `text` becomes empty.
QString SplitOff(QString& text, const QString& separator);

enum class DialogImage { Error, Warning, Information, None };

// Caption and image of the dialog for a message number.
QString dialogCaption(int number);
DialogImage dialogImage(int number);

// The summary line: the number's own text, else the detail, else the
// unknown-error text.
QString dialogSummary(int number, const QString& detail);

class EISQLException;
struct ScriptPosition;

// The dialog's detail for an engine failure: the message, then what the
// failure kind adds (the statement, the database, the file, the dialect).
// Bytes as the engine has them (code page 932).  A statement longer than
// kStatementShown bytes is shortened (shortenedStatement).
std::string failureText(const EISQLException& e);

// A failing statement as a dialog or a terminal shows it: its first
// kStatementShown bytes, cut on a character boundary, and a line saying how
// many bytes were left out.  Shorter statements are returned whole.
inline constexpr std::size_t kStatementShown = 4096;
std::string shortenedStatement(const std::string& statement);

// A place in a script as interactive SQL says it: "At line N in file F"
// ("At line N" alone for lines that came from no file).
QString positionText(const ScriptPosition& position);

// Where the failing statement is, as interactive SQL says it: "At line N in
// file F" for the statement, then one such line for each INPUT statement
// that led to its file ("At line N" alone for lines that came from no
// file).  Empty when the failure has no position.
QStringList failurePosition(const EISQLException& e);

// An engine failure's text with where it happened, as the error dialog, the
// red log entry and the terminal show it: `text`, then the lines of `at`
// (failurePosition), each on a line of its own (CR LF between them).
QString withPosition(const QString& text, const QStringList& at);

}  // namespace script
