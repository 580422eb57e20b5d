// Client command classification and the arguments of client commands,
// CREATE DATABASE and CONNECT.

#include "core/script/zluSQL_reader.h"
#include "expect_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace script;

namespace {

using Lines = std::vector<std::string>;

// One command text, the kind it must be classified as and the argument read from it. The argument
// is a variant: a name, a number, an on/off value or nothing, depending on the kind.
struct CommandCase {
    const char* name;
    std::string text;
    ClientCommand kind;
    CommandArgument argument;
};
// Shows a failing case by its name rather than by the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class ClassifyTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ClassifyTest, Classifies) {
    const CommandCase& c = GetParam();
    const ClassifiedCommand result = ClassifyClientCommand(c.text);
    // Compared as integers so that gtest can print both sides of a mismatch as numbers.
    EXPECT_EQ(static_cast<int>(result.kind), static_cast<int>(c.kind));
    // Variants are equal only when they hold the same alternative with the same value, so a
    // dialect of 1 does not pass for an on/off value of true.
    EXPECT_EQ(result.argument, c.argument);
}

using K = ClientCommand;
// The default-constructed variant, meaning that the command has no argument. It is not the same as
// an empty string: "SET NAMES" alone gives std::string(), while "IN" alone gives this.
const CommandArgument kNone{};

