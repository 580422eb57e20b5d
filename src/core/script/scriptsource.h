#pragma once
// A script as the splitters read it: line by line, from the first to the
// last, never back.  The lines are a list (the update run loads scripts as
// lists of lines), a whole file's bytes, or a file's text in blocks, cut into
// lines as they are read, so a long script is held once, as its file, and
// only as long as it is needed.
//
// No Qt in here: the fuzz targets build the splitters with it.

#include "core/platform/lines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script {

struct ScriptLine {
    std::string_view text;  // without its line end
    std::string_view end;   // the line end as written ("\r\n" between the lines of a list), empty after the last
    std::uint32_t number;   // the file's 1-based line
};

// A file's text in blocks of about the same size, each ending at a line end
// (none cuts a line, nor a CR LF), so that a reading can let go of each
// block as it has read it.
//
// The text is either given (append, finish) or read from a file as the
// readings need it (readFrom).  Read from a file, a block let go of is read
// again when a later reading reaches it, and must then hold the bytes it
// held the first time: a script is checked whole before it runs, so a file
// that changes meanwhile stops the reading (std::runtime_error) rather than
// run statements that were never checked.
class ScriptText {
public:
    explicit ScriptText(std::size_t blockSize = std::size_t(1) << 18) : blockSize_(blockSize) {}
    ~ScriptText();
    ScriptText(const ScriptText&) = delete;
    ScriptText& operator=(const ScriptText&) = delete;

    // The file's bytes, in pieces of any size, in order; then finish().
    void append(std::string_view bytes);
    void finish();
    // Reads the text from `fd`, an open regular file, which it closes when
    // it goes; `name` names the file in errors.
    void readFrom(int fd, std::string name);
    // Whether a block let go of can be read again (the text comes from a file).
    bool rereadable() const noexcept { return fd_ >= 0; }
    // Bytes still held.
    std::size_t held() const noexcept;

private:
    friend class ScriptSource;
    // Block `k`, read (again) from the file when needed; nullptr after the last.
    const std::string* block(std::size_t k);
    void readNextBlocks();
    void reread(std::size_t k);

    struct Extent {
        std::uint64_t offset = 0;
        std::size_t size = 0;
        std::uint64_t digest = 0;
    };
    std::vector<std::string> blocks_;
    std::string open_;  // the block being filled
    std::size_t blockSize_;
    std::size_t released_ = 0;  // blocks before it are let go of
    // Read from a file: where each block lies in it and what it held.
    int fd_ = -1;
    std::string name_;
    std::vector<Extent> extents_;
    std::uint64_t readTo_ = 0;  // how far the first reading has come
    bool ended_ = false;        // the first reading reached the end
};

class ScriptSource {
public:
    ScriptSource() = default;
    // The entries of a list, one line each, numbered from 1; the list is not
    // copied and must outlive the source.  Implicit: a list is a script.
    ScriptSource(const std::vector<std::string>* lines) : lines_(lines) {}
    ScriptSource(const std::vector<std::string>& lines) : lines_(&lines) {}
    // A file's bytes, cut by `rule`; not copied.
    static ScriptSource Bytes(std::string_view bytes, platform::LineRule rule = platform::LineRule::AsWritten) {
        ScriptSource s;
        s.bytes_ = bytes;
        s.rule_ = rule;
        return s;
    }
    // A file's text in blocks, cut by `rule`; not copied.
    static ScriptSource Text(ScriptText& text, platform::LineRule rule = platform::LineRule::AsWritten) {
        ScriptSource s;
        s.text_ = &text;
        s.rule_ = rule;
        return s;
    }

    class Cursor {
    public:
        explicit Cursor(const ScriptSource& source) : source_(source) {}
        // The next line; false after the last.
        bool next(ScriptLine& line);
        // Lines read so far (the 0-based entry of the next one).
        std::size_t index() const noexcept { return index_; }

    private:
        friend class ScriptSource;
        const ScriptSource& source_;
        std::size_t index_ = 0;
        std::size_t block_ = 0;
        std::size_t pos_ = 0;
        std::uint32_t number_ = 0;
    };

    // For a text in blocks: lets go of the blocks before the one that holds
    // the cursor's last line, with no line of those blocks still in use.
    // Only for the last reading of the script, or for any reading when the
    // text is rereadable(); other sources keep everything.
    void release(const Cursor& cursor) const;
    // Whether every reading may let go of what it has read (release).
    bool rereadable() const noexcept { return text_ && text_->rereadable(); }

private:
    const std::vector<std::string>* lines_ = nullptr;
    ScriptText* text_ = nullptr;
    std::string_view bytes_;
    platform::LineRule rule_ = platform::LineRule::AsWritten;
};

// One statement as a splitter gives it.  A caller that asks for statement
// after statement with the same object keeps its buffers.
struct ScriptStatement {
    std::string text;       // trimmed, without its terminator
    std::size_t first = 0;  // 0-based entries of the source it came from
    std::size_t last = 0;
    std::uint32_t line = 0;         // the file's line where it begins
    std::uint32_t bodyLine = 0;     // the file's line where it begins after its leading comments
    std::vector<ScriptLine> lines;  // the source lines first..last (when the splitter keeps them)
    bool unterminated = false;      // the script ended before its terminator (interactive SQL's syntax)
};

// The file's line on which the text of `lines` goes on after its leading
// blanks and comments; `from` is where reading begins in the first line.
// The last line's number when there is nothing after the comments.
std::uint32_t BodyLine(const std::vector<ScriptLine>& lines, std::size_t from = 0);

// The two syntaxes a script can be read in: the update run's reader
// (zluSQL_reader, line by line) and interactive SQL's (isqlsplit).
enum class ScriptSyntax { Reader, Isql };

// Splits a script into statements, one at a time.
class StatementSplitter {
public:
    virtual ~StatementSplitter() = default;
    // The next statement into `out`; false at the end of the script.
    virtual bool next(ScriptStatement& out) = 0;
    // Where the reading stands: a splitter made without `keepLines` keeps no
    // line before the cursor's last line once next() has returned.
    virtual const ScriptSource::Cursor& cursor() const noexcept = 0;
    // After the end: the script ended inside a block comment, where this
    // syntax can split no statement (the statements before it came).
    virtual bool unclosedComment() const noexcept = 0;
};

// A splitter of the syntax (the reader's without an earlier statement).
// Without `keepLines`, statements come without their source lines.
std::unique_ptr<StatementSplitter> MakeSplitter(ScriptSyntax syntax, const ScriptSource& source,
                                                const std::string& terminator, bool keepLines = true);

}  // namespace script
