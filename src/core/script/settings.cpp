/*
 * Builds the default settings table and the fixed transaction parameter lists, a fresh copy per
 * call.
 */
#include "core/script/settings.h"

namespace script {

ScriptSettings defaultScriptSettings() {
    ScriptSettings s;
    s.insert(keys::ClearInput, true);
    s.insert(keys::CharacterSet, QStringLiteral("None"));
    s.insert(keys::ISQLTerminator, QStringLiteral(";"));
    // The engine also falls back to 3 when this key is missing.
    s.insert(keys::DefaultDialect, 3);
    return s;
}

std::vector<std::string> scriptTransactionParams() {
    return {"read_committed", "rec_version", "wait", "lock_timeout=10"};
}

// With no lock_timeout here, the wait has no time limit.
std::vector<std::string> isqlTransactionParams() { return {"concurrency", "wait"}; }

}  // namespace script
