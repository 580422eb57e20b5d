#pragma once
// The script settings table: named values that the script run reads.

#include <QMap>
#include <QString>
#include <QVariant>

namespace script {

using ScriptSettings = QMap<QString, QVariant>;

// The values the maintenance window starts with: "ClearInput" true,
// "CharacterSet" "None", "ISQLTerminator" ";", "DefaultDialect" 3.
ScriptSettings defaultScriptSettings();

}  // namespace script
