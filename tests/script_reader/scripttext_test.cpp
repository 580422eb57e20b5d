// A script file's text held in blocks: read in any block size it gives the
// same lines and statements as the whole file, and a last reading lets go
// of what it has read.

#include "core/script/isqlsplit.h"
#include "core/script/scriptsource.h"
#include "core/script/zluSQL_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace script;

namespace {

std::vector<std::string> lines(const ScriptSource& source) {
    std::vector<std::string> out;
    ScriptSource::Cursor cursor(source);
    ScriptLine line;
    while (cursor.next(line)) out.push_back(std::to_string(line.number) + ":" + std::string(line.text) + "|" + std::string(line.end));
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
        "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN\r\n  EXIT;\r\nEND^\r\nSET TERM ; ^\r\n/* a\r\n b */ SELECT 1 FROM T;\nlast";
    const ScriptSource whole = ScriptSource::Bytes(file);
    for (const std::size_t blockSize : {1, 2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(blockSize);
        for (const std::size_t piece : {1, 5, 1000}) {
            ScriptText text(blockSize);
            for (std::size_t at = 0; at < file.size(); at += piece) text.append(std::string_view(file).substr(at, piece));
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