// Names are given as std::string so that the intended alternative is chosen outright. An on/off
// command is off only for OFF: "SET STATS MAYBE" gives true. In input_keeps_double_byte_characters
// the byte \x61 is an 'a' by value but the second half of a pair, so it stays, while the 'x' after
// it becomes 'X'. When editing such texts, note that a \x escape swallows every hex digit after
// it; "x" is none, but a letter from a to f would be taken in. "SET STATISTICS" and "SET
// GENERATOR" go to the server although they begin with SET.
INSTANTIATE_TEST_SUITE_P(
    Reader, ClassifyTest,
    ::testing::Values(
        CommandCase{"input_upper_cases_file_name", "INPUT c:\\scripts\\more.sql", K::Input,
                    std::string("C:\\SCRIPTS\\MORE.SQL")},
        CommandCase{"in_short_form", "  in more.sql  ", K::Input, std::string("MORE.SQL")},
        CommandCase{"input_without_blank_is_whole_text", "input", K::Input, std::string("INPUT")},
        // The second byte of a double-byte character is no letter to upper-case.
        CommandCase{"input_keeps_double_byte_characters", "input \x83\x61x.sql", K::Input,
                    std::string("\x83\x61X.SQL")},
        CommandCase{"output", "OUTPUT  out.txt", K::Output, std::string("OUT.TXT")},
        CommandCase{"out_short_form", "out x", K::Output, std::string("X")},
        CommandCase{"insert_is_a_statement", "INSERT INTO T VALUES (1)", K::Statement, kNone},
        CommandCase{"in_alone_is_a_statement", "IN", K::Statement, kNone},

        CommandCase{"set_count_default_on", "SET COUNT", K::SetCount, true},
        CommandCase{"set_echo_off", "set echo off", K::SetEcho, false},
        CommandCase{"set_list_on", "SET LIST ON", K::SetList, true},
        CommandCase{"set_plan_off", "SET PLAN OFF", K::SetPlan, false},
        CommandCase{"set_stats_other_word_is_on", "SET STATS MAYBE", K::SetStats, true},
        CommandCase{"set_time_off", "SET TIME OFF", K::SetTime, false},
        CommandCase{"set_names_upper_cased", "SET NAMES sjis_0208", K::SetNames, std::string("SJIS_0208")},
        CommandCase{"set_names_empty", "SET NAMES", K::SetNames, std::string()},

        CommandCase{"set_sql_dialect", "SET SQL DIALECT 1", K::SetDialect, 1},
        CommandCase{"set_sql_dialect_lower_case_padded", "  set sql dialect 3 ", K::SetDialect, 3},
        CommandCase{"set_autoddl_off", "SET AUTODDL OFF", K::SetAutoDDL, false},
        CommandCase{"set_autoddl_alone_on", "SET AUTODDL", K::SetAutoDDL, true},
        CommandCase{"set_auto_off", "SET AUTO OFF", K::SetAutoDDL, false},
        CommandCase{"set_autoddl_lower_case_off", "set autoddl off", K::SetAutoDDL, false},

        CommandCase{"show_ignored", "SHOW TABLES", K::Ignored, kNone},
        CommandCase{"show_alone_is_a_statement", "SHOW", K::Statement, kNone},
        CommandCase{"exit_ignored", "exit", K::Ignored, kNone}, CommandCase{"quit_ignored", "QUIT", K::Ignored, kNone},
        CommandCase{"help_ignored", "HELP SET", K::Ignored, kNone},
        CommandCase{"edit_ignored", "EDIT x.sql", K::Ignored, kNone},
        CommandCase{"blobdump_ignored", "BLOBDUMP 1:2 x.bin", K::Ignored, kNone},

        CommandCase{"set_statistics_to_server", "SET STATISTICS INDEX X", K::Statement, kNone},
        CommandCase{"set_generator_to_server", "SET GENERATOR G TO 0", K::Statement, kNone},
        CommandCase{"set_transaction_to_server", "SET TRANSACTION READ COMMITTED", K::Statement, kNone},

        // Interactive SQL's display settings are nothing to do here.
        CommandCase{"set_bail_ignored", "set bail on", K::Ignored, kNone},
        CommandCase{"set_heading_ignored", "SET HEADING OFF", K::Ignored, kNone},
        CommandCase{"set_blob_ignored", "SET BLOB ALL", K::Ignored, kNone},
        CommandCase{"set_blobdisplay_ignored", "SET BLOBDISPLAY 1", K::Ignored, kNone},
        CommandCase{"set_width_ignored", "SET WIDTH NAME 10", K::Ignored, kNone},
        CommandCase{"set_sqlda_display_ignored", "SET SQLDA_DISPLAY ON", K::Ignored, kNone},
        CommandCase{"set_warnings_ignored", "SET WARNINGS OFF", K::Ignored, kNone},
        CommandCase{"set_wng_ignored", "SET WNG OFF", K::Ignored, kNone},
        CommandCase{"set_rowcount_ignored", "SET ROWCOUNT 10", K::Ignored, kNone},
        CommandCase{"set_maxrows_ignored", "SET MAXROWS 10", K::Ignored, kNone},
        CommandCase{"set_explain_ignored", "SET EXPLAIN ON", K::Ignored, kNone},
        CommandCase{"set_keep_tran_params_ignored", "SET KEEP_TRAN_PARAMS ON", K::Ignored, kNone},
        // SET PLAN is no prefix of these: they stay what they are.
        CommandCase{"set_planonly_off_no_effect", "SET PLANONLY OFF", K::SetPlan, true},

        // Leading comments are looked through.
        CommandCase{"set_list_after_line_comment", "-- a comment\r\nset list on", K::SetList, true},
        CommandCase{"set_autoddl_after_block_comments", "/* a */ /* b\r\n c */\r\nSET AUTODDL OFF", K::SetAutoDDL,
                    false},
        CommandCase{"dialect_after_comment", "-- generated\r\nset sql dialect 1", K::SetDialect, 1},
        CommandCase{"input_after_comment", "-- more\r\ninput more.sql", K::Input, std::string("MORE.SQL")},
        CommandCase{"show_after_comment", "-- look\r\nSHOW TABLE T", K::Ignored, kNone},
        CommandCase{"comment_only_is_a_statement", "-- just a note\r\n/* and another */", K::Statement, kNone},
        CommandCase{"unclosed_comment_hides_nothing", "/* open\r\nSET LIST ON", K::Statement, kNone},
        CommandCase{"comment_inside_is_not_leading", "SELECT 1 -- set list on", K::Statement, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// Commands that would run a script other than its author meant are refused,
// each with a reason that says so.
TEST(ClassifyClientCommand, RefusesWhatCannotBeCarriedOut) {
    // A text that must be refused and how the explanation begins. Only the beginning is compared,
    // so the advice after it can be reworded freely.
    struct Refusal {
        const char* text;
        const char* reason;
    };
    // The two SET TERM texts differ in the comment before one of them: leading comments are looked
    // through before a command is refused, just as they are for commands that are carried out.
    for (const Refusal& r :
         {Refusal{"SET PLANONLY", "SET PLANONLY is refused"}, Refusal{"set planonly on", "SET PLANONLY is refused"},
          Refusal{"SHELL ls -l", "SHELL is refused"},
          Refusal{"-- procedures\r\nSET TERM ^ ", "SET TERM cannot take effect here"},
          Refusal{"SET TERM ^", "SET TERM cannot take effect here"}}) {
        const ClassifiedCommand c = ClassifyClientCommand(r.text);
        // ASSERT is needed because std::get in the next line throws when the argument is not a
        // string, which would hide which text was classified wrongly.
        ASSERT_EQ(c.kind, ClientCommand::Refused) << r.text;
        EXPECT_TRUE(std::get<std::string>(c.argument).starts_with(r.reason)) << std::get<std::string>(c.argument);
    }
}

TEST(SkipLeadingComments, LeavesTheStatement) {
    // Blanks, line ends and comments of both kinds are skipped in any mixture up to the first
    // other character. The comment after the statement stays, as it is not a leading one.
    EXPECT_EQ(SkipLeadingComments("  -- a\r\n/* b */  -- c\nSELECT 1 -- d"), "SELECT 1 -- d");
    EXPECT_EQ(SkipLeadingComments("/* a */"), "");
    EXPECT_EQ(SkipLeadingComments("-- a"), "");
    // A comment that is not closed is returned as it stands, not swallowed to the end of the text.
    // ClassifyClientCommand therefore takes such text for a statement, as
    // unclosed_comment_hides_nothing expects.
    EXPECT_EQ(SkipLeadingComments("/* open"), "/* open");
    // One hyphen does not open a comment; it takes two.
    EXPECT_EQ(SkipLeadingComments("- 1"), "- 1");
    // "*/" is found on characters; '*' is never a second byte, so a lead
    // byte before it ends no pair and the first "*/" closes the comment.
    EXPECT_EQ(SkipLeadingComments("/* \x81*/ */X"), "*/X");
    EXPECT_EQ(SkipLeadingComments("/* \x83\x5C*/X"), "X");
    // RecognizeStatement looks through leading comments as well, so a commented CREATE DATABASE or
    // CONNECT is not sent to the server by mistake.
    EXPECT_EQ(RecognizeStatement("-- new\r\nCREATE DATABASE 'x.fdb'"), StatementKind::CreateDatabase);
    EXPECT_EQ(RecognizeStatement("/* c */ connect 'x.fdb'"), StatementKind::Connect);
}

// The value is found by position: the keyword's length and one more byte are skipped, and the
// result is off only if what remains begins with OFF.
TEST(ReadOnOff, SkipsKeywordAndOneByteOnly) {
    EXPECT_FALSE(ReadOnOff("SET ECHO OFF", "SET ECHO"));
    // Only the beginning is looked at, so "OFFLINE" counts as OFF too.
    EXPECT_FALSE(ReadOnOff("SET ECHO OFFLINE", "SET ECHO"));
    EXPECT_TRUE(ReadOnOff("SET ECHO ON", "SET ECHO"));
    // Nothing follows the keyword, which means on. The text ends before the byte that would be
    // skipped, so this also covers reading at the end of the string.
    EXPECT_TRUE(ReadOnOff("SET ECHO", "SET ECHO"));
    EXPECT_TRUE(ReadOnOff("SET ECHO  OFF", "SET ECHO"));  // the second blank is not skipped
    EXPECT_TRUE(ReadOnOff("SET ECHO off", "SET ECHO"));   // the caller upper-cases
}

TEST(ReadDialectNumber, ReadsADecimalAfterTheKeyword) {
    // Blanks before the command and after the number do not matter, nor does the number of blanks
    // between keyword and number in the next line.
    EXPECT_EQ(ReadDialectNumber(" SET SQL DIALECT 3 "), 3);
    EXPECT_EQ(ReadDialectNumber("SET SQL DIALECT    2"), 2);
    // Any whole number is accepted here, even one that is no dialect; the function reads the
    // number and does not judge it.
    EXPECT_EQ(ReadDialectNumber("SET SQL DIALECT -1"), -1);
    // The largest 32-bit signed value; one more is rejected in the next test.
    EXPECT_EQ(ReadDialectNumber("SET SQL DIALECT 2147483647"), 2147483647);
}

TEST(ReadDialectNumber, RejectsWhatIsNotANumber) {
    // The text after the keywords, and the value that the error names.
    struct Case {
        const char* text;
        // What the message must quote: the text after the keywords without the blanks around it,
        // empty when there is nothing.
        const char* value;
    };
    // The whole rest must be a decimal number. "3X" is not read as 3, "0x3" not as hexadecimal, a
    // sign needs digits, and 2147483648 is one too large for an int.
    for (const Case c : {Case{"SET SQL DIALECT X", "X"}, Case{"SET SQL DIALECT", ""}, Case{"SET SQL DIALECT 3X", "3X"},
                         Case{"SET SQL DIALECT 0x3", "0x3"}, Case{"SET SQL DIALECT 2147483648", "2147483648"},
                         Case{"SET SQL DIALECT -", "-"}}) {
        EXPECT_THROW_TEXT(ReadDialectNumber(c.text), EConvertError,
                          "'" + std::string(c.value) + "' is not a valid integer value")
            << c.text;
    }
    // The error passes through ClassifyClientCommand unchanged and is not turned into a Refused
    // result, so callers must expect an exception from it as well.
    try {
        ClassifyClientCommand("SET SQL DIALECT X");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(e.what(), "'X' is not a valid integer value");
    }
}

// One CREATE DATABASE text with the name and the remaining parameters it must yield. Where `ok` is
// false the last two fields are not looked at.
struct CreateCase {
    const char* name;
    std::string text;
    bool ok;
    std::string databaseName;
    std::string params;
};
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateDatabaseTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateDatabaseTest, Parses) {
    const CreateCase& c = GetParam();
    // Filled beforehand, so that a successful parse which leaves one of them untouched is noticed:
    // even a statement without parameters must replace "old" with a single blank.
    std::string name = "old", params = "old";
    ASSERT_EQ(ParseCreateDatabase(c.text, name, params), c.ok);
    // What the outputs hold after a failed parse is not tested, so callers should not rely on it.
    if (!c.ok) return;
    EXPECT_EQ(name, c.databaseName);
    EXPECT_EQ(params, c.params);
}

// The parameters are one blank followed by all that comes after the closing quote. "'x.gdb'
// PAGE_SIZE 8192" thus gives two blanks before PAGE_SIZE, and a name alone gives one blank. A
// quote closes the name only before white space or the end of the text: in 'a'b.gdb' the middle
// one does not and is dropped, giving ab.gdb. The opening quote is expected right after one blank,
// so a second blank makes the parse fail, as does a name without quotes.
INSTANTIATE_TEST_SUITE_P(
    Reader, CreateDatabaseTest,
    ::testing::Values(
        CreateCase{"name_and_parameters", "CREATE DATABASE 'C:\\DATA\\NEW.GDB' USER 'SYSDBA' PAGE_SIZE 4096", true,
                   "C:\\DATA\\NEW.GDB", "  USER 'SYSDBA' PAGE_SIZE 4096"},
        CreateCase{"name_only", "create database 'x.gdb'", true, "x.gdb", " "},
        CreateCase{"schema_keyword", "CREATE SCHEMA 'x.gdb' PAGE_SIZE 8192", true, "x.gdb", "  PAGE_SIZE 8192"},
        CreateCase{"double_quotes_become_single", "CREATE DATABASE \"x.gdb\" USER \"SYSDBA\" PASSWORD \"pw\"", true,
                   "x.gdb", "  USER 'SYSDBA' PASSWORD 'pw'"},
        CreateCase{"quote_inside_name_is_dropped", "CREATE DATABASE 'a'b.gdb' PAGE_SIZE 4096", true, "ab.gdb",
                   "  PAGE_SIZE 4096"},
        CreateCase{"line_break_ends_name", "CREATE DATABASE 'x.gdb'\r\nPAGE_SIZE 4096", true, "x.gdb",
                   " \r\nPAGE_SIZE 4096"},
        CreateCase{"two_blanks_make_blank_the_quote", "CREATE DATABASE  'x.gdb'", false, "", ""},
        CreateCase{"no_closing_quote", "CREATE DATABASE 'x.gdb PAGE_SIZE 4096", false, "", ""},
        CreateCase{"unquoted_name", "CREATE DATABASE x.gdb", false, "", ""},
        CreateCase{"no_name", "CREATE DATABASE", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One CONNECT text with the database name and the lines it must add to the connection parameters,
// each in the form NAME=value and in the order of the statement.
struct ConnectCase {
    const char* name;
    std::string text;
    bool ok;
    std::string databaseName;
    Lines params;
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class ConnectTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectTest, Parses) {
    const ConnectCase& c = GetParam();
    // A parameter from before the call. ParseConnect adds to the list it is given and must neither
    // clear it nor put its own lines first.
    Lines params{"EARLIER=1"};
    std::string name = "old";
    ASSERT_EQ(ParseConnect(c.text, params, name), c.ok);
    if (!c.ok) return;
    EXPECT_EQ(name, c.databaseName);
    Lines expected{"EARLIER=1"};
    expected.insert(expected.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(params, expected);
}

// Keywords are translated into parameter names: USER and USERNAME to USER_NAME, PASS and PASSWORD
// to PASSWORD, CACHE to NUM_BUFFERS, ROLE to SQL_ROLE_NAME. From a value one opening quote and the
// next one are removed, so 'p'q' becomes pq'. From ROLE on the quotes stay, also on the values
// after it. A keyword without a value adds no line, as the CACHE at the end of
// other_keyword_keeps_its_name shows. A quoted name must be closed by the kind of quote that
// opened it.
INSTANTIATE_TEST_SUITE_P(
    Reader, ConnectTest,
    ::testing::Values(
        ConnectCase{"quoted_name_user_password",
                    "CONNECT 'C:\\DATA\\A.GDB' USER 'SYSDBA' PASSWORD 'plumvatic'",
                    true,
                    "C:\\DATA\\A.GDB",
                    {"USER_NAME=SYSDBA", "PASSWORD=plumvatic"}},
        ConnectCase{"double_quoted_name_short_keywords",
                    "connect \"127.0.0.1:/db/a.gdb\" user sysdba pass \"pw\"",
                    true,
                    "127.0.0.1:/db/a.gdb",
                    {"USER_NAME=sysdba", "PASSWORD=pw"}},
        ConnectCase{"unquoted_name_username_cache",
                    "CONNECT C:\\DATA\\A.GDB   USERNAME   SYSDBA  CACHE 2048",
                    true,
                    "C:\\DATA\\A.GDB",
                    {"USER_NAME=SYSDBA", "NUM_BUFFERS=2048"}},
        ConnectCase{"unquoted_name_without_parameters", "CONNECT C:\\DATA\\A.GDB", true, "C:\\DATA\\A.GDB", {}},
        ConnectCase{"quoted_name_without_parameters", "CONNECT 'a.gdb'", true, "a.gdb", {}},
        ConnectCase{"values_keep_quotes_from_role_on",
                    "CONNECT 'a.gdb' USER 'U' ROLE 'R' PASSWORD \"P\"",
                    true,
                    "a.gdb",
                    {"USER_NAME=U", "SQL_ROLE_NAME='R'", "PASSWORD=\"P\""}},
        ConnectCase{
            "only_first_and_next_quote_removed", "CONNECT 'a.gdb' PASSWORD 'p'q'", true, "a.gdb", {"PASSWORD=pq'"}},
        ConnectCase{"quote_inside_name_is_dropped", "CONNECT 'a'b.gdb' USER X", true, "ab.gdb", {"USER_NAME=X"}},
        // The connection refuses the line by its keyword: a misspelt PASSWORD
        // must not put the password into the error text.
        ConnectCase{"other_keyword_keeps_its_name",
                    "CONNECT a.gdb PASSWD 'secret' USER X CACHE",
                    true,
                    "a.gdb",
                    {"PASSWD=secret", "USER_NAME=X"}},
        // The statement may span lines: a value ends at any white space.
        ConnectCase{"values_end_at_line_ends",
                    "CONNECT a.gdb USER 'SYSDBA'\r\nPASSWORD\t'x'\r\n",
                    true,
                    "a.gdb",
                    {"USER_NAME=SYSDBA", "PASSWORD=x"}},
        ConnectCase{"unquoted_name_ends_at_line_end", "CONNECT a.gdb\r\nUSER X", true, "a.gdb", {"USER_NAME=X"}},
        ConnectCase{"no_closing_quote", "CONNECT 'a.gdb USER X", false, "", {}},
        ConnectCase{"no_closing_double_quote", "CONNECT \"a.gdb' USER X", false, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Statements that create, drop or open a database are told apart from those that an open
// connection simply passes on.
TEST(RecognizeStatement, TellsDatabaseStatementsFromServerStatements) {
    EXPECT_EQ(RecognizeStatement("drop database"), StatementKind::DropDatabase);
    EXPECT_EQ(RecognizeStatement("CREATE DATABASE 'x.gdb'"), StatementKind::CreateDatabase);
    // SCHEMA is accepted as another word for DATABASE, in any mixture of case.
    EXPECT_EQ(RecognizeStatement("Create Schema 'x.gdb'"), StatementKind::CreateDatabase);
    EXPECT_EQ(RecognizeStatement("CONNECT 'x.gdb'"), StatementKind::Connect);
    // The first word does not decide: CREATE and DROP go to the server unless DATABASE, or SCHEMA
    // after CREATE, comes next.
    EXPECT_EQ(RecognizeStatement("CREATE TABLE T (A INTEGER)"), StatementKind::Server);
    EXPECT_EQ(RecognizeStatement("DROP TABLE T"), StatementKind::Server);
    // Client commands are not known here and come out as Server. Telling them apart is the work of
    // ClassifyClientCommand, so a Server result alone does not mean that the text may be sent.
    EXPECT_EQ(RecognizeStatement("OUTPUT X"), StatementKind::Server);
}

}  // namespace
