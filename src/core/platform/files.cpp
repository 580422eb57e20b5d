#include "core/platform/files.h"

#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Chunks of an in-kernel copy, of one that is digested on the way (read
// back one chunk at a time) or shows its progress (a chunk's end is when
// progress is told: 8 MB still come twice a second from a disk that
// writes 16 MB a second, where 64 MB would leave the status line standing
// for seconds), and of a copy through this process.
constexpr std::size_t kKernelChunk = 64u << 20;
constexpr std::size_t kDigestChunk = 8u << 20;
constexpr std::size_t kThroughChunk = 1u << 20;

std::atomic<std::int64_t> g_faultAfter{-1};
std::atomic<int> g_faultError{EIO};

QByteArray native(const QString& path) { return QFile::encodeName(nativePath(path)); }

// Owns a file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports the close's own error (data may be lost there).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool fail(int code) {
    setLastError(code);
    return false;
}

// Writes the whole buffer, honouring the test fault.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = size;
        std::int64_t left = g_faultAfter.load();
        if (left >= 0) {
            if (left == 0) {
                g_faultAfter = -1;
                errno = g_faultError.load();
                return false;
            }
            if (static_cast<std::int64_t>(chunk) > left) chunk = static_cast<std::size_t>(left);
        }
        ssize_t n = ::write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // nothing written and no error: the disk is full
            errno = ENOSPC;
            return false;
        }
        if (left >= 0) g_faultAfter = left - n;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The digest of a copy, taken on the way from the copy itself.  Bytes that
// pass through this process are digested as they pass.  Bytes that the
// kernel copies are read back from the new file, on a thread of its own,
// while they are still in the page cache from their copy (mapped, not
// copied again): no second read of the disk, and the digest runs beside the
// copy and the flush that follows it instead of after them.
class CopyDigest {
public:
    // `out` is the new file, at the offset the copy starts writing at; only
    // this process has it (a file shortened under a mapping would fault).
    explicit CopyDigest(int out) : out_(out), start_(::lseek(out, 0, SEEK_CUR)) {}
    ~CopyDigest() { stop(); }
    CopyDigest(const CopyDigest&) = delete;
    CopyDigest& operator=(const CopyDigest&) = delete;

    void through(const char* data, std::size_t size) { hasher_.add(data, size); }

    // The kernel has copied the first `total` bytes.
    void inKernel(std::uint64_t total) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            copied_ = total;
        }
        if (!reader_.joinable()) reader_ = std::thread([this] { readBack(); });
        wake_.notify_one();
    }

    // Once the copy is complete: the digest, or empty with errno when the
    // copy could not be read back.
    std::optional<ContentDigest> result() {
        stop();
        if (start_ < 0 || error_ != 0) {
            errno = start_ < 0 ? EINVAL : error_;
            return std::nullopt;
        }
        return hasher_.result();
    }

private:
    void readBack() {
        const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        std::uint64_t done = 0;
        for (;;) {
            std::uint64_t copied;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return copied_ > done || ended_; });
                if (copied_ == done) return;  // ended, all digested
                copied = copied_;
            }
            const std::uint64_t at = static_cast<std::uint64_t>(start_) + done;
            const std::uint64_t mapAt = at - at % page;
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(copied - done, kDigestChunk));
            const std::size_t mapSize = size + static_cast<std::size_t>(at - mapAt);
            void* map = ::mmap(nullptr, mapSize, PROT_READ, MAP_SHARED | MAP_POPULATE, out_, off_t(mapAt));
            if (map == MAP_FAILED) {
                error_ = errno;
                return;
            }
            hasher_.add(static_cast<const char*>(map) + (at - mapAt), size);
            ::munmap(map, mapSize);
            done += size;
        }
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        wake_.notify_one();
        if (reader_.joinable()) reader_.join();
    }

    const int out_;
    const off_t start_;
    ContentHasher hasher_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t copied_ = 0;
    bool ended_ = false;
    int error_ = 0;
    std::thread reader_;
};

// In-kernel copy; false with errno ENOSYS/EXDEV/EINVAL/EOPNOTSUPP when the
// file systems do not support it and nothing was copied yet.
bool copyInKernel(int in, int out, const CopyOptions& options, CopyDigest* digest, std::uint64_t& total) {
    const std::size_t chunk = digest || options.progress ? kDigestChunk : kKernelChunk;
    for (;;) {
        if (options.cancelled && options.cancelled()) {
            errno = ECANCELED;
            return false;
        }
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        total += static_cast<std::uint64_t>(n);
        if (digest) digest->inKernel(total);
        if (options.progress) options.progress(total);
    }
}

// The copy through this process: read, digested (when asked), written.
bool copyThrough(int in, int out, const CopyOptions& options, CopyDigest* digest, std::uint64_t& total) {
    std::vector<char> buffer(kThroughChunk);
    for (;;) {
        if (options.cancelled && options.cancelled()) {
            errno = ECANCELED;
            return false;
        }
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (digest) digest->through(buffer.data(), static_cast<std::size_t>(n));
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
        total += static_cast<std::uint64_t>(n);
        if (options.progress) options.progress(total);
    }
}

