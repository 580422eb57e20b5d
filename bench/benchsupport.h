#pragma once
// What the benchmarks share: peak memory, client-library status checks,
// handing files to the server, and the mixed-type table the copy
// benchmarks fill.

#include "core/ibx/ibx.h"
#include "core/settings/connection.h"

#include <ibase.h>

#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

inline long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline std::string statusText(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* cursor = status;
    char line[512];
    while (fb_interpret(line, sizeof line, &cursor) > 0) text += std::string(text.empty() ? "" : " / ") + line;
    return text;
}

inline void check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0) throw std::runtime_error(statusText(status));
}

// A folder or database the server can open as well.
inline void giveToServer(const std::string& path, mode_t mode) {
    const passwd* user = getpwnam("firebird");
    const group* users = getgrnam("firebird");
    if (!user || !users || chown(path.c_str(), user->pw_uid, users->gr_gid) != 0 || chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give " + path + " to the firebird user");
}

// Runs one statement in a transaction of its own and commits it.
inline void runStatement(ibx::TIBDatabase& db, const std::string& sql) {
    ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    ibx::TIBSQL s;
    s.SetTransaction(&tr);
    s.SetParamCheck(false);
    tr.StartTransaction();
    s.SetSQLText(sql);
    s.ExecQuery();
    tr.Commit();
}

// A new database (embedded) with the table MIX of `rows` rows: INTEGER, two
// VARCHARs, NUMERIC(15,2), DOUBLE PRECISION, DATE, TIMESTAMP, and a text
// BLOB that 90% of the rows fill with a short text.
inline void createMixedDatabase(const std::string& path, long rows) {
    settings::Login login = settings::databaseLogin();
    ibx::TIBDatabase db;
    db.SetDatabaseName(path);
    db.SetParamsText("USER '" + login.user + "' PASSWORD '" + login.password +
                     "' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE");
    db.CreateDatabase();
    runStatement(db,
                 "create table MIX (ID integer not null, CODE varchar(10), NAME varchar(40), AMOUNT numeric(15,2), "
                 "RATE double precision, DT date, TS timestamp, MEMO blob sub_type text)");
    if (rows > 0)
        runStatement(db,
                     "execute block as declare i integer = 1; begin while (i <= " + std::to_string(rows) +
                         ") do begin insert into MIX values (:i, 'C' || mod(:i, 1000), 'customer name number ' || :i, "
                         ":i * 1.25, :i / 7.0, dateadd(mod(:i, 9000) day to date '2000-01-01'), "
                         "dateadd(:i second to timestamp '2020-01-01 00:00:00.1234'), "
                         "iif(mod(:i, 10) = 0, null, 'memo text of row ' || :i || ' with some words')); "
                         "i = i + 1; end end");
    db.Close();
}

}  // namespace bench
