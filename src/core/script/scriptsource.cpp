/*
 * Hands out a script's lines in order from a list, a run of bytes or a text in blocks, holding
 * little of a long file at a time. Cursor::next asks ScriptText for the block it stands in, which
 * is read from the file on first need, and release drops the blocks behind the cursor. A later
 * cursor that reaches a dropped block has it read again from its recorded offset, and the digest
 * must match.
 */
#include "core/script/scriptsource.h"

#include "core/script/zluSQL_reader.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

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
        // block_ moves on only once its block is used up, so after a line it still names the block
        // holding that line, which release relies on. pos_ starts afresh in each block while
        // number_ runs on through the whole text.
        for (;; ++block_, pos_ = 0) {
            const std::string* block = source_.text_->block(block_);
            if (block == nullptr) return false;
            if (platform::nextLine(*block, pos_, number_, source_.rule_, text)) break;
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
        if (blocks[k].capacity() == 0) continue;
        std::string().swap(blocks[k]);
        released = true;
    }
    // A cursor further back must not lower the mark, or later calls would go over blocks already
    // let go of.
    text_->released_ = std::max(text_->released_, cursor.block_);
    // The allocator keeps freed blocks for the process unless told: hand
    // their pages back, so what was read stops counting.
    if (released) ::malloc_trim(0);
}

namespace {

// FNV-1a over a block: tells a block read again from one that changed.
std::uint64_t digestOf(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

ScriptText::~ScriptText() {
    if (fd_ >= 0) ::close(fd_);
}

void ScriptText::readFrom(int fd, std::string name) {
    fd_ = fd;
    name_ = std::move(name);
}

const std::string* ScriptText::block(std::size_t k) {
    if (fd_ < 0) return k < blocks_.size() ? &blocks_[k] : nullptr;
    while (k >= extents_.size() && !ended_) readNextBlocks();
    if (k >= extents_.size()) return nullptr;
    // No block is stored empty, so a size other than the extent's means that release has emptied
    // it.
    if (blocks_[k].size() != extents_[k].size) reread(k);
    return &blocks_[k];
}

void ScriptText::readNextBlocks() {
    // The first reading: the file in pieces, cut into blocks as append cuts them.
    char buffer[65536];
    const std::size_t before = blocks_.size();
    // One read is smaller than a block of the default size, so reading goes on until a block is
    // cut or the file ends. A line longer than a block just takes more rounds.
    while (blocks_.size() == before && !ended_) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(readTo_));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Cannot read file \"" + name_ + "\". " + std::strerror(errno));
        }
        if (n == 0) {
            finish();
            ended_ = true;
        } else {
            readTo_ += static_cast<std::uint64_t>(n);
            append(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
    for (std::size_t k = before; k < blocks_.size(); ++k) {
        Extent extent;
        // Cutting loses no byte, so each block begins where the one before it ends: sizes 100, 80
        // and 50 give offsets 0, 100 and 180.
        extent.offset = k == 0 ? 0 : extents_[k - 1].offset + extents_[k - 1].size;
        extent.size = blocks_[k].size();
        extent.digest = digestOf(blocks_[k]);
        extents_.push_back(extent);
    }
}

void ScriptText::reread(std::size_t k) {
    const Extent& extent = extents_[k];
    std::string bytes(extent.size, '\0');
    std::size_t got = 0;
    // pread may return fewer bytes than asked for. A file that has become shorter gives 0, and the
    // size test below then refuses it.
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(extent.offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Cannot read file \"" + name_ + "\". " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != bytes.size() || digestOf(bytes) != extent.digest)
        throw std::runtime_error("File \"" + name_ + "\" changed while it was read: its statements are not run");
    blocks_[k] = std::move(bytes);
    // Lowers the mark so that the next release covers this block again; otherwise it would stay in
    // memory.
    released_ = std::min(released_, k);
}

void ScriptText::append(std::string_view bytes) {
    open_.append(bytes);
    if (open_.size() < blockSize_) return;
    // Cut after the last LF (which ends a CR LF too), or after the last CR
    // that something other than LF follows; a block with neither is one
    // line so far and grows on.
    std::size_t cut = open_.rfind('\n');
    if (cut == std::string::npos) {
        // A CR in the last place is passed over, since the next piece may begin with its LF. With
        // "ab\rcd\r" the search starts at index 4 and finds the CR at 2: "ab\r" becomes a block
        // and "cd\r" waits.
        cut = open_.size() >= 2 ? open_.rfind('\r', open_.size() - 2) : std::string::npos;
    }
    if (cut == std::string::npos) return;
    blocks_.emplace_back(open_, 0, cut + 1);
    open_.erase(0, cut + 1);
}

void ScriptText::finish() {
    // The last line may have no line end, so what is left becomes a block of its own; an empty
    // text gets none.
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
