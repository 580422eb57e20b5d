// Scripts read as interactive SQL reads them: where statements end, what
// text they keep, and where they begin.

#include "core/script/isqlsplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace script;

namespace {

// Checks in two halves how scripts are read the isql way. The table feeds a file's bytes through
// ScriptSource::Bytes into MakeIsqlSplitter, calls next until it returns false, and compares text,
// line and ending of what was gathered, in order, using this type. The tests after it need no
// splitter: they hand single commands to the functions that classify them, normalize them, or tell
// whether they end the script or name an input file.
struct Split {
    std::string text;
    std::uint32_t bodyLine;
    // Set when the file ends before a terminator was met. In the row with x!'; the quote opens a
    // literal that swallows the semicolon, so that text counts as unterminated too.
    bool unterminated = false;
    // Takes in every field, so a field added to the struct is compared in all rows without further
    // work.
    bool operator==(const Split&) const = default;
};
// GoogleTest picks this up for its failure messages. PrintToString escapes the line ends, so a
// wrong \r\n or \n can be seen there.
std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "{" << testing::PrintToString(s.text) << ", line " << s.bodyLine
              << (s.unterminated ? ", unterminated" : "") << "}";
}

struct IsqlCase {
    const char* name;
    std::string file;  // the file's bytes
    // What is absent matters as well: comments standing alone, empty statements and SET TERM
    // commands must leave no entry, while exit is handed out as a statement and is the last one.
    std::vector<Split> statements;
};
// Gives the row's name as the printed parameter; without it GoogleTest would fall back to dumping
// the object's bytes.
void PrintTo(const IsqlCase& c, std::ostream* os) { *os << c.name; }

class IsqlSplitTest : public ::testing::TestWithParam<IsqlCase> {};

TEST_P(IsqlSplitTest, Splits) {
    // Declared before the splitter, so it is destroyed after it and outlives the reading.
    const ScriptSource source = ScriptSource::Bytes(GetParam().file);
    const auto splitter = MakeIsqlSplitter(source, ";");
    std::vector<Split> got;
    // The same object goes into each call of next, so its values are copied into the list before
    // the following call.
    ScriptStatement st;
    while (splitter->next(st)) got.push_back({st.text, st.bodyLine, st.unterminated});
    EXPECT_EQ(got, GetParam().statements);
}

