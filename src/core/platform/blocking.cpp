/*
 * Passes work to the installed runner, or calls it directly when there is none. g_runner is not
 * owned, so a runner must be replaced or reset to nullptr before it is destroyed.
 */
#include "core/platform/blocking.h"

namespace platform {

namespace {
BlockingRunner* g_runner = nullptr;
}

void setBlockingRunner(BlockingRunner* runner) { g_runner = runner; }
BlockingRunner* blockingRunner() { return g_runner; }

void runBlocking(const std::function<void()>& work) {
    if (g_runner)
        g_runner->run(work);
    else
        work();
}

}  // namespace platform
