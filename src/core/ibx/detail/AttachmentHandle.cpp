/*
 * Keeps an object-interface attachment and the older-style handle for it as a pair. Attaching and
 * creating both give up the old attachment, make a new one and pass it to adopt, which derives the
 * handle. Detaching, resetting and destruction share end and differ in whether the server's error
 * is thrown or dropped; drop ends the attachment by a call of its own.
 */
#include "core/ibx/detail/AttachmentHandle.h"

#include "core/ibx/detail/Status.h"
#include "core/ibx/detail/nulbyte.h"

#include <utility>

namespace ibx::detail {

namespace {

// Texts longer than the 16-bit length field are passed NUL-terminated.
unsigned short textLength(const std::string& text) {
    // A text of 65,535 bytes goes with its length; from 65,536 on the length is 0 and the library
    // reads up to the NUL, so the caller refuses embedded NUL bytes first.
    return text.size() < 65536 ? static_cast<unsigned short>(text.size()) : 0;
}

Firebird::IProvider* dispatcher() {
    static Firebird::IProvider* const instance = master()->getDispatcher();
    return instance;
}

}  // namespace

AttachmentHandle::~AttachmentHandle() { reset(); }

AttachmentHandle::AttachmentHandle(AttachmentHandle&& other) noexcept
    : api_(std::move(other.api_)), handle_(std::exchange(other.handle_, 0)) {}

AttachmentHandle& AttachmentHandle::operator=(AttachmentHandle&& other) noexcept {
    if (this != &other) {
        reset();
        api_ = std::move(other.api_);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void AttachmentHandle::reset() noexcept {
    ApiStatus status;
    end(status);
}

void AttachmentHandle::end(ApiStatus& status) noexcept {
    handle_ = 0;
    if (!api_) return;
    api_->detach(status());
    // A refused detach gives the attachment up all the same.
    if (status.failed())
        api_.reset();
    else
        api_.forget();
}

void AttachmentHandle::adopt(Firebird::IAttachment* attachment) {
    api_.reset(attachment);
    Status status;
    fb_get_database_handle(status.get(), &handle_, attachment);
    if (status.failed()) {
        // Detaches through a status of its own, so the error in `status` is still there to throw.
        reset();
        status.check();
    }
}

void AttachmentHandle::attach(const std::string& name, const std::string& dpb) {
    refuseNulByte(name, "The database name");
    // From here the old attachment is gone, even when the new one fails.
    reset();
    ApiStatus status;
    Firebird::IAttachment* attachment = dispatcher()->attachDatabase(
        status(), name.c_str(), static_cast<unsigned>(dpb.size()), reinterpret_cast<const unsigned char*>(dpb.data()));
    status.check();
    adopt(attachment);
}

void AttachmentHandle::createByStatement(const std::string& statement, int dialect) {
    refuseNulByte(statement, "The CREATE DATABASE statement");
    reset();
    ApiStatus status;
    FB_BOOLEAN isCreate = false;
    Firebird::IAttachment* attachment = master()->getUtilInterface()->executeCreateDatabase(
        status(), textLength(statement), statement.c_str(), static_cast<unsigned>(dialect), &isCreate);
    status.check();
    if (attachment == nullptr) throw EIBError("The statement is no CREATE DATABASE statement");
    adopt(attachment);
}

void AttachmentHandle::detach() {
    ApiStatus status;
    end(status);
    status.check();
}

void AttachmentHandle::drop() {
    if (!api_) {
        // The library's own error for a missing attachment.
        Status none;
        isc_db_handle nothing = 0;
        isc_drop_database(none.get(), &nothing);
        none.check();
        return;
    }
    ApiStatus status;
    api_->dropDatabase(status());
    // Throws before the members change: after a refused drop the attachment and its handle are
    // still held.
    status.check();
    api_.forget();
    handle_ = 0;
}

}  // namespace ibx::detail