bool copyData(int in, int out, const CopyOptions& options, CopyDigest* digest = nullptr) {
    std::uint64_t total = 0;
    if (g_faultAfter.load() < 0) {
        if (copyInKernel(in, out, options, digest, total)) return true;
        const int e = errno;
        if (total != 0 || (e != ENOSYS && e != EXDEV && e != EINVAL && e != EOPNOTSUPP)) return false;
    }
    return copyThrough(in, out, options, digest, total);
}

bool syncFolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    Fd fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    return ::fsync(fd.get()) == 0 || errno == EINVAL;
}

}  // namespace

// A copy or write killed part-way leaves its temporary file behind
// ("<target>.copy-" or "<target>.write-" and six characters): it never
// passes for the target, but it holds as much disk as the target.  The next
// copy or write to the same target removes it.
static void removeInterruptedCopies(const QByteArray& target, const char* tag = ".copy-") {
    const QFileInfo info(QFile::decodeName(target));
    const QString prefix = info.fileName() + QLatin1String(tag);
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden))
        ::unlink(QFile::encodeName(folder.filePath(name)).constData());
}

bool copyInto(const QString& source, int out, const CopyOptions& options) {
    Fd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return fail(errno);
    return copyData(in.get(), out, options) || fail(errno);
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::create(const QString& target, const char* tag, unsigned mode) {
    abandon();
    target_ = native(target);
    synced_ = false;
    // A name of its own beside the target, made with the caller's mode (the
    // umask applies as to any new file).
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_ + tag;
        for (int i = 0; i < 6; ++i) temp_ += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        fd_ = ::open(temp_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
            temp_.clear();
            return fail(errno);
        }
    }
    return true;
}

bool FileReplacement::write(const char* data, std::size_t size) { return writeAll(fd_, data, size) || fail(errno); }

bool FileReplacement::sync() {
    if (::fsync(fd_) != 0) return fail(errno);
    synced_ = true;
    return true;
}

bool FileReplacement::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.constData(), target_.constData()) != 0) {
        const int code = errno;
        ::unlink(temp_.constData());
        temp_.clear();
        return fail(code);
    }
    temp_.clear();
    if (synced_ && !syncFolderOf(target_)) return fail(errno);
    return true;
}

void FileReplacement::abandon() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
}

