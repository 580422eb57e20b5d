#pragma once
// Passwords written in a script (CONNECT ... PASSWORD 'x', CREATE USER ...
// PASSWORD 'x') must not reach the echo file, an error dialog or a terminal
// in the clear.  These functions replace the values with asterisks, statement
// by statement: only statements that carry a password are touched, so data
// that merely contains the word (INSERT ... 'CONNECT PASS ok') stays as it is.
//
// No Qt in here: the fuzz target builds this file on its own.

#include "core/script/zluSQL_reader.h"

#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace script {

// Whether a statement text carries a password: CONNECT, CREATE DATABASE or
// CREATE SCHEMA, and the user statements (CREATE, ALTER, CREATE OR ALTER,
// RECREATE USER, ALTER CURRENT USER).
bool carriesPassword(std::string_view statement);

// The statement with its passwords masked: in CONNECT every value but the
// user name, role and cache size (a misspelt PASSWORD keyword included);
// elsewhere the value after each word that begins with PASS, or PWD.
// Other statements are returned unchanged.
std::string maskStatement(std::string_view statement);

// The script lines with the passwords of the statements in `spans` masked
// (`statements` and `spans` as SplitStatements gave them).  A statement's
// value may stand on a later line than its keyword.
std::vector<std::string> maskScriptLines(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& statements,
                                         const std::vector<LineSpan>& spans);

// Masks the source lines of one statement (as a splitter gave it) when the
// statement carries a password: each line that changes is added to
// `changed` as (entry, masked line).  Statements come in script order; a
// line that an earlier statement masked is masked on from there.
void maskStatementLines(const ScriptStatement& statement, std::vector<std::pair<std::size_t, std::string>>& changed);

// Only the lines that masking changes, as (index, masked line), in script
// order (a line may appear again when a later statement masks it further;
// the last entry for a line holds all of its masks).  A script holds few
// passwords; the echo file writes every other line as it is.
std::vector<std::pair<std::size_t, std::string>> maskedLines(const std::vector<std::string>& lines,
                                                             const std::vector<std::string>& statements,
                                                             const std::vector<LineSpan>& spans);

// For lines that could not be split: the value after every PASS... word is
// masked, whatever the statement.
std::vector<std::string> maskAllPasswordValues(const std::vector<std::string>& lines);
std::string maskPasswordValues(std::string_view line);

}  // namespace script
