#include "core/script/scriptsource.h"

#include "core/script/zluSQL_reader.h"

namespace script {

bool ScriptSource::Cursor::next(ScriptLine& line) {
    if (source_.lines_) {
        const std::vector<std::string>& lines = *source_.lines_;
        if (index_ >= lines.size()) return false;
        line.text = lines[index_];
        line.end = index_ + 1 < lines.size() ? std::string_view("\r\n") : std::string_view();
        line.number = static_cast<std::uint32_t>(index_ + 1);
        ++index_;
        return true;
    }
    platform::TextLine text;
    if (!platform::nextLine(source_.bytes_, pos_, number_, source_.rule_, text)) return false;
    line = {text.text, text.end, text.number};
    ++index_;
    return true;
}

std::uint32_t BodyLine(const std::vector<ScriptLine>& lines, std::size_t from) {
    bool inComment = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view text = lines[k].text;
        for (std::size_t i = k == 0 ? from : 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (inComment) {
                if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                    inComment = false;
                    ++i;
                } else if (isLeadByte(c)) {
                    ++i;
                }
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                inComment = true;
                ++i;
            } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
                break;  // to the end of the line
            } else if (c > 32) {
                return lines[k].number;
            }
        }
    }
    return lines.empty() ? 0 : lines.back().number;
}

}  // namespace script