// The source of a copy: held by the caller, held here (within `waitMs`), or
// simply open.  `in` is its descriptor.
static bool openCopySource(const QString& source, const CopyOptions& options, std::uint32_t waitMs, FileHold& hold,
                           Fd& plain, int& in) {
    if (options.heldSource) {
        in = options.heldSource->fd();
        if (::lseek(in, 0, SEEK_SET) < 0) return fail(errno);
    } else if (options.holdFiles) {
        if (!hold.take(source, waitMs)) return false;
        in = hold.fd();
    } else {
        plain.reset(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
        if (plain.get() < 0) return fail(errno);
        in = plain.get();
    }
    return true;
}

// Whether the existing file `target` may be replaced by a copy of `source`.
static bool replaceable(const struct stat& target, const struct stat& source) {
    if (S_ISDIR(target.st_mode)) return fail(EISDIR);
    if ((target.st_mode & S_IWUSR) == 0) return fail(EACCES);
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return fail(EINVAL);
    return true;
}

// The copied data's mode and owner, its flush and its digest, before the
// rename: false with the error in `code`.  `replaced`: the file that the
// copy replaces, if any.
static bool settleCopy(FileReplacement& out, std::optional<CopyDigest>& digest, const struct stat& source,
                       const struct stat* replaced, const CopyOptions& options, int& code) {
    auto stop = [&code](int error) {
        code = error;
        return false;
    };
    mode_t mode = source.st_mode & 07777;
    if (options.keepTargetOwnership) {
        // The replaced file's owner and mode; without one, the source's.
        const struct stat& owner = replaced ? *replaced : source;
        mode = owner.st_mode & 07777;
        if ((owner.st_uid != ::geteuid() || owner.st_gid != ::getegid()) &&
            ::fchown(out.fd(), owner.st_uid, owner.st_gid) != 0)
            return stop(errno);
    }
    if (::fchmod(out.fd(), mode) != 0) return stop(errno);
    if (!out.sync()) return stop(lastError());
    if (digest) {
        // Taken beside the copy and the flush; checked before the rename.
        const std::optional<ContentDigest> copied = digest->result();
        if (!copied) return stop(errno);
        if (options.digest) *options.digest = *copied;
        if (options.expected && !(*copied == *options.expected)) return stop(kErrorContentDiffers);
    }
    return true;
}

bool copyFile(const QString& source, const QString& target, const CopyOptions& options) {
    const QByteArray dst = native(target);
    const std::uint32_t started = tickCount();
    auto waitLeft = [&]() -> std::uint32_t {
        const std::uint32_t elapsed = tickCount() - started;
        return elapsed >= options.holdWaitMs ? 0 : options.holdWaitMs - elapsed;
    };

    FileHold sourceHold;
    Fd plainIn;
    int in = -1;
    if (!openCopySource(source, options, waitLeft(), sourceHold, plainIn, in)) return false;
    struct stat srcStat {};
    if (::fstat(in, &srcStat) != 0) return fail(errno);
    if (S_ISDIR(srcStat.st_mode)) return fail(EISDIR);

    struct stat dstStat {};
    const bool targetExists = ::stat(dst.constData(), &dstStat) == 0;
    if (targetExists && !replaceable(dstStat, srcStat)) return false;
    // The file that is replaced: nothing may have it attached, and nothing
    // may attach it until the replacement has its name.
    FileHold targetHold;
    if (targetExists && options.holdFiles && !targetHold.take(target, waitLeft())) return false;

    removeInterruptedCopies(dst);
    FileReplacement out;
    if (!out.create(target, ".copy-", 0600)) return false;

    std::optional<CopyDigest> digest;  // reads the new file: ends before it is closed
    auto abandon = [&](int code) {
        digest.reset();
        out.abandon();
        return fail(code);
    };

    // The replacement is held from the start: once renamed it is the
    // database, and it stays held until it is on disk under its name.
    FileHold replacementHold;
    if (options.holdFiles && !replacementHold.adopt(out.fd())) return abandon(lastError());

    if (options.digest || options.expected) digest.emplace(out.fd());
    if (!copyData(in, out.fd(), options, digest ? &*digest : nullptr)) return abandon(errno);
    int code = 0;
    if (!settleCopy(out, digest, srcStat, targetExists ? &dstStat : nullptr, options, code)) return abandon(code);
    return out.commit();  // the holds end here, the replacement's last
}

bool writeFileAtomically(const QString& path, const QByteArray& data) {
    const QByteArray dst = native(path);
    struct stat dstStat {};
    if (::stat(dst.constData(), &dstStat) == 0 && S_ISDIR(dstStat.st_mode)) return fail(EISDIR);

    removeInterruptedCopies(dst, ".write-");
    FileReplacement out;
    return out.create(path, ".write-", 0666) && out.write(data.constData(), static_cast<std::size_t>(data.size())) &&
           out.sync() && out.commit();
}

bool deleteFileDurably(const QString& path) {
    if (!deleteFile(path)) return false;
    if (!syncFolderOf(native(path))) return fail(errno);
    return true;
}

bool fileExists(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    return true;
}

bool directoryExists(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return fail(errno);
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    return true;
}

bool forceDirectories(const QString& path) {
    QString p = path;
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\'))) p.chop(1);
    if (p.isEmpty()) return fail(ENOENT);
    if (directoryExists(p)) return true;
    const QString parent = extractFileDir(p);
    if (!parent.isEmpty() && parent != p && !directoryExists(parent) && !forceDirectories(parent)) return false;
    if (::mkdir(native(p).constData(), 0777) != 0 && errno != EEXIST) return fail(errno);
    return directoryExists(p);
}

bool deleteFile(const QString& path) {
    if (directoryExists(path)) return fail(EISDIR);
    if (::unlink(native(path).constData()) != 0) return fail(errno);
    return true;
}

bool setArchiveOnly(const QString& path) {
    struct stat st {};
    const QByteArray p = native(path);
    if (::stat(p.constData(), &st) != 0) return fail(errno);
    if (::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR) != 0) return fail(errno);
    return true;
}

bool isReadOnly(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

std::int64_t fileSize(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        setLastError(errno);
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

EInOutError inOutError(const QString& path, int code) {
    setLastError(code);
    return EInOutError(("I/O error: " + errorText(code).trimmed() + " [" + path + "]").toStdString(), code);
}

std::int32_t fileSizeKB(const QString& path) {
    FileHold hold;
    if (!hold.take(path, 0, FileHold::Access::ReadWrite)) throw inOutError(path, lastError());
    const std::int64_t size = hold.size();
    if (size < 0) throw inOutError(path, lastError());
    return static_cast<std::int32_t>(size / 1024);
}

void injectWriteFault(std::int64_t bytes, int error) {
    g_faultError = error;
    g_faultAfter = bytes;
}

QString resolvePathIgnoringCase(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const QString folder = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QString chosen = part;
        if (part != u'.' && part != QStringLiteral("..") && !QFileInfo::exists(QDir(folder).filePath(part))) {
            QStringList entries = QDir(folder).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString& entry) {
                return entry.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match == entries.cend()) {
                // Nothing further resolves; the rest stays as written.
                QStringList rest = parts.mid(i);
                return (resolved.isEmpty() || resolved.endsWith(u'/') ? resolved : resolved + u'/') + rest.join(u'/');
            }
            chosen = *match;
        }
        if (!resolved.isEmpty() && !resolved.endsWith(u'/')) resolved += u'/';
        resolved += chosen;
    }
    return resolved;
}

}  // namespace platform
