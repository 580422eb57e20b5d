#include "core/ibx/dbheader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace ibx {

namespace {

// Offsets in the header page of on-disk structure 12 (little-endian).
constexpr std::size_t kPageType = 0;
constexpr std::size_t kPageSize = 16;
constexpr std::size_t kOdsVersion = 18;
constexpr std::size_t kOldestTransaction = 28;
constexpr std::size_t kOldestActive = 32;
constexpr std::size_t kNextTransaction = 36;
constexpr std::size_t kFlags = 42;
constexpr std::size_t kCreationDate = 44;
constexpr std::size_t kAttachmentId = 52;
constexpr std::size_t kOdsMinor = 64;
constexpr std::size_t kHeaderEnd = 66;  // where the variable part's end mark is
constexpr std::size_t kOldestSnapshot = 72;
constexpr std::size_t kAttachmentHigh = 116;
// Four 16-bit words at 120, 122, 124 and 126, the upper parts of the 32-bit counters above.
constexpr std::size_t kTransactionHigh = 120;  // next, oldest interesting, oldest active, oldest snapshot

constexpr std::size_t kVariablePart = kDatabaseHeaderBytes;

// The backup lock's two bits in the flags (as fbstat -h shows them:
// "backup lock", "backup merge").
constexpr std::uint16_t kBackupMask = 0x0C00;
constexpr std::uint16_t kBackupStalled = 0x0400;
constexpr std::uint16_t kBackupMerge = 0x0800;

// Entries of the variable part: a type byte, a length byte and the data,
// up to the end mark.
constexpr unsigned char kEntryEnd = 0;
constexpr unsigned char kEntryDifferenceFile = 6;

constexpr unsigned char kHeaderPage = 1;
constexpr std::uint16_t kOwnOds = 0x8000;  // Firebird's mark on its own structures
constexpr std::uint16_t kOds12 = 12;

// Builds the value from its highest byte down, so host byte order and alignment do not matter:
// bytes 34 12 (hex) give 0x12, then 0x1234.
std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

BackupState backupStateOf(std::uint16_t flags) {
    switch (flags & kBackupMask) {
    case 0:
        return BackupState::Normal;
    case kBackupStalled:
        return BackupState::Stalled;
    case kBackupMerge:
        return BackupState::Merge;
    default:
        return BackupState::Invalid;
    }
}

// The difference file's name from the variable part, as far as `size`
// reaches; empty when none is named there.
std::string differenceFileOf(const unsigned char* bytes, std::size_t size, std::size_t pageSize) {
    const std::size_t end = std::min({static_cast<std::size_t>(little(bytes + kHeaderEnd, 2)), size, pageSize});
    for (std::size_t at = kVariablePart; at + 2 <= end && bytes[at] != kEntryEnd;) {
        const std::size_t length = bytes[at + 1];
        if (at + 2 + length > end) break;
        if (bytes[at] == kEntryDifferenceFile)
            return std::string(reinterpret_cast<const char*>(bytes + at + 2), length);
        at += 2 + length;
    }
    return {};
}

}  // namespace

std::optional<DatabaseHeader> parseDatabaseHeader(const unsigned char* bytes, std::size_t size) {
    if (size < static_cast<std::size_t>(kDatabaseHeaderBytes) || bytes[kPageType] != kHeaderPage) return std::nullopt;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(little(bytes + at, 2)); };
    const auto u32 = [&](std::size_t at) { return little(bytes + at, 4); };
    const std::uint16_t ods = u16(kOdsVersion);
    if (ods != (kOwnOds | kOds12)) return std::nullopt;
    DatabaseHeader h;
    h.pageSize = u16(kPageSize);
    // Firebird 3 opens pages of 4 to 32 KB; anything else is no header of its.
    if (h.pageSize < 4096 || h.pageSize > 32768 || (h.pageSize & (h.pageSize - 1)) != 0) return std::nullopt;
    h.odsMajor = kOds12;
    h.odsMinor = u16(kOdsMinor);
    h.flags = u16(kFlags);
    h.created = static_cast<std::int64_t>(little(bytes + kCreationDate, 8));
    const auto transaction = [&](std::size_t low, int index) {
        return u16(kTransactionHigh + 2 * index) * (std::uint64_t{1} << 32) | u32(low);
    };
    h.nextTransaction = transaction(kNextTransaction, 0);
    h.oldestTransaction = transaction(kOldestTransaction, 1);
    h.oldestActive = transaction(kOldestActive, 2);
    h.oldestSnapshot = transaction(kOldestSnapshot, 3);
    h.attachmentId = u32(kAttachmentHigh) << 32 | u32(kAttachmentId);
    h.backupState = backupStateOf(h.flags);
    h.differenceFile = differenceFileOf(bytes, size, h.pageSize);
    return h;
}

std::optional<DatabaseHeader> readDatabaseHeader(int fd) {
    // The first 4 KB: the smallest page, with room for the variable part's
    // few entries.
    unsigned char page[4096];
    std::size_t got = 0;
    while (got < sizeof page) {
        const ssize_t n = ::pread(fd, page + got, sizeof page - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::optional<DatabaseHeader> header = parseDatabaseHeader(page, got);
    if (!header) errno = EINVAL;
    return header;
}

std::string deltaFileOf(const std::string& databaseFile, const DatabaseHeader& header) {
    return header.differenceFile.empty() ? databaseFile + ".delta" : header.differenceFile;
}

}  // namespace ibx
