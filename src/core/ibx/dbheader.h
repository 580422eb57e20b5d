#pragma once
// The header page of a Firebird 3 database file (on-disk structure 12), read
// from the file itself: the counters the server keeps there, for telling
// whether anything has attached to a database since a moment the caller
// knows.  What the server changes there, as measured on Firebird 3.0:
// - every attachment (a program's, a service tool's such as gfix or a
//   sweep, and the server's own cache writer and garbage collector when it
//   opens the file) takes the next attachment ID and writes it at once;
// - a transaction start raises the next transaction; a sweep raises the
//   oldest interesting transaction;
// - starting the server, ending a killed client's attachment and closing
//   the file change none of them (they may still write pages, so the
//   file's modification time moves);
// - the flags change only on an administrator's request (forced writes,
//   shutdown, read-only), which attaches, and on a backup lock's begin
//   and end (ALTER DATABASE BEGIN/END BACKUP, nbackup -L/-N), which the
//   server writes into the main file at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ibx {

// The server's backup lock (nbackup) as the header's flags record it.
// While it is not Normal the newest pages are in the difference file (the
// "delta"), not in the main file: a copy of the main file alone lacks them.
enum class BackupState {
    Normal,   // no backup lock
    Stalled,  // in the lock: changes go to the delta (BEGIN BACKUP, nbackup -L)
    Merge,    // the lock's end has begun and not finished: the delta is being merged back
    Invalid,  // both bits, which the server never writes
};

struct DatabaseHeader {
    std::uint16_t pageSize = 0;
    std::uint16_t odsMajor = 0;  // without the 0x8000 mark of Firebird's own structures
    std::uint16_t odsMinor = 0;
    std::uint16_t flags = 0;
    // The creation time stamp as isc_info_creation_date gives it: the ISC
    // date in the low 32 bits, the time of day in the high ones.
    std::int64_t created = 0;
    std::uint64_t nextTransaction = 0;
    std::uint64_t oldestTransaction = 0;  // oldest interesting
    std::uint64_t oldestActive = 0;
    std::uint64_t oldestSnapshot = 0;
    std::uint64_t attachmentId = 0;  // the last attachment ID given out
    BackupState backupState = BackupState::Normal;
    // The difference file an administrator named (ALTER DATABASE ADD
    // DIFFERENCE FILE), as the header holds it; empty for the server's
    // default, the database file's path and ".delta".
    std::string differenceFile;
};

// The bytes a header needs at the start of the file: its fixed part.  The
// variable part (the difference file's name) follows up to the page's end.
inline constexpr int kDatabaseHeaderBytes = 132;

// Decodes the start of a database file; empty when the bytes are no header
// page of on-disk structure 12 (another file, another Firebird version, or
// too short).  The difference file is read only as far as `size` reaches.
std::optional<DatabaseHeader> parseDatabaseHeader(const unsigned char* bytes, std::size_t size);

// Reads and decodes the header page from an open file.  Empty with errno
// set: the read's error, or EINVAL for a file that holds no such header.
std::optional<DatabaseHeader> readDatabaseHeader(int fd);

// The delta of the database file at `databaseFile` (its path as the server
// opens it): the difference file the header names, else the path and
// ".delta".  A relative name is returned as it stands: the server takes it
// in its own working folder, which a reader of the file cannot know.
std::string deltaFileOf(const std::string& databaseFile, const DatabaseHeader& header);

}  // namespace ibx
