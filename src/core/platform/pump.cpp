/*
 * Holds one process-wide callback, which pumpMessages() runs on the calling thread when one is
 * set.
 */
#include "core/platform/pump.h"

namespace platform {

namespace {
std::function<void()>& pumpFunction() {
    static std::function<void()> pump;
    return pump;
}
}  // namespace

void setMessagePump(std::function<void()> pump) { pumpFunction() = std::move(pump); }

void pumpMessages() {
    if (const auto& pump = pumpFunction()) pump();
}

}  // namespace platform
