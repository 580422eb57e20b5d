#pragma once
// The last failing platform call's error code, per thread, as the operations
// of this layer leave it.  LastErrorText() gives the system's text for it.

#include <QString>

namespace platform {

// Codes of this layer's own, above the system's error numbers.
// Another process has the database file open: the database server, or a
// program attached to the database (FileHold).
inline constexpr int kErrorFileInUse = 0x10020;
// A copy's content is not the content recorded for its source.
inline constexpr int kErrorContentDiffers = 0x10021;
// A file to be read as text is no regular file (a device such as
// /dev/zero, a pipe, a socket): reading it could block or never end.
inline constexpr int kErrorNotRegularFile = 0x10022;
// A backup to put back is a database file in the server's backup lock: a
// copy that lacks the newest pages, which were in its delta file.
inline constexpr int kErrorBackupLocked = 0x10023;

int lastError();
void setLastError(int code);

// The system's message text for lastError(), ending with a line break.
QString lastErrorText();

// The system's message text for `code`, ending with a line break; for the
// codes above, this layer's own text, which says what to do.
QString errorText(int code);

}  // namespace platform
