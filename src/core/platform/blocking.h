#pragma once
// Blocking work of a step (file copies, service waits, fixed waits) goes
// through runBlocking(), so that the window layer can keep painting while the
// work runs and hold user input back until it is done.  Without an installed
// runner the work runs inline.

#include <functional>
#include <type_traits>
#include <utility>

namespace platform {

class BlockingRunner {
public:
    virtual ~BlockingRunner() = default;
    // Runs `work` to its end and only then returns; an exception of `work`
    // comes out of run(), and so does the work's lastError().
    virtual void run(const std::function<void()>& work) = 0;
};

// The runner in use; nullptr means inline.  The caller keeps ownership.
void setBlockingRunner(BlockingRunner* runner);
BlockingRunner* blockingRunner();

void runBlocking(const std::function<void()>& work);

// Convenience for work that returns a value.
template <typename F>
auto runBlockingResult(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        runBlocking(std::forward<F>(f));
    } else {
        R result{};
        runBlocking([&] { result = f(); });
        return result;
    }
}

}  // namespace platform
