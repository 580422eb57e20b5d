#pragma once
// A database file held as the database server holds the files it has
// attached: Firebird takes an exclusive flock(2) on the database file for as
// long as any attachment has it open (the server, and a program that opens
// the database embedded).  The same lock, held here, keeps the server from
// attaching the database (its attach fails at once) while the file is
// copied or replaced; a file the server has attached cannot be held.
//
// The lock belongs to one open file, not to the name: a file renamed over a
// held one is not held.  Copies that replace a database file therefore hold
// the old file and the new one (copyFile with CopyOptions::holdFiles).

#include <QString>
#include <cstdint>

namespace platform {

class FileHold {
public:
    enum class Access { Read, ReadWrite };

    FileHold() = default;
    ~FileHold() { release(); }
    FileHold(FileHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Opens the file at `path` and holds it.  While another process holds it,
    // tries again every 100 ms for up to `waitMs` (a server that is stopping
    // needs a moment to close its files).  False with lastError():
    // kErrorFileInUse when it stayed held, otherwise the open's error.
    bool take(const QString& path, std::uint32_t waitMs = 0, Access access = Access::Read);

    // Holds a file this process has just made and has open as `fd` (no other
    // process can hold it yet); the hold keeps a duplicate of `fd`, so `fd`
    // may be closed.  False with lastError().
    bool adopt(int fd);

    bool held() const { return fd_ >= 0; }
    // The held file, open for reading (and writing with Access::ReadWrite).
    int fd() const { return fd_; }
    // Its size in bytes, or -1 with lastError().
    std::int64_t size() const;

    void release();

private:
    int fd_ = -1;
};

}  // namespace platform
