#pragma once
// The client library's object interface, which prepares statements with far
// less work in the engine than the handle calls do.  Attachments and
// transactions are made through it; the handles the other calls need (blobs,
// database information) are taken from them.

#include "core/ibx/EIBError.h"

#include <firebird/Interface.h>

#include <utility>

namespace ibx::detail {

Firebird::IMaster* master();

// A status for calls of the object interface, kept by the object that makes
// them: check() throws what the server reported, as the handle calls do.
class ApiStatus final {
public:
    ApiStatus() : status_(master()->getStatus()), wrapper_(status_) {}
    ~ApiStatus() { status_->dispose(); }
    ApiStatus(const ApiStatus&) = delete;
    ApiStatus& operator=(const ApiStatus&) = delete;

    // Cleared for the next call.
    Firebird::CheckStatusWrapper* operator()() noexcept {
        wrapper_.init();
        return &wrapper_;
    }
    bool failed() const noexcept { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check() const {
        if (failed()) throw EIBError(wrapper_.getErrors());
    }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// One reference to an interface, released when it goes.
template <typename Interface>
class ApiRef final {
public:
    ApiRef() = default;
    explicit ApiRef(Interface* p) noexcept : p_(p) {}
    ~ApiRef() { reset(); }
    ApiRef(ApiRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ApiRef& operator=(ApiRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ApiRef(const ApiRef&) = delete;
    ApiRef& operator=(const ApiRef&) = delete;

    void reset(Interface* p = nullptr) noexcept {
        if (p_) p_->release();
        p_ = p;
    }
    // Forgets the reference without releasing it: the call that ended the
    // object (detach, commit, free, close) released it already.
    void forget() noexcept { p_ = nullptr; }
    Interface* get() const noexcept { return p_; }
    Interface* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    Interface* p_ = nullptr;
};

}  // namespace ibx::detail