// A terminator change takes effect at once, even in the middle of a line. In "END^ SET TERM ;^"
// the first ^ ends the procedure, whose inner EXIT; ended nothing, and the second ends the SET
// TERM, so SELECT 1; on the next line ends at its semicolon again.
INSTANTIATE_TEST_SUITE_P(
    Isql, IsqlSplitTest,
    ::testing::Values(
        IsqlCase{"statements_on_one_line",
                 "SELECT 1 FROM T; SELECT 2 FROM T;\r\n",
                 {{"SELECT 1 FROM T", 1}, {"SELECT 2 FROM T", 1}}},
        IsqlCase{"line_ends_and_blank_lines_kept", "SELECT 1\n\n  FROM T;\r\n", {{"SELECT 1\n\n  FROM T", 1}}},
        IsqlCase{"terminators_in_literals_and_names",
                 "INSERT INTO \"A;B\" VALUES ('x;', 'it''s;');\n",
                 {{"INSERT INTO \"A;B\" VALUES ('x;', 'it''s;')", 1}}},
        IsqlCase{"terminators_in_comments", "SELECT 1 /* ; */ -- ;\nFROM T;\n", {{"SELECT 1 /* ; */ -- ;\nFROM T", 1}}},
        IsqlCase{"comments_alone_are_nothing", "-- a\n/* b */ ;\n  ;\nSELECT 1;\n-- end", {{"SELECT 1", 4}}},
        IsqlCase{"statement_placed_after_its_comments",
                 "-- note\n/* more\n*/ SET LIST ON;\n",
                 {{"-- note\n/* more\n*/ SET LIST ON", 3}}},
        IsqlCase{"set_term_with_blanks_and_after_a_statement",
                 "-- procedures\nSET  TERM  ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^ SET TERM ;^\nSELECT 1;\n",
                 {{"CREATE PROCEDURE P AS BEGIN EXIT; END", 3}, {"SELECT 1", 4}}},
        IsqlCase{"exit_ends_the_script", "SELECT 1;\n exit ;\nSELECT 2;\n", {{"SELECT 1", 1}, {"exit", 2}}},
        IsqlCase{"last_statement_without_terminator",
                 "SELECT 1;\nSELECT 2\n-- done\n",
                 {{"SELECT 1", 1}, {"SELECT 2\n-- done", 2, true}}},
        IsqlCase{"open_comment_at_the_end_is_nothing", "SELECT 1;\n/* open\n", {{"SELECT 1", 1}}},
        // Code page 932: a second byte is never a terminator ("タ" ends in '^').
        IsqlCase{"second_byte_is_no_terminator",
                 "SET TERM ^ ;\nINSERT INTO T VALUES (1) /* \x83\x5E */^\n",
                 {{"INSERT INTO T VALUES (1) /* \x83\x5E */", 2}}},
        // q'<c>...<c>' literals end only at their delimiter and a quote.
        IsqlCase{"q_literals",
                 "INSERT INTO T VALUES (q'!it's;!', q'{a;b'c}', Q'[it's]', q'(x)');\nSELECT 2;\n",
                 {{"INSERT INTO T VALUES (q'!it's;!', q'{a;b'c}', Q'[it's]', q'(x)')", 1}, {"SELECT 2", 2}}},
        IsqlCase{"q_ending_a_word_is_no_literal",
                 "SELECT aq'!' FROM T; x!';\n",
                 {{"SELECT aq'!' FROM T", 1}, {"x!';", 1, true}}},
        // SET TERMINATOR down to SET TERM; with no word after it the terminator
        // is ";" again (SET TERM ^; while "^" is the terminator).
        IsqlCase{"set_terminator_forms",
                 "SET TERMINATOR ^;\nSELECT 1^\nSET TERMI !!^\nSELECT 2!!\nSET TERM ^!!\nSET TERM ^;\nSELECT 3;\n",
                 {{"SELECT 1", 2}, {"SELECT 2", 4}, {"SELECT 3", 7}}},
        IsqlCase{"set_ter_is_no_set_term", "SET TER ^;\nSELECT 1;\n", {{"SET TER ^", 1}, {"SELECT 1", 2}}},
        // ... and a quote after a lead byte is no second byte: it closes.
        IsqlCase{"quote_after_lead_byte_closes",
                 "INSERT INTO T VALUES ('\xC3\x95');\nINSERT INTO T VALUES ('\x81\x40');\n",
                 {{"INSERT INTO T VALUES ('\xC3\x95')", 1}, {"INSERT INTO T VALUES ('\x81\x40')", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// SET options as isql 3 knows them, shortened down to their least form;
// what it does not know is its "Command error".
TEST(IsqlCommands, SetOptionsAreToldAsIsqlTellsThem) {
    struct Case {
        const char* command;
        // Ignored and Refused are different answers: SET HEADING OFF is known and ignored, while
        // SET HEAD OFF is too short a form and is refused with an error text.
        ClientCommand kind;
        // Left as {} where the command carries no value, as in a bare SET PLANONLY. Otherwise it
        // holds a bool, a number, a name in upper case, or the text of the refusal.
        CommandArgument argument;
    };
    // A refusal repeats the whole command after this prefix, so SET STA ON must give "Command
    // error: SET STA ON".
    const std::string error = "Command error: ";
    // Many rows sit on either side of a border: STAT is an option, STA is refused and STATISTICS
    // is a statement; TIME ON is an option but TIME ZONE is refused. SET LIST ON OFF gives true,
    // so the first value decides there.
    for (const Case& c : std::initializer_list<Case>{
             {"SET STAT ON", ClientCommand::SetStats, true},
             {"set stats off", ClientCommand::SetStats, false},
             {"SET AUTO ON", ClientCommand::SetAutoDDL, true},
             {"SET AUTODDL OFF", ClientCommand::SetAutoDDL, false},
             {"SET TIME ON", ClientCommand::SetTime, true},
             {"SET LIST ON OFF", ClientCommand::SetList, true},
             {"SET NAMES win1252", ClientCommand::SetNames, std::string("WIN1252")},
             {"SET SQL DIALECT 1", ClientCommand::SetDialect, 1},
             {"SET HEADING OFF", ClientCommand::Ignored, {}},
             {"SET WNG OFF", ClientCommand::Ignored, {}},
             {"SET PLANONLY OFF", ClientCommand::SetPlanOnly, false},
             {"SET GENERATOR G TO 5", ClientCommand::Statement, {}},
             {"SET TRANSACTION READ COMMITTED", ClientCommand::Statement, {}},
             {"SET STATISTICS INDEX I", ClientCommand::Statement, {}},
             {"SET TIME ZONE '+05:00'", ClientCommand::Refused, error + "SET TIME ZONE '+05:00'"},
             {"SET AUTOTERM ON", ClientCommand::Refused, error + "SET AUTOTERM ON"},
             {"SET STA ON", ClientCommand::Refused, error + "SET STA ON"},
             {"SET HEAD OFF", ClientCommand::Refused, error + "SET HEAD OFF"},
             {"SET COUNT X", ClientCommand::Refused, error + "SET COUNT X"},
             {"SET BIND OF DECFLOAT TO LEGACY", ClientCommand::Refused, error + "SET BIND OF DECFLOAT TO LEGACY"},
             {"SHOW TABLE T", ClientCommand::Ignored, {}},
             {"SET PLANONLY", ClientCommand::SetPlanOnly, {}},
             {"SET PLANONLY ON", ClientCommand::SetPlanOnly, true},
             {"INSERT INTO T VALUES (1)", ClientCommand::Statement, {}}}) {
        const ClassifiedCommand got = ClassifyIsqlCommand(c.command);
        // EXPECT with the command streamed lets the loop go on, so one wrong row does not hide the
        // others.
        EXPECT_EQ(got.kind, c.kind) << c.command;
        EXPECT_EQ(got.argument, c.argument) << c.command;
    }
}

// The normal form drops comments and turns each run of blanks and line ends into one space, but
// leaves quoted text alone: 'a  b.fdb' keeps both its blanks. An ending must be the only word, so
// EXIT NOW ends nothing. INPUT and IN count only as whole words, so INSERT x gives an empty name
// although it begins with IN.
TEST(IsqlCommands, AreReadWordByWord) {
    EXPECT_EQ(IsqlCommandText("  SET /* x */  LIST\r\n  ON -- now\n"), "SET LIST ON");
    EXPECT_EQ(IsqlCommandText("CONNECT 'a  b.fdb'  USER\r\n'SYSDBA'"), "CONNECT 'a  b.fdb' USER 'SYSDBA'");
    EXPECT_EQ(IsqlEnding("Quit"), IsqlEnd::Quit);
    EXPECT_EQ(IsqlEnding("EXIT NOW"), IsqlEnd::None);
    EXPECT_EQ(IsqlInputName("INPUT 'my file.sql'"), "my file.sql");
    EXPECT_EQ(IsqlInputName("in more.SQL"), "more.SQL");
    EXPECT_EQ(IsqlInputName("INSERT x"), "");
}

}  // namespace
