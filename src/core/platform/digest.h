#pragma once
// The content of a file as one pass over its bytes saw it: the size and an
// XXH3-128 digest.  The digest tells a changed file from the one recorded (a
// backup altered, cut short or replaced since it was written); it is no
// defence against a deliberate forgery, which a backup folder that only its
// owner can write does not need.  The hex form is the one `xxh128sum` prints,
// so a support engineer can check a file by hand.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct ContentDigest {
    std::int64_t size = 0;  // bytes
    QByteArray hex;         // 32 lower-case hex digits
    bool operator==(const ContentDigest&) const = default;
};

// Feeds bytes in the order of the file, then gives the digest.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void add(const char* data, std::size_t size);
    ContentDigest result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::int64_t size_ = 0;
};

// The digest of a whole file, read in chunks.  Empty (with lastError()) when
// it cannot be read to its end.
std::optional<ContentDigest> digestFile(const QString& path);

// Whether `text` has the form of ContentDigest::hex.
bool isDigestHex(const QString& text);

}  // namespace platform
