// libFuzzer target for interactive SQL's splitter and the check that
// compares it with the script reader: arbitrary bytes as a script file, read
// both ways (and as an INPUT file), every statement's command text and INPUT
// name taken as the engine takes them.
//
// The file is also held in blocks of a size taken from the first byte, and
// read both ways as a run's last reading reads it, letting go of each block
// behind it: the statements must be the same (AddressSanitizer finds a line
// used after its block went).
//
// Input: the first byte's low two bits give the length (0-3) of the initial
// terminator, taken from the bytes after it; the rest is the file.

#include "core/script/isqlsplit.h"
#include "core/script/scriptcheck.h"
#include "core/script/zluSQL_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) return 0;
    const std::size_t blockSize = 1 + (static_cast<unsigned char>(input[0]) >> 2);
    const std::size_t terminatorLength =
        std::min<std::size_t>(static_cast<unsigned char>(input[0]) & 3, input.size() - 1);
    const std::string terminator(input.substr(1, terminatorLength));
    input.remove_prefix(1 + terminatorLength);

    const script::ScriptSource file = script::ScriptSource::Bytes(input);
    const auto splitter = script::MakeIsqlSplitter(file, terminator);
    script::ScriptStatement st;
    std::uint32_t previous = 0;
    bool ended = false;
    while (splitter->next(st)) {
        check(!ended);  // EXIT, QUIT and a statement without terminator come last
        check(st.first <= st.last && !st.lines.empty() && st.lines.size() == st.last - st.first + 1);
        check(st.line >= previous && st.bodyLine >= st.line && st.bodyLine <= st.lines.back().number);
        check(!st.text.empty() && st.text.size() <= input.size());
        previous = st.line;
        const std::string command = script::IsqlCommandText(st.text);
        check(command.size() <= st.text.size());
        script::IsqlInputName(command);
        ended = st.unterminated || script::IsqlEnding(command) != script::IsqlEnd::None;
    }

    for (const script::ScriptSyntax syntax : {script::ScriptSyntax::Reader, script::ScriptSyntax::Isql}) {
        script::ScriptText text(blockSize);
        text.append(input);
        text.finish();
        const script::ScriptSource blocks = script::ScriptSource::Text(text);
        std::vector<std::string> whole, released;
        try {
            const auto a = script::MakeSplitter(syntax, file, terminator, false);
            while (a->next(st)) whole.push_back(st.text);
            const auto b = script::MakeSplitter(syntax, blocks, terminator, false);
            while (b->next(st)) {
                blocks.release(b->cursor());
                released.push_back(st.text);
            }
        } catch (const script::EOrphanCommentEnd&) {
            continue;
        }
        check(whole == released);
    }

    script::InputHooks hooks;
    hooks.resolve = [](const std::string& name, bool) { return name; };
    std::vector<script::CheckFinding> findings;
    script::CompareReadings(file, file, terminator, "f.sql", hooks, findings);
    script::CompareReadings(script::ScriptSource::Bytes(input, platform::LineRule::InputFile), file, terminator,
                            "f.sql", hooks, findings);
    for (const script::CheckFinding& f : findings) check(f.line >= 1 && !f.ours.empty() && !f.isql.empty());
    return 0;
}
