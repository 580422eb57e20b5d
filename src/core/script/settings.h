#pragma once
// The script settings table: named values that the script run reads.

#include <QMap>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace script {

using ScriptSettings = QMap<QString, QVariant>;

// The keys of the table.
namespace keys {
inline constexpr char ClearInput[] = "ClearInput";          // the typed script goes once it has run
inline constexpr char CharacterSet[] = "CharacterSet";      // of the connections CONNECT makes
inline constexpr char ISQLTerminator[] = "ISQLTerminator";  // the terminator a script begins with
inline constexpr char DefaultDialect[] = "DefaultDialect";  // the client SQL dialect
}  // namespace keys

// The values the maintenance window starts with: ClearInput true,
// CharacterSet "None", ISQLTerminator ";", DefaultDialect 3.
ScriptSettings defaultScriptSettings();

// Parameters of the transaction that update scripts run in: read committed
// with record versions, as every transaction of the program, but one that
// waits on a lock conflict for up to 10 seconds instead of failing at once.
// Committing a DROP or RECREATE of a table must wait for another attachment
// to let go of it (the server's garbage collector holds a table whose rows
// were deleted until it is asked); a no-wait commit never asks and fails.
std::vector<std::string> scriptTransactionParams();

// Interactive SQL's default transaction, which scripts read with its syntax
// run in: SNAPSHOT, waiting on a lock conflict.
std::vector<std::string> isqlTransactionParams();

}  // namespace script
