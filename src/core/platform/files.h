#pragma once
// File operations with the semantics the maintenance steps rely on.  Each
// returns false on failure and leaves the reason in lastError().

#include "core/platform/digest.h"
#include "core/platform/filehold.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace platform {

struct CopyOptions {
    // The copy takes over the owner, group and permission bits of the file
    // it replaces, or of the source when there is none (a database file put
    // back must stay usable by the server).  Otherwise the copy belongs to
    // the caller and gets the source's permission bits.
    bool keepTargetOwnership = false;
    // Called after each chunk with the bytes copied so far.
    std::function<void(std::uint64_t)> progress;
    // Asked before each chunk; true stops the copy, which then fails with
    // ECANCELED.
    std::function<bool()> cancelled;

    // A copy of a database file (copyFile only): the source is held
    // (FileHold) while it is read, so no server writes it meanwhile; the
    // target it replaces, and then the replacement, are held until the
    // replacement is in place and flushed, so nothing attached keeps writing
    // into a file that is no longer the database.  A file that stays held by
    // another process fails the copy with kErrorFileInUse, before anything
    // is written.
    bool holdFiles = false;
    // How long a held file is waited for (FileHold::take).
    std::uint32_t holdWaitMs = 0;
    // A source the caller holds already (it measured it, and the copy must
    // be of the same state): read through it, from its start.
    const FileHold* heldSource = nullptr;
    // Receives the size and digest of the bytes copied, taken from the new
    // file as the copy goes (read back from the page cache on a second
    // thread, beside the copy and its flush).
    ContentDigest* digest = nullptr;
    // The copy goes in place only when its content has this size and digest;
    // otherwise it is removed and the copy fails with kErrorContentDiffers.
    const ContentDigest* expected = nullptr;
};

// Copies the whole of `source` into the open file `out`, from its current
// offset, in chunks (in-kernel where the file systems allow it), with no
// flush to disk: for copies that are thrown away.  Only `progress` and
// `cancelled` of the options apply.  False with lastError().
bool copyInto(const QString& source, int out, const CopyOptions& options = {});

// Copies `source` over `target`, replacing an existing target.  The data is
// written to a temporary file beside the target, flushed to disk, and only
// then renamed over the target, so a failed copy leaves the old target as it
// was and no partial file under the target's name.  A read-only target is
// refused (EACCES), as a copy over a read-only file would be.
bool copyFile(const QString& source, const QString& target, const CopyOptions& options = {});

// A file written beside its target under a name of its own ("<target>",
// `tag` and six characters) and renamed over the target only once it is
// complete: a failure at any point leaves the target as it was, and a
// target that is a symbolic link is replaced, never written through.  The
// one way this program replaces a file (copies, the update journal, the
// check list, the script echo file).  What is not committed goes with the
// object.  Each operation returns false with lastError() on failure.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the new file with permission bits `mode` (less the umask):
    // 0600 for a file only its owner reads, 0666 for the bits any new file
    // gets.
    bool create(const QString& target, const char* tag, unsigned mode);
    // The new file, open for reading and writing, until commit() or
    // abandon().
    int fd() const noexcept { return fd_; }
    // Writes all of `data` (the write fault of injectWriteFault applies).
    bool write(const char* data, std::size_t size);
    // Flushes the new file to disk; commit() then flushes the folder too,
    // so that after a crash the target is the old file or the new one,
    // whole.
    bool sync();
    // Closes the new file and renames it over the target.
    bool commit();
    // Closes and removes the new file; the target is as it was.
    void abandon() noexcept;

private:
    QByteArray target_;
    QByteArray temp_;
    int fd_ = -1;
    bool synced_ = false;
};

// Writes `data` as the whole file at `path`, replacing an existing file
// (FileReplacement, flushed), so that after a crash the file is either the
// old one or the new one, whole.  The file gets the permission bits a new
// file gets (0666 less the umask).
bool writeFileAtomically(const QString& path, const QByteArray& data);

// Deletes a file and flushes its folder, so that the deletion is on disk
// when this returns.
bool deleteFileDurably(const QString& path);

bool fileExists(const QString& path);        // a file (not a folder)
bool directoryExists(const QString& path);   // a folder
bool forceDirectories(const QString& path);  // creates the folder and its parents
bool deleteFile(const QString& path);

// Makes a file writable again: the counterpart of setting only the archive
// attribute, which clears the read-only attribute.
bool setArchiveOnly(const QString& path);

// Whether the file is read-only (no write bit for its owner).
bool isReadOnly(const QString& path);

// `path` as it resolves on a file system that ignores letter case: each
// component, from the first, is taken as it is when it exists, and
// otherwise as the first entry of its folder (in name order) that matches it
// without regard to case.  Scripts name their files as on the system they
// were written for.  A component that matches nothing ends the search; the
// path is then returned with the components resolved so far.
QString resolvePathIgnoringCase(const QString& path);

// Size of a file in bytes, or -1 (with lastError()) when it cannot be read.
std::int64_t fileSize(const QString& path);

// Size of a file in whole kilobytes (rounded down).  The file is opened for
// reading and writing and held while measured (FileHold), so a read-only
// file, or a database that another process has open, is refused.  Throws
// EInOutError when it cannot be opened or held.
std::int32_t fileSizeKB(const QString& path);

class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// The EInOutError of a file that could not be opened (or held), for `code`.
EInOutError inOutError(const QString& path, int code);

// Test hook: after `bytes` more bytes have been written by copyFile, the next
// write fails with `error`.  A negative count switches the fault off.
void injectWriteFault(std::int64_t bytes, int error);

}  // namespace platform
