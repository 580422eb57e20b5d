#pragma once
// The bank and branch master transfer that follows the tables of a copy run:
// the rows of bank code '9900' in TBL_GINKO and TBL_SITEN go from the source
// database into the target database.  Each source row replaces the target
// row with the same key; target rows the source lacks and rows of other bank
// codes stay as they are.  The changes run in the target's default
// transaction and are committed retaining every 1001 rows and at the end.

#include "core/copy/copyengine.h"

#include <QString>
#include <functional>

namespace copy {

// Receives the log entry for a source row that the target database refused
// (for instance a value its column does not take).  Such a row leaves the
// target as it was, is not counted as done, and the rows after it are still
// sent.  Empty: the entry goes to host.WriteError (a red log entry).
using RejectedRowReport = std::function<void(const QString& entry)>;

// The bank master (key GINKO_CODE).
void TransferGinko(CopyConnections& connections, CopyHost& host, const RejectedRowReport& reportRejected = {});
// The branch master (key GINKO_CODE;SITEN_CODE).
void TransferSiten(CopyConnections& connections, CopyHost& host, const RejectedRowReport& reportRejected = {});
// Both, bank master first; the second runs even when the first failed.
// A copy run does both itself when its request asks for them (ginkoMove).
void GinkoMove(CopyConnections& connections, CopyHost& host);

}  // namespace copy
