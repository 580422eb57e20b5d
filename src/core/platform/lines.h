#pragma once
// The one rule that cuts text files into lines, for every reader of them:
// a line ends at CR LF, LF or CR; a last line without a line end counts when
// it holds anything.  INPUT files of scripts are read with leading blanks
// and control characters dropped, and blank lines with them.
//
// No Qt in here: the fuzz targets build the script readers with it.

#include "core/platform/cp932bytes.h"

#include <cstdint>
#include <string_view>

namespace platform {

enum class LineRule {
    // Every line as written, without its line end.
    AsWritten,
    // As a script's INPUT file is read: leading bytes 0 to 32 of each line
    // are dropped, and lines left empty with them.
    InputFile,
};

struct TextLine {
    std::string_view text;  // without the line end (and, for InputFile, its leading blanks)
    std::string_view end;   // the line end as written: "\r\n", "\n", "\r", or nothing at the end of the data
    std::uint32_t number;   // 1-based line of the data
};

// The line of `data` that begins at `pos`, or the next one that the rule
// keeps; `pos` and `number` (the lines passed so far) move past it.  False
// at the end of the data.
inline bool nextLine(std::string_view data, std::size_t& pos, std::uint32_t& number, LineRule rule, TextLine& line) {
    while (pos < data.size()) {
        std::size_t end = pos;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
        std::size_t after = end;
        if (after < data.size())
            after += (data[after] == '\r' && after + 1 < data.size() && data[after + 1] == '\n') ? 2 : 1;
        std::string_view text = data.substr(pos, end - pos);
        const std::string_view lineEnd = data.substr(end, after - end);
        pos = after;
        ++number;
        if (rule == LineRule::InputFile) {
            while (!text.empty() && isBlankByte(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
            if (text.empty()) continue;  // blank lines disappear
        }
        line = {text, lineEnd, number};
        return true;
    }
    return false;
}

}  // namespace platform
