#include "core/ibx/signals.h"

#include "core/ibx/detail/Status.h"

namespace ibx {

namespace {

// Refuses the shutdown that the library starts for a signal; every other
// reason (the program ends, the library is unloaded) goes ahead.
int refuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

void KeepAttachmentsOnSignals() {
    detail::Status status;
    fb_shutdown_callback(status.get(), refuseSignalShutdown, fb_shut_confirmation, nullptr);
    status.check();
}

}  // namespace ibx
