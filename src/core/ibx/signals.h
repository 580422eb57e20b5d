#pragma once
// The client library and the signals SIGINT and SIGTERM.  On its own the
// library catches them and closes every attachment of the process, so a
// program cannot roll back and say what was left undone.  A program that
// handles them itself keeps its attachments and stops the running request.

#include <ibase.h>

namespace ibx {

class TIBDatabase;

// From now on a SIGINT or SIGTERM no longer makes the client library close
// the attachments; the program's own handler decides.  Call it before the
// program installs its handlers.  Throws EIBError when the library refuses.
void KeepAttachmentsOnSignals();

// Asks the server to stop the request now running on the attachment (it
// then fails with "operation was cancelled"; when none runs, the next
// request on it does).  Called from another thread than the one the
// attachment is busy in; throws nothing, and a handle that is gone is no error.
void CancelOperation(isc_db_handle attachment) noexcept;

// The attachment of a connected database, for CancelOperation; throws when
// it is not connected.
isc_db_handle AttachmentOf(TIBDatabase& database);

}  // namespace ibx
