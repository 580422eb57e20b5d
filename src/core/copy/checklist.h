#pragma once
// The check-list file of the copy tool, which is also the table list of the
// data migration: one table name per line, each exactly as the source table
// list holds it (blank-padded catalogue bytes, code page 932), lines ended
// by CR LF, nothing else in the file.

#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace copy {

// A check-list file that cannot be read or written; the message names the
// file and the system's reason.
class ECheckList : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `entries` as the whole file, each followed by CR LF.  The file is
// replaced only once it has been written completely.  With no entry the
// file is not touched and false is returned; true when it was written.
bool WriteCheckList(const QString& path, const std::vector<std::string>& entries);

// The lines of a check-list file (a CR LF, a lone LF or a lone CR ends a
// line), as bytes.  A UTF-8 byte-order mark at the start is no part of them.
std::vector<std::string> ReadCheckList(const QString& path);

// The list entry that a check-list line names, the one rule of the copy
// tool's window and the command-line copy.  Trailing blanks do not count
// on either side.  A line names the entry that it spells exactly; failing
// that, the entry whose text it spells (the line in code page 932, the
// catalogue's names in UTF-8: 給与 either way); failing that, the one
// entry it spells without regard to ASCII case (a list written by hand).  When several entries differ from it only in case
// (ABC and "abc"), it names none of them: it is ambiguous.
struct NamedEntry {
    enum class Kind { None, One, Ambiguous };
    Kind kind = Kind::None;
    std::size_t index = 0;  // the entry, for One
};
NamedEntry EntryNamedBy(const std::vector<std::string>& entries, const std::string& line);

// For each entry, whether some line names it.
std::vector<bool> TickedEntries(const std::vector<std::string>& entries, const std::vector<std::string>& lines);

}  // namespace copy
