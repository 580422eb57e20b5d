#pragma once
// The client library and the signals SIGINT and SIGTERM.  On its own the
// library catches them and closes every attachment of the process, so a
// program cannot roll back and say what was left undone.  A program that
// handles them itself keeps its attachments.

#include <ibase.h>

namespace ibx {

// From now on a SIGINT or SIGTERM no longer makes the client library close
// the attachments; the program's own handler decides.  Call it before the
// program installs its handlers.  Throws EIBError when the library refuses.
void KeepAttachmentsOnSignals();

}  // namespace ibx
