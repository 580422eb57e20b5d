/*
 * Owns a single database attachment, with handle_ equal to 0 meaning none. Attaching or creating
 * first releases an attachment already held, and moving leaves the source at 0, so one object at a
 * time is responsible for detaching.
 */
#include "core/ibx/detail/AttachmentHandle.h"

#include "core/ibx/detail/Status.h"
#include "core/ibx/detail/nulbyte.h"

#include <utility>

namespace ibx::detail {

namespace {

// Texts longer than the 16-bit length field are passed NUL-terminated.
unsigned short textLength(const std::string& text) {
    // A length of 65535 is passed as it is; from 65536 on the result is 0, which tells the API to
    // read up to the NUL.
    return text.size() < 65536 ? static_cast<unsigned short>(text.size()) : 0;
}

}  // namespace

AttachmentHandle::~AttachmentHandle() { reset(); }

AttachmentHandle::AttachmentHandle(AttachmentHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

AttachmentHandle& AttachmentHandle::operator=(AttachmentHandle&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void AttachmentHandle::reset() noexcept {
    if (handle_ == 0) return;
    // The status is filled but not checked, which is how errors are swallowed on this path.
    Status status;
    isc_detach_database(status.get(), &handle_);
    handle_ = 0;
}

void AttachmentHandle::attach(const std::string& name, const std::string& dpb) {
    refuseNulByte(name, "The database name");
    reset();
    Status status;
    isc_attach_database(status.get(), static_cast<short>(name.size()), name.c_str(), &handle_,
                        static_cast<short>(dpb.size()), dpb.empty() ? nullptr : dpb.data());
    if (status.failed()) {
        // Cleared before check throws, so the destructor does not try to detach a failed
        // attachment.
        handle_ = 0;
        status.check();
    }
}

void AttachmentHandle::createByStatement(const std::string& statement, int dialect) {
    // An embedded NUL would cut short a statement that is passed by its terminator.
    refuseNulByte(statement, "The CREATE DATABASE statement");
    reset();
    Status status;
    isc_tr_handle transaction = 0;
    isc_dsql_execute_immediate(status.get(), &handle_, &transaction, textLength(statement), statement.c_str(),
                               static_cast<unsigned short>(dialect), nullptr);
    if (status.failed()) {
        handle_ = 0;
        status.check();
    }
}

void AttachmentHandle::detach() {
    if (handle_ == 0) return;
    Status status;
    isc_detach_database(status.get(), &handle_);
    handle_ = 0;
    status.check();
}

void AttachmentHandle::drop() {
    Status status;
    isc_drop_database(status.get(), &handle_);
    // Unlike detach, this checks before clearing the handle: when the drop fails the attachment is
    // kept and the owner stays connected.
    status.check();
    handle_ = 0;
}

}  // namespace ibx::detail
