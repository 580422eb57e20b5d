#pragma once
// Letting the windows repaint during long work on the user-interface thread
// (reading a script, running its statements, copying rows): the work calls
// pumpMessages() between lines, statements and rows.  The window layer
// installs the pump; without one it does nothing.

#include <functional>

namespace platform {

void setMessagePump(std::function<void()> pump);
void pumpMessages();

}  // namespace platform
