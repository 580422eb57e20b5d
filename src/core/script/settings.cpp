#include "core/script/settings.h"

namespace script {

ScriptSettings defaultScriptSettings() {
    ScriptSettings s;
    s.insert(QStringLiteral("ClearInput"), true);
    s.insert(QStringLiteral("CharacterSet"), QStringLiteral("None"));
    s.insert(QStringLiteral("ISQLTerminator"), QStringLiteral(";"));
    s.insert(QStringLiteral("DefaultDialect"), 3);
    return s;
}

}  // namespace script
