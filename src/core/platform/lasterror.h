#pragma once
// The last failing platform call's error code, per thread, as the operations
// of this layer leave it.  LastErrorText() gives the system's text for it.

#include <QString>

namespace platform {

int lastError();
void setLastError(int code);

// The system's message text for lastError(), ending with a line break.
QString lastErrorText();

// The system's message text for `code`, ending with a line break.
QString errorText(int code);

}  // namespace platform
