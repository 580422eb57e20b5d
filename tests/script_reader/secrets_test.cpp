// Passwords in scripts are masked statement by statement, wherever the
// value stands, and nothing else is touched.

#include "core/script/secrets.h"
#include "core/script/zluSQL_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace script;

namespace {

using Lines = std::vector<std::string>;

// Checks that password values turn into asterisks while the text around them keeps its place. The
// table first splits a script with SplitStatements, then hands lines, statements and spans to
// maskScriptLines, since a password may stand on a later line than the keyword that announces it.
// The remaining tests mask a single statement, and lines for which no statements are known.
struct MaskCase {
    const char* name;
    Lines script;
    // Has as many lines as the script. Each character of a value gives one asterisk and the quotes
    // around it stay, so 'x1' becomes '**'; a doubled quote inside counts as two characters, which
    // makes bob''s six.
    Lines echoed;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, MasksThePasswordsOfTheStatementsThatCarryThem) {
    const MaskCase& c = GetParam();
    std::vector<std::string> statements;
    std::vector<LineSpan> spans;
    // Stops the test here on failure, because masking works from the statements and spans this
    // call fills in.
    ASSERT_TRUE(SplitStatements(c.script, statements, ";", &spans));
    // The two lists belong together, one span for each statement, and are passed on as a pair.
    ASSERT_EQ(spans.size(), statements.size());
    EXPECT_EQ(maskScriptLines(c.script, statements, spans), c.echoed);
}

// In CREATE OR ALTER USER PASSWORD PASSWORD 'p' the user's name is taken for the keyword. The real
// keyword is then starred as its value, eight asterisks, and 'p' is masked all the same. A bare
// value ends at the next blank, so ROLE and CACHE after it stay readable.
INSTANTIATE_TEST_SUITE_P(
    Secrets, MaskTest,
    ::testing::Values(MaskCase{"connect_on_one_line",
                               {"CONNECT 'a.gdb' USER 'SYSDBA' PASSWORD 'masterkey';"},
                               {"CONNECT 'a.gdb' USER 'SYSDBA' PASSWORD '*********';"}},
                      MaskCase{"connect_over_lines",
                               {"connect 'a.gdb' user 'SYSDBA'", "  password", "'x1';"},
                               {"connect 'a.gdb' user 'SYSDBA'", "  password", "'**';"}},
                      // A misspelt keyword is refused by the connection, but its value is
                      // still a password.
                      MaskCase{"connect_misspelt_keyword",
                               {"connect 'a.gdb' user 'SYSDBA' passwd 'Zq9secret';"},
                               {"connect 'a.gdb' user 'SYSDBA' passwd '*********';"}},
                      MaskCase{"connect_bare_value_and_role",
                               {"CONNECT a.gdb PASS pw ROLE 'R1' CACHE 100;"},
                               {"CONNECT a.gdb PASS ** ROLE 'R1' CACHE 100;"}},
                      MaskCase{"create_database",
                               {"CREATE DATABASE 'n.gdb' USER 'SYSDBA'", "PASSWORD \"pw\" PAGE_SIZE 4096;"},
                               {"CREATE DATABASE 'n.gdb' USER 'SYSDBA'", "PASSWORD \"**\" PAGE_SIZE 4096;"}},
                      MaskCase{"user_statements",
                               {"CREATE USER BOB PASSWORD 'bob''s';", "ALTER USER BOB", "PASSWORD bobpw2;",
                                "CREATE OR ALTER USER PASSWORD PASSWORD 'p';"},
                               {"CREATE USER BOB PASSWORD '******';", "ALTER USER BOB", "PASSWORD ******;",
                                "CREATE OR ALTER USER PASSWORD ******** '*';"}},
                      // Data and other statements stay as they are, even with the words in them.
                      MaskCase{"data_is_left_alone",
                               {"INSERT INTO T VALUES (50, 'CONNECT PASS ok');", "UPDATE T SET PASSWORD = 'x';",
                                "/* CONNECT x PASSWORD y */"},
                               {"INSERT INTO T VALUES (50, 'CONNECT PASS ok');", "UPDATE T SET PASSWORD = 'x';",
                                "/* CONNECT x PASSWORD y */"}},
                      // A comment line before the statement joins it; the statement still runs,
                      // so its password is masked, and a CONNECT word in the comment is no keyword.
                      MaskCase{"connect_after_comment_line",
                               {"-- CONNECT to the other one", "CONNECT 'a.gdb' USER 'SYSDBA' PASSWORD 'pw1';"},
                               {"-- CONNECT to the other one", "CONNECT 'a.gdb' USER 'SYSDBA' PASSWORD '***';"}},
                      MaskCase{"keyword_inside_a_quoted_name",
                               {"CREATE USER \"PASSWORD X\" PASSWORD 'p';"},
                               {"CREATE USER \"PASSWORD X\" PASSWORD '*';"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind of statement decides, not the word: a column named PASSWORD in a SELECT does not make
// it carry one, and the word inside an inserted literal is data.
TEST(Secrets, AFailingStatementIsShownMasked) {
    EXPECT_EQ(maskStatement("CREATE USER U PASSWORD 'secret'"), "CREATE USER U PASSWORD '******'");
    EXPECT_EQ(maskStatement("INSERT INTO T VALUES ('PASSWORD x')"), "INSERT INTO T VALUES ('PASSWORD x')");
    EXPECT_FALSE(carriesPassword("SELECT PASSWORD FROM T"));
}

TEST(Secrets, LinesThatCouldNotBeSplitAreMaskedWholesale) {
    EXPECT_EQ(maskAllPasswordValues({"*/", "CONNECT a USER u PASSWORD 'p1';"}),
              (Lines{"*/", "CONNECT a USER u PASSWORD '**';"}));
}

}  // namespace
