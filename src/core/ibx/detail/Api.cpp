/*
 * Fetches the client library's master interface once and keeps the pointer.
 */
#include "core/ibx/detail/Api.h"

namespace ibx::detail {

Firebird::IMaster* master() {
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

}  // namespace ibx::detail
