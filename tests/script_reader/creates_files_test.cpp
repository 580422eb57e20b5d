// Which statements have the database create files beside its main file:
// a dry run refuses them, and must refuse nothing else.

#include "core/script/zluSQL_reader.h"

#include <gtest/gtest.h>

namespace {

// Puts one statement at a time to script::CreatesDatabaseFiles and compares the answer with the
// flag beside it. Statements that do create a file stand next to near misses that hold the same
// words in a literal, a comment, a quoted name or another kind of statement, so a plain search for
// the words could not pass the table. The rows share no state and each runs as a test of its own.
struct FilesCase {
    // Ends up in the test's name through the generator after the table, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    const char* sql;
    bool createsFiles;
};

class CreatesFiles : public ::testing::TestWithParam<FilesCase> {};

}  // namespace

TEST_P(CreatesFiles, IsToldByTheWordsTheServerReads) {
    EXPECT_EQ(script::CreatesDatabaseFiles(GetParam().sql), GetParam().createsFiles) << GetParam().sql;
}

// ADD FILE counts after ALTER DATABASE or ALTER SCHEMA, but after ALTER TABLE the word FILE is a
// column's name. A literal that is never closed hides its words up to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Reader, CreatesFiles,
    ::testing::Values(FilesCase{"shadow", "CREATE SHADOW 1 '/srv/x.shd'", true},
                      FilesCase{"shadow_lower_case_over_lines",
                                "create\r\n\tshadow 2 manual conditional '/srv/x.shd' file '/srv/y.shd'", true},
                      FilesCase{"shadow_after_comments", "-- a shadow\r\n/* of it */ CREATE /**/ SHADOW 3 '/srv/x.shd'",
                                true},
                      FilesCase{"secondary_file", "ALTER DATABASE ADD FILE '/srv/x.fd2' STARTING AT 5000", true},
                      FilesCase{"secondary_file_of_schema", "alter schema add file '/srv/x.fd2'", true},
                      FilesCase{"difference_file", "ALTER DATABASE ADD DIFFERENCE FILE '/srv/x.delta'", true},
                      FilesCase{"difference_file_after_another_clause",
                                "ALTER DATABASE SET LINGER TO 5 ADD DIFFERENCE FILE 'x'", true},
                      FilesCase{"begin_backup", "ALTER DATABASE BEGIN BACKUP", false},
                      FilesCase{"drop_difference_file", "ALTER DATABASE DROP DIFFERENCE FILE", false},
                      FilesCase{"words_in_a_literal", "INSERT INTO T VALUES ('CREATE SHADOW 1 ''x''')", false},
                      FilesCase{"words_in_a_comment", "ALTER DATABASE /* ADD FILE 'x' */ SET LINGER TO 0", false},
                      FilesCase{"words_in_a_line_comment", "ALTER DATABASE SET LINGER TO 0 -- ADD FILE later", false},
                      FilesCase{"a_quoted_name", "ALTER DATABASE ADD \"FILE\" 'x'", false},
                      FilesCase{"a_column_named_file", "ALTER TABLE T ADD FILE VARCHAR(10)", false},
                      FilesCase{"a_table_called_shadow", "CREATE TABLE SHADOW (A INTEGER)", false},
                      FilesCase{"a_literal_left_open", "ALTER DATABASE SET LINGER TO 0 'ADD FILE", false},
                      FilesCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });
