#pragma once
// Scripts read as interactive SQL (isql) reads them, for scripts written
// for it: character by character, a terminator ends a statement only
// outside quoted literals (also q'!...!' and q'{...}'), quoted names and
// comments ("/* ... */", and "--" to the end of the line); a statement keeps its text as written, blank
// lines included, and its line ends as isql keeps them: LF, with the CRs
// before an LF dropped (a CR LF file's lines end in LF alone).  Client commands are told wherever a statement
// starts, after its comments and with any blanks between their words:
// SET TERM takes effect in the splitting itself, and EXIT or QUIT end the
// script.  The update run's reader is zluSQL_reader; this one serves the
// runner's --syntax isql and the check of where the two part ways.
//
// Code page 932: the second byte of a double-byte character is never a
// quote, a comment mark or a terminator; a lead byte before a byte that
// cannot be a second byte (a quote, a line end) ends no pair.
//
// No Qt in here: the fuzz target builds this file on its own.

#include "core/script/scriptsource.h"
#include "core/script/zluSQL_reader.h"

#include <memory>
#include <string>
#include <string_view>

namespace script {

// How interactive SQL ends a script: EXIT commits the open work, QUIT rolls
// it back.
enum class IsqlEnd { None, Exit, Quit };

// A statement as interactive SQL reads a command: its comments left out
// (they part words), each run of blanks and line ends between words made one
// blank, quoted parts kept as written; trimmed.  "SET  TERM  ^" gives
// "SET TERM ^".
std::string IsqlCommandText(std::string_view statement);

// Whether the command text is EXIT or QUIT (any case) and nothing more.
IsqlEnd IsqlEnding(std::string_view commandText);

// The file an INPUT (or IN) command names, as written; quotes around it are
// taken off.  Empty when it names none.
std::string IsqlInputName(std::string_view commandText);

// A command as interactive SQL 3 tells it from its command text.  A SET
// option is a word that may be shortened down to its least form (SET STAT
// is SET STATS, SET TERMI is SET TERMINATOR, SET AUTO is SET AUTODDL); one
// that isql does not know (SET TIME ZONE's word is TIME, but SET AUTOTERM's
// is none), and an on/off option followed by a word that is neither ON nor
// OFF (SET TIME ZONE), are refused with isql's "Command error: <command>".
// SET GENERATOR, SET ROLE, SET STATISTICS, SET TRANSACTION and SET TRUSTED
// are statements for the server.  Anything else is told by
// ClassifyClientCommand.
ClassifiedCommand ClassifyIsqlCommand(const std::string& commandText);

// The new terminator of a SET TERM (SET TERMINATOR, down to SET TERM)
// command text, when it is one: the word after the option, or ";" when none
// follows (as after "SET TERM ^;" while "^" is the terminator).
bool IsqlSetTerm(std::string_view commandText, std::string& terminator);

// `terminator` is the initial terminator.  Statements that hold only
// comments and blanks are passed over; a SET TERM command is carried out
// and passed over; EXIT or QUIT is given out and ends the script.  Text
// left without a terminator at the end of the script (comments aside) is
// given out as a statement marked `unterminated`.
std::unique_ptr<StatementSplitter> MakeIsqlSplitter(const ScriptSource& source, const std::string& terminator,
                                                    bool keepLines = true);

}  // namespace script
