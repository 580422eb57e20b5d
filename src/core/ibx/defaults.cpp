/*
 * Fills in a database's connection settings and supplies transaction parameter lists and the
 * catalogue select.
 */
#include "core/ibx/defaults.h"

#include "core/ibx/TIBDatabase.h"
#include "core/ibx/login.h"

namespace ibx {

void useProgramLogin(TIBDatabase& database, int dialect) {
    // Replaces the parameters set before; nothing is merged.
    database.Params() = loginParams();
    database.SetSQLDialect(dialect);
}

std::vector<std::string> readCommittedNoWait() { return {"read_committed", "rec_version", "nowait"}; }

std::vector<std::string> readOnlyReadCommittedNoWait() {
    std::vector<std::string> params = readCommittedNoWait();
    // Gives read, read_committed, rec_version, nowait; the list is this call's own copy.
    params.insert(params.begin(), "read");
    return params;
}

const std::vector<std::string>& userTablesSql() {
    // Built on the first call, then shared by reference.
    static const std::vector<std::string> sql = {
        "select RDB$RELATION_NAME as TABLE_NAME", "  from RDB$RELATIONS", " where RDB$SYSTEM_FLAG=0",
        "   and RDB$RELATION_NAME not in (select distinct RDB$VIEW_NAME from RDB$VIEW_RELATIONS)",
        " order by RDB$RELATION_NAME"};
    return sql;
}

}  // namespace ibx
