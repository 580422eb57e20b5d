#pragma once
// A run that was asked to stop (a signal, the program's stop flag) and
// stopped where it could stop without leaving anything half done: the one
// interrupt of every operation (the update run, the copy engine, the dry
// run's copy).  The catcher says what was left as it was.

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

class EInterrupted : public std::runtime_error {
public:
    // `where`: the place the run stopped at, as the thrower names it (a
    // statement's file and line, a table's name); empty when it stopped
    // between two pieces of work.
    explicit EInterrupted(std::string where = {}) : std::runtime_error("interrupted"), where_(std::move(where)) {}
    const std::string& where() const noexcept { return where_; }

private:
    std::string where_;
};

}  // namespace platform
