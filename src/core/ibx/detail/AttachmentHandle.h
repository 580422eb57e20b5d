#pragma once
// An attachment to one database.  Statement and transaction handles made
// on it must be gone before it detaches; TIBDatabase sees to that.

#include "core/ibx/detail/Api.h"

#include <ibase.h>

#include <string>

namespace ibx::detail {

class AttachmentHandle final {
public:
    AttachmentHandle() = default;
    ~AttachmentHandle();  // detaches; errors are swallowed
    AttachmentHandle(AttachmentHandle&& other) noexcept;
    AttachmentHandle& operator=(AttachmentHandle&& other) noexcept;
    AttachmentHandle(const AttachmentHandle&) = delete;
    AttachmentHandle& operator=(const AttachmentHandle&) = delete;

    // `dpb` is a complete database parameter block (may be empty).
    void attach(const std::string& name, const std::string& dpb);
    // Runs CREATE DATABASE without an attachment and keeps the new one.
    void createByStatement(const std::string& statement, int dialect);
    // Detaches.  When the server refuses, the handle is given up all the
    // same, so the owner is disconnected either way; the error is thrown.
    void detach();
    // Drops the database and ends the attachment.
    void drop();

    // The handle for the calls that take one (blobs, database information).
    isc_db_handle* ptr() noexcept { return &handle_; }
    Firebird::IAttachment* api() const noexcept { return api_.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(api_); }

private:
    // Takes the attachment just made and the handle for it.
    void adopt(Firebird::IAttachment* attachment);
    void reset() noexcept;
    // Detaches (the handle is given up even when the server refuses); the
    // server's answer is left in `status`.
    void end(ApiStatus& status) noexcept;
    ApiRef<Firebird::IAttachment> api_;
    isc_db_handle handle_ = 0;
};

}  // namespace ibx::detail
