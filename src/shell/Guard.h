#pragma once
// An exception must not pass through Qt's event loop.  Every handler that a
// signal calls runs through guarded(): an exception that leaves it is shown
// in the default handler's box (owned by the active window, the error
// icon) and the program goes on with every window as it was.
// Application::notify stays only as the last guard.

#include "shell/Application.h"

#include <exception>
#include <utility>

namespace shell {

// Shows what `failure` says in the default handler's box.
void ShowFailure(std::exception_ptr failure);

template <typename F>
auto guarded(F handler) {
    return [handler = std::move(handler)]() mutable {
        try {
            handler();
        } catch (...) {
            ShowFailure(std::current_exception());
        }
    };
}

}  // namespace shell
