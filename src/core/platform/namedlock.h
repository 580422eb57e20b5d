#pragma once
// An exclusive flock on a lock file, taken only on the file under its name.
// The holder removes the file while it still holds it (release), so a
// waiter that then locks the removed file sees that it is no longer the one
// under the name and tries the one there now: two holders never overlap,
// and no lock file is left behind but by a process that was killed (the
// next one takes that file over).

#include <QByteArray>

#include <utility>

namespace platform {

class NamedLock {
public:
    enum class Try { Held, Busy, Failed };

    NamedLock() = default;
    ~NamedLock() { release(); }
    NamedLock(NamedLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }
    NamedLock& operator=(NamedLock&&) = delete;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // One attempt, without waiting: Held, Busy (another process holds it),
    // or Failed (errno says why).  `writable`: the file is opened for
    // reading and writing (made with mode 0644 when missing); otherwise for
    // reading only, and made only when missing, since another user's file in
    // a sticky folder such as /tmp may refuse O_CREAT (protected_regular).
    Try tryTake(const QByteArray& path, bool writable);

    bool held() const { return fd_ >= 0; }
    // The held file, open.
    int fd() const { return fd_; }

    // Removes the file and lets it go; nothing when nothing is held.
    void release() noexcept;

private:
    QByteArray path_;
    int fd_ = -1;
};

}  // namespace platform
