#include "core/script/scriptsource.h"

#include "core/script/zluSQL_reader.h"

#include <malloc.h>

#include <algorithm>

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
    if (source_.text_) {
        const std::vector<std::string>& blocks = source_.text_->blocks_;
        for (;; ++block_, pos_ = 0) {
            if (block_ >= blocks.size()) return false;
            if (platform::nextLine(blocks[block_], pos_, number_, source_.rule_, text)) break;
        }
    } else if (!platform::nextLine(source_.bytes_, pos_, number_, source_.rule_, text)) {
        return false;
    }
    line = {text.text, text.end, text.number};
    ++index_;
    return true;
}

void ScriptSource::release(const Cursor& cursor) const {
    if (!text_) return;
    std::vector<std::string>& blocks = text_->blocks_;
    bool released = false;
    for (std::size_t k = text_->released_; k < cursor.block_ && k < blocks.size(); ++k) {
        std::string().swap(blocks[k]);
        released = true;
    }
    text_->released_ = std::max(text_->released_, cursor.block_);
    // The allocator keeps freed blocks for the process unless told: hand
    // their pages back, so what was read stops counting.
    if (released) ::malloc_trim(0);
}

void ScriptText::append(std::string_view bytes) {
    open_.append(bytes);
    if (open_.size() < blockSize_) return;
    // Cut after the last LF (which ends a CR LF too), or after the last CR
    // that something other than LF follows; a block with neither is one
    // line so far and grows on.
    std::size_t cut = open_.rfind('\n');
    if (cut == std::string::npos) {
        cut = open_.size() >= 2 ? open_.rfind('\r', open_.size() - 2) : std::string::npos;
    }
    if (cut == std::string::npos) return;
    blocks_.emplace_back(open_, 0, cut + 1);
    open_.erase(0, cut + 1);
}

void ScriptText::finish() {
    if (!open_.empty()) blocks_.push_back(std::move(open_));
    open_ = std::string();
}

std::size_t ScriptText::held() const noexcept {
    std::size_t bytes = open_.size();
    for (const std::string& block : blocks_) bytes += block.size();
    return bytes;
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
                } else if (charLength(text, i) == 2) {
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
