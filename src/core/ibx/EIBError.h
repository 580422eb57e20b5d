#pragma once
// The one error type of the data-access layer.  It keeps what the server
// said: every line of the status vector, the SQLCODE and the first Firebird
// error code.  The layer's own failures use the same type with code 0.

#include <ibase.h>

#include <stdexcept>
#include <string>

namespace ibx {

class EIBError : public std::runtime_error {
public:
    // From a failed call's status vector: all its messages, one per line.
    explicit EIBError(const ISC_STATUS* status);
    // The layer's own error (or one rebuilt from known parts).
    explicit EIBError(const std::string& message, int sqlCode = 0, long iscCode = 0);

    int SQLCode() const noexcept { return sqlCode_; }
    long IBErrorCode() const noexcept { return iscCode_; }

private:
    int sqlCode_;
    long iscCode_;
};

}  // namespace ibx
