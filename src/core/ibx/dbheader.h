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
//   shutdown, read-only), which attaches.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ibx {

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
};

// The bytes a header needs at the start of the file.
inline constexpr int kDatabaseHeaderBytes = 132;

// Decodes the start of a database file; empty when the bytes are no header
// page of on-disk structure 12 (another file, another Firebird version, or
// too short).
std::optional<DatabaseHeader> parseDatabaseHeader(const unsigned char* bytes, std::size_t size);

// Reads and decodes the header page from an open file.  Empty with errno
// set: the read's error, or EINVAL for a file that holds no such header.
std::optional<DatabaseHeader> readDatabaseHeader(int fd);

}  // namespace ibx
