// libFuzzer target for the script reader: arbitrary bytes as a script, split
// and every statement classified and parsed as the engine would, and the
// echo file's password masking over the same lines.
//
// Input: the first byte's low two bits give the length (0-3) of the initial
// terminator, taken from the bytes after it; the rest is the script, split
// into lines at "\n".  Only the reader's documented errors are caught.

#include "core/script/secrets.h"
#include "core/script/zluSQL_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void examine(const std::string& statement) {
    using script::ClientCommand;
    try {
        const script::ClassifiedCommand command = script::ClassifyClientCommand(statement);
        switch (command.kind) {
        case ClientCommand::Input:
        case ClientCommand::Output:
        case ClientCommand::SetNames:
        case ClientCommand::Refused:
            check(std::holds_alternative<std::string>(command.argument));
            break;
        case ClientCommand::SetDialect:
            check(std::holds_alternative<int>(command.argument));
            break;
        case ClientCommand::Statement:
        case ClientCommand::Ignored:
            check(std::holds_alternative<std::monostate>(command.argument));
            break;
        default:
            check(std::holds_alternative<bool>(command.argument));
        }
    } catch (const script::EConvertError&) {
    }
    script::RecognizeStatement(statement);
    script::CreatesDatabaseFiles(statement);

    std::string name, params;
    if (script::ParseCreateDatabase(statement, name, params)) {
        check(!params.empty() && params.front() == ' ' && params.find('"') == std::string::npos);
        check(name.size() + params.size() <= statement.size() + 1);
    }
    std::vector<std::string> lines;
    script::ParseConnect(statement, lines, name);
    check(name.size() <= statement.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) return 0;
    const std::size_t terminatorLength =
        std::min<std::size_t>(static_cast<unsigned char>(input[0]) & 3, input.size() - 1);
    const std::string terminator(input.substr(1, terminatorLength));
    input.remove_prefix(1 + terminatorLength);

    std::vector<std::string> lines;
    for (;;) {
        const std::size_t lf = input.find('\n');
        lines.emplace_back(input.substr(0, lf));
        if (lf == std::string_view::npos) break;
        input.remove_prefix(lf + 1);
    }

    std::vector<std::string> statements;
    std::vector<script::LineSpan> spans;
    bool orphan = false;
    try {
        script::SplitStatements(lines, statements, terminator, &spans);
    } catch (const script::EOrphanCommentEnd&) {
        orphan = true;
    }
    check(spans.size() == statements.size());
    for (const script::LineSpan& span : spans) check(span.first <= span.last && span.last < lines.size());

    // Masking changes bytes into '*' and nothing else: every line keeps its
    // length, and a byte that differs is a '*'.
    const std::vector<std::string> masked =
        orphan ? script::maskAllPasswordValues(lines) : script::maskScriptLines(lines, statements, spans);
    check(masked.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check(masked[i].size() == lines[i].size());
        for (std::size_t k = 0; k < lines[i].size(); ++k) check(masked[i][k] == lines[i][k] || masked[i][k] == '*');
    }
    for (const std::string& statement : statements) {
        const std::string one = script::maskStatement(statement);
        check(one.size() == statement.size());
    }
    for (const std::string& statement : statements) examine(statement);
    // Lines straight from the script reach the parsers too, untrimmed.
    for (const std::string& line : lines) examine(line);
    return 0;
}
