/*
 * Allocates the descriptor buffer and replaces it only to grow; a request that already fits leaves
 * the present description in place.
 */
#include "core/ibx/detail/Sqlda.h"

#include <algorithm>

namespace ibx::detail {

void Sqlda::reserve(int capacity) {
    capacity = std::max(capacity, 1);
    if (buffer_ && sqlda()->sqln >= capacity) return;
    const std::size_t bytes = XSQLDA_LENGTH(capacity);
    buffer_ = std::make_unique<char[]>(bytes);  // zeroed
    sqlda()->version = SQLDA_VERSION1;
    sqlda()->sqln = static_cast<ISC_SHORT>(capacity);
}

}  // namespace ibx::detail
