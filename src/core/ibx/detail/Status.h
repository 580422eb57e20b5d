#pragma once
// A status vector for one client-library call: check() throws what the
// server reported; cleanup paths look at failed() and go on.

#include "core/ibx/EIBError.h"

#include <ibase.h>

namespace ibx::detail {

class Status {
public:
    ISC_STATUS* get() noexcept { return vector_; }
    bool failed() const noexcept { return vector_[0] == isc_arg_gds && vector_[1] != 0; }
    void check() const {
        if (failed()) throw EIBError(vector_);
    }

private:
    ISC_STATUS_ARRAY vector_{};
};

}  // namespace ibx::detail
