// Splitting scripts into statements, and the code page 932 text operations
// the line rules depend on.

#include "core/platform/pump.h"
#include "core/script/zluSQL_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace script;

namespace {

using Lines = std::vector<std::string>;

// Code page 932 characters whose second byte is an ASCII character.
const std::string kHyo = "\x95\x5C";          // 表, second byte '\'
const std::string kWideSpace = "\x81\x40";    // full-width space, second byte '@'
const std::string kWideSolidus = "\x81\x5E";  // ／, second byte '^'

TEST(TextOperations, SearchSkipsSecondBytesOfDoubleByteCharacters) {
    EXPECT_EQ(search(kHyo + "\\", "\\"), 2u);
    EXPECT_EQ(search("'" + kWideSpace + "'@", "@"), 4u);
    EXPECT_EQ(search(kHyo, "\\"), std::string::npos);
    // A lead byte before a byte that cannot be a second byte ends no pair,
    // so the first ';' here is a match.
    EXPECT_EQ(search("\x81;;", ";"), 1u);
    // Matches may begin on a lead byte and are compared byte for byte.
    EXPECT_EQ(search("ab" + kHyo, kHyo), 2u);
    EXPECT_EQ(search("abc", ""), std::string::npos);
    EXPECT_EQ(search("ab", "abc"), std::string::npos);

    EXPECT_EQ(byteSearch(kHyo + "\\", "\\"), 1u);
    EXPECT_EQ(byteSearch("abc", ""), std::string::npos);
}

struct SplitCase {
    const char* name;
    std::string terminator;
    Lines lines;
    Lines statements;
    bool result = true;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Splits) {
    const SplitCase& c = GetParam();
    Lines statements;
    EXPECT_EQ(SplitStatements(c.lines, statements, c.terminator), c.result);
    EXPECT_EQ(statements, c.statements);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SplitTest,
    ::testing::Values(
        // Lines that complete a statement on their own.
        SplitCase{"single_line", ";", {"SELECT 1;"}, {"SELECT 1"}},
        SplitCase{"terminator_only_gives_nothing", ";", {"  ;  "}, {}},
        SplitCase{
            "blank_lines_between_statements", ";", {"", "  SELECT 1;  ", " \t", "SELECT 2;"}, {"SELECT 1", "SELECT 2"}},
        SplitCase{"comment_before_terminator_kept", ";", {"SELECT 1 /* first */;"}, {"SELECT 1 /* first */"}},
        SplitCase{
            "comment_after_terminator_kept", ";", {"SELECT 1; /* c */", "SELECT 2;"}, {"SELECT 1 /* c */", "SELECT 2"}},
        SplitCase{
            "comment_without_terminator_ends_line", ";", {"SELECT 1 /* c", "SELECT 2;"}, {"SELECT 1 /* c", "SELECT 2"}},
        // A line one byte shorter than the terminator holds no terminator, so it
        // ends nothing: neither alone nor inside a gathering (a procedure whose
        // parameter list closes on a lone ")" line under SET TERM !!).
        SplitCase{"line_shorter_than_terminator", "!!", {"X", "SELECT 1!!"}, {"X\r\nSELECT 1"}},
        SplitCase{"short_line_inside_gathering",
                  ";",
                  {"SET TERM !! ;", "CREATE PROCEDURE P (", "  A INTEGER", ")", "AS BEGIN END!!", "SET TERM ; !!",
                   "SELECT 1;"},
                  {"CREATE PROCEDURE P (\r\n  A INTEGER\r\n)\r\nAS BEGIN END", "SELECT 1"}},

        // Gathering over several lines.
        SplitCase{
            "multi_line", ";", {"CREATE TABLE T (", "  A INTEGER", ");"}, {"CREATE TABLE T (\r\n  A INTEGER\r\n)"}},
        SplitCase{"blank_line_left_out_of_gathering",
                  ";",
                  {"CREATE TABLE T (", "", "   ", "  A INTEGER", ");"},
                  {"CREATE TABLE T (\r\n  A INTEGER\r\n)"}},
        // A blank line inside a quoted literal is part of its data; a quote in a
        // line comment or one closed again opens none.
        SplitCase{"blank_lines_inside_literal_kept",
                  ";",
                  {"INSERT INTO T VALUES ('a", "", "  ", "b', \"c", "", "d\");"},
                  {"INSERT INTO T VALUES ('a\r\n\r\n  \r\nb', \"c\r\n\r\nd\")"}},
        SplitCase{"blank_line_after_literal_left_out",
                  ";",
                  {"INSERT INTO T VALUES ('it''s',", "", "  'b');"},
                  {"INSERT INTO T VALUES ('it''s',\r\n  'b')"}},
        SplitCase{"quote_in_line_comment_opens_no_literal",
                  ";",
                  {"CREATE TABLE T ( -- it's", "", "  A INTEGER);"},
                  {"CREATE TABLE T ( -- it's\r\n  A INTEGER)"}},
        // A lead byte before a quote ends no pair: the quote closes the literal
        // (the UTF-8 of "Õ" is C3 95).
        SplitCase{"lead_byte_before_quote_closes_literal",
                  ";",
                  {"INSERT INTO T VALUES ('\xC3\x95'); SELECT 2", "FROM T;"},
                  {"INSERT INTO T VALUES ('\xC3\x95') SELECT 2\r\nFROM T;"}},
        SplitCase{"lead_byte_before_quote_leaves_no_literal_open",
                  ";",
                  {"INSERT INTO T VALUES ('\x81',", "", "  'b');"},
                  {"INSERT INTO T VALUES ('\x81',\r\n  'b')"}},
        SplitCase{"terminator_then_blanks_does_not_end",
                  ";",
                  {"SELECT", "1;  ", "FROM T;", "SELECT 2;"},
                  {"SELECT\r\n1  \r\nFROM T;", "SELECT 2"}},
        SplitCase{"two_statements_on_one_line",
                  ";",
                  {"SELECT 1; SELECT 2;", "SELECT 3;"},
                  {"SELECT 1 SELECT 2;\r\nSELECT 3;"}},
        // A terminator inside a literal still starts a gathering, but the one
        // that ends the text is taken out, not the one in the data.
        SplitCase{"terminator_in_quotes_starts_gathering",
                  ";",
                  {"INSERT INTO T VALUES ('a;b');", "SELECT 1;"},
                  {"INSERT INTO T VALUES ('a;b');\r\nSELECT 1"}},
        SplitCase{"terminator_in_quotes_last_line_kept",
                  ";",
                  {"SELECT 1;", "INSERT INTO T VALUES ('a;b');  "},
                  {"SELECT 1", "INSERT INTO T VALUES ('a;b')"}},
        SplitCase{"terminator_in_quotes_over_lines",
                  ";",
                  {"SET TERM ^ ;", "INSERT INTO T VALUES ('x^', 'it''s ^',", "  2)^"},
                  {"INSERT INTO T VALUES ('x^', 'it''s ^',\r\n  2)"}},
        SplitCase{"terminator_in_double_quotes",
                  ";",
                  {"CREATE TABLE \"A;B\" (", "  X INTEGER);"},
                  {"CREATE TABLE \"A;B\" (\r\n  X INTEGER)"}},
        // A quote that was closed again does not hide the first terminator.
        SplitCase{"terminator_after_closed_quotes_first_goes",
                  ";",
                  {"SELECT 'a'", "FROM T;  ", "WHERE 1 = 1;"},
                  {"SELECT 'a'\r\nFROM T  \r\nWHERE 1 = 1;"}},
        SplitCase{"gathering_ends_at_comment_after_terminator",
                  ";",
                  {"SELECT 1", "FROM T; /* done */", "SELECT 2;"},
                  {"SELECT 1\r\nFROM T /* done */", "SELECT 2"}},
        SplitCase{"comment_terminator_lines_are_text_in_gathering",
                  ";",
                  {"CREATE TABLE T (", "/* c */", "  */", "SET TERM ^ ;", "SELECT 2;"},
                  {"CREATE TABLE T (\r\n/* c */\r\n  */\r\nSET TERM ^", "SELECT 2"}},
        SplitCase{"last_statement_without_terminator",
                  ";",
                  {"SELECT 1;", "SELECT 2", "  FROM T", ""},
                  {"SELECT 1", "SELECT 2\r\n  FROM T"}},

        // Block comments and the text after their end.
        SplitCase{"one_line_comment_drops_whole_line", ";", {"/* note */ DROP TABLE T;", "SELECT 1;"}, {"SELECT 1"}},
        SplitCase{"comment_closing_text_leads_next_statement",
                  ";",
                  {"/* a", "b;", "*/ CREATE TABLE T (A INTEGER);", "SELECT 1;"},
                  {"CREATE TABLE T (A INTEGER); SELECT 1"}},
        SplitCase{"comment_closing_text_leads_gathering",
                  ";",
                  {"  /*", "*/ SELECT 1,", "2", "FROM T;"},
                  {"SELECT 1, 2\r\nFROM T"}},
        SplitCase{"closing_texts_accumulate", ";", {"/* a", "*/ X", "/* b", "*/ Y", "Z;"}, {"X  Y Z"}},
        SplitCase{"terminator_line_ends_pending_text", ";", {"/* x", "*/ SELECT 1", ";"}, {"SELECT 1"}},
        SplitCase{"lone_comment_end_joins_last_statement",
                  ";",
                  {"SELECT 1;", "  */", "SELECT 2;"},
                  {"SELECT 1  */", "SELECT 2"}},
        SplitCase{"unclosed_comment_fails", ";", {"SELECT 1;", "/* open", "SELECT 2;"}, {"SELECT 1"}, false},

        // Terminator changes.
        SplitCase{"set_term_for_procedure",
                  ";",
                  {"SET TERM ^ ;", "CREATE PROCEDURE P AS BEGIN", "  EXIT;", "END^", "SET TERM ; ^", "SELECT 1;"},
                  {"CREATE PROCEDURE P AS BEGIN\r\n  EXIT;\r\nEND", "SELECT 1"}},
        SplitCase{"set_term_lower_case_terminator_exact",
                  ";",
                  {"set term GO ;", "SELECT 1 go", "SELECT 2 GO", "SELECT 3GO"},
                  {"SELECT 1 go\r\nSELECT 2", "SELECT 3"}},
        SplitCase{"set_term_keeps_pending_text", ";", {"/* c", "*/ SELECT 1", "SET TERM ^ ;", "^"}, {"SELECT 1"}},
        SplitCase{"set_term_to_nothing_gathers_to_end",
                  ";",
                  {"SET TERM ;", "SELECT 1;", "", "SELECT 2;"},
                  {"SELECT 1;\r\nSELECT 2;"}},

        // Terminators that are the second byte of a double-byte character.
        SplitCase{"backslash_terminator_after_hyo",
                  ";",
                  {"SET TERM \\ ;", "SELECT '" + kHyo + "' \\"},
                  {"SELECT '" + kHyo + "'"}},
        SplitCase{"at_terminator_not_found_in_wide_space",
                  "@",
                  {"SELECT 1", "WHERE A = " + kWideSpace, "@"},
                  {"SELECT 1\r\nWHERE A = " + kWideSpace}},
        SplitCase{"caret_removed_after_wide_solidus",
                  "^",
                  {"SELECT '" + kWideSolidus + "'", "FROM T^"},
                  {"SELECT '" + kWideSolidus + "'\r\nFROM T"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's lines are joined by the line ends they have in it.
TEST(SplitStatements, KeepTheLineEndsOfTheFile) {
    const std::string bytes = "INSERT INTO T VALUES ('a\n\nb',\r\n  1);\nSELECT 1\rFROM T;\n";
    const ScriptSource source = ScriptSource::Bytes(bytes);
    const std::unique_ptr<StatementSplitter> splitter = MakeReaderSplitter(source, ";");
    Lines statements;
    ScriptStatement st;
    while (splitter->next(st)) statements.push_back(st.text);
    EXPECT_EQ(statements, (Lines{"INSERT INTO T VALUES ('a\n\nb',\r\n  1)", "SELECT 1\rFROM T"}));
}

TEST(SplitStatements, AppendsToTheGivenList) {
    Lines statements{"EARLIER"};
    ASSERT_TRUE(SplitStatements({"*/", "SELECT 1;"}, statements, ";"));
    EXPECT_EQ(statements, (Lines{"EARLIER*/", "SELECT 1"}));
}

TEST(SplitStatements, LoneCommentEndBeforeAnyStatementThrows) {
    Lines statements;
    try {
        SplitStatements({"", "  */  ", "SELECT 1;"}, statements, ";");
        FAIL() << "no error";
    } catch (const EOrphanCommentEnd& e) {
        EXPECT_EQ(e.lineNumber(), 2u);
        EXPECT_NE(std::string(e.what()).find("*/"), std::string::npos);
    }
}

// The window must be able to repaint during every kind of line, including
// the lines inside comments and gatherings.
TEST(SplitStatements, PumpsMessagesOncePerLine) {
    int pumps = 0;
    platform::setMessagePump([&] { ++pumps; });
    const Lines lines{"SELECT 1;", "",   "/* a",         "b", "*/", "CREATE TABLE T (", "",
                      "A INTEGER", ");", "SET TERM ^ ;", "X"};
    Lines statements;
    SplitStatements(lines, statements, ";");
    platform::setMessagePump({});
    EXPECT_EQ(pumps, static_cast<int>(lines.size()));
}

// Scripts of 200,000 statements must split in time proportional to their
// size; a gathering that searched its growing text per line would not end.
TEST(SplitStatements, LargeScriptsSplitInLinearTime) {
    Lines lines;
    for (int i = 0; i < 200000; ++i)
        lines.push_back("INSERT INTO T VALUES (" + std::to_string(i) + ", '" + kHyo + "');");
    lines.push_back("CREATE TABLE BIG (");
    for (int i = 0; i < 100000; ++i) lines.push_back("  F" + std::to_string(i) + " INTEGER,");
    lines.push_back("  LAST INTEGER);");

    const auto start = std::chrono::steady_clock::now();
    Lines statements;
    ASSERT_TRUE(SplitStatements(lines, statements, ";"));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(statements.size(), 200001u);
    EXPECT_EQ(statements[199999], "INSERT INTO T VALUES (199999, '" + kHyo + "')");
    EXPECT_TRUE(statements.back().ends_with("  F99999 INTEGER,\r\n  LAST INTEGER)"));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
