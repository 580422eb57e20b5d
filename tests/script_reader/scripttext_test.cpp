// A script file's text held in blocks: read in any block size it gives the
// same lines and statements as the whole file, and a last reading lets go
// of what it has read.

#include "core/script/isqlsplit.h"
#include "core/script/scriptsource.h"
#include "core/script/zluSQL_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <string>
#include <vector>

using namespace script;

namespace {

std::vector<std::string> lines(const ScriptSource& source) {
    std::vector<std::string> out;
    ScriptSource::Cursor cursor(source);
    ScriptLine line;
    while (cursor.next(line))
        out.push_back(std::to_string(line.number) + ":" + std::string(line.text) + "|" + std::string(line.end));
    return out;
}

std::vector<std::string> statements(ScriptSyntax syntax, const ScriptSource& source, bool release) {
    std::vector<std::string> out;
    const auto splitter = MakeSplitter(syntax, source, ";", !release);
    ScriptStatement st;
    while (splitter->next(st)) {
        if (release) source.release(splitter->cursor());
        out.push_back(std::to_string(st.line) + ":" + st.text);
    }
    return out;
}

TEST(ScriptText, BlocksReadAsTheWholeFile) {
    const std::string file =
        "CREATE TABLE T (\r\n  A INTEGER);\r\n\r\nINSERT INTO T VALUES (1); -- one\nINSERT INTO T\rVALUES (2);\r"
        "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN\r\n  EXIT;\r\nEND^\r\nSET TERM ; ^\r\n/* a\r\n b */ SELECT 1 FROM "
        "T;\nlast";
    const ScriptSource whole = ScriptSource::Bytes(file);
    for (const std::size_t blockSize : {1, 2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(blockSize);
        for (const std::size_t piece : {1, 5, 1000}) {
            ScriptText text(blockSize);
            for (std::size_t at = 0; at < file.size(); at += piece)
                text.append(std::string_view(file).substr(at, piece));
            text.finish();
            EXPECT_EQ(text.held(), file.size());
            const ScriptSource blocks = ScriptSource::Text(text);
            EXPECT_EQ(lines(blocks), lines(whole));
            for (const ScriptSyntax syntax : {ScriptSyntax::Reader, ScriptSyntax::Isql}) {
                EXPECT_EQ(statements(syntax, blocks, false), statements(syntax, whole, false));
            }
            // The last reading lets go of the blocks it has read.
            EXPECT_EQ(statements(ScriptSyntax::Reader, blocks, true), statements(ScriptSyntax::Reader, whole, false));
            EXPECT_LE(text.held(), std::max<std::size_t>(blockSize, 8)) << "only the last block is left";
        }
    }
}

}  // namespace

namespace {

// A script file in a temporary folder, opened as the runner opens one.
struct ScriptFile {
    std::string path = ::testing::TempDir() + "scripttext_" + std::to_string(::getpid()) + ".sql";
    explicit ScriptFile(const std::string& bytes) { write(bytes); }
    ~ScriptFile() { std::remove(path.c_str()); }
    void write(const std::string& bytes) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void open(ScriptText& text) const { text.readFrom(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path); }
};

std::vector<std::string> statementsReleasing(ScriptSyntax syntax, const ScriptSource& source) {
    std::vector<std::string> out;
    const auto splitter = MakeSplitter(syntax, source, ";", true);
    ScriptStatement st;
    while (splitter->next(st)) {
        out.push_back(std::to_string(st.line) + ":" + st.text);
        source.release(splitter->cursor());
    }
    return out;
}

}  // namespace

// Read from its file, a script is read again for each reading and every
// reading may let go of what it has read; it gives what the whole file gives.
TEST(ScriptText, FromAFileEveryReadingReadsItAgainAndHoldsLittle) {
    std::string file;
    for (int i = 0; i < 400; ++i)
        file +=
            "INSERT INTO T VALUES (" + std::to_string(i) + ", 'a\r\n\r\nb');\r\n-- note " + std::to_string(i) + "\r\n";
    file += "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN\r\n  EXIT;\r\nEND^\r\nSET TERM ; ^\r\nlast";
    const ScriptSource whole = ScriptSource::Bytes(file);
    const ScriptFile script(file);
    for (const std::size_t blockSize : {1, 7, 300, 1 << 18}) {
        SCOPED_TRACE(blockSize);
        ScriptText text(blockSize);
        script.open(text);
        ASSERT_TRUE(text.rereadable());
        const ScriptSource blocks = ScriptSource::Text(text);
        EXPECT_EQ(lines(blocks), lines(whole));
        for (const ScriptSyntax syntax : {ScriptSyntax::Reader, ScriptSyntax::Isql}) {
            for (int reading = 0; reading < 2; ++reading) {
                EXPECT_EQ(statementsReleasing(syntax, blocks), statements(syntax, whole, false));
                EXPECT_LE(text.held(), std::max<std::size_t>(blockSize, 64) * 2) << "read, then let go of";
            }
        }
    }
}

// A script is checked whole before it runs: a file that changes between two
// readings stops the second one where it differs, whatever the change.
TEST(ScriptText, AFileThatChangesBetweenReadingsStopsTheReading) {
    const std::string before = "INSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\nINSERT INTO T VALUES (3);\n";
    for (const std::string& after :
         {std::string("INSERT INTO T VALUES (1);\nDELETE FROM T WHERE 1=1;\nINSERT INTO T VALUES (3);\n"),
          before.substr(0, 30), before + "DROP TABLE T;\n"}) {
        SCOPED_TRACE(after);
        const ScriptFile script(before);
        ScriptText text(16);
        script.open(text);
        const ScriptSource blocks = ScriptSource::Text(text);
        EXPECT_EQ(statementsReleasing(ScriptSyntax::Reader, blocks).size(), 3u);
        script.write(after);
        if (after.size() > before.size()) {
            // Only what the first reading saw is read again.
            EXPECT_EQ(statementsReleasing(ScriptSyntax::Reader, blocks).size(), 3u);
            continue;
        }
        try {
            statementsReleasing(ScriptSyntax::Reader, blocks);
            ADD_FAILURE() << "the changed file was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("changed while it was read"), std::string::npos) << e.what();
        }
    }
}
