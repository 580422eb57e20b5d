/*
 * Computes the size and XXH3-128 digest of bytes fed piece by piece or read from a file in 1 MiB
 * chunks. Both routes feed one streaming state, so the result depends on the bytes and their
 * order, not on how they were split. Taking the result leaves that state unchanged, so more bytes
 * may follow.
 */
#include "core/platform/digest.h"

#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>
#include <xxhash.h>
#if defined(__x86_64__)
// The library's run-time choice of the CPU's widest vector unit (AVX2,
// AVX-512): nearly twice as fast as its default build here.
#include <xxh_x86dispatch.h>
#define CORVEL_XXH3_UPDATE XXH3_128bits_update_dispatch
#else
#define CORVEL_XXH3_UPDATE XXH3_128bits_update
#endif

namespace platform {

struct ContentHasher::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
    if (!state_->xxh) throw std::bad_alloc();
    XXH3_128bits_reset(state_->xxh);
}

// Defaulted here because unique_ptr needs the complete State to delete it.
ContentHasher::~ContentHasher() = default;

void ContentHasher::add(const char* data, std::size_t size) {
    CORVEL_XXH3_UPDATE(state_->xxh, data, size);
    size_ += static_cast<std::int64_t>(size);
}

ContentDigest ContentHasher::result() const {
    XXH128_canonical_t canonical;
    // The canonical form is big-endian, so the hex is the same on every CPU; its 16 bytes give 32
    // digits.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    return {size_, QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest).toHex()};
}

std::optional<ContentDigest> digestFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(nativePath(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setLastError(errno);
        return std::nullopt;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentHasher hasher;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close(), which may overwrite errno.
            setLastError(errno);  // also EISDIR for a folder
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        hasher.add(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return hasher.result();
}

bool isDigestHex(const QString& text) {
    if (text.size() != 32) return false;
    // Upper case is refused: toHex() writes lower case, and digests compare byte by byte.
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

}  // namespace platform
