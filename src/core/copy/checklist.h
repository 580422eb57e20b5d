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
// line), as bytes.
std::vector<std::string> ReadCheckList(const QString& path);

// Whether `line` names `entry`: the whole text equal, ASCII letters
// compared without case, blanks included.  The second byte of a double-byte
// character is compared as it is (it may lie in the range of ASCII letters).
bool SameEntry(const std::string& entry, const std::string& line);

// For each entry, whether some line names it.
std::vector<bool> TickedEntries(const std::vector<std::string>& entries, const std::vector<std::string>& lines);

}  // namespace copy
