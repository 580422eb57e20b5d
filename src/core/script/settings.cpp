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

std::vector<std::string> scriptTransactionParams() {
    return {"read_committed", "rec_version", "wait", "lock_timeout=10"};
}

}  // namespace script
