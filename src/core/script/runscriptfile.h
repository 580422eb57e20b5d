#pragma once
// A script file run on its own, as the command-line script runner runs it:
// the session set up as the update-script run sets it up (or as
// interactive SQL does), the database opened, the script run, and the
// commit policy: what is still open is committed once the script has run
// to its end, and everything still open is rolled back after a failure.

#include "core/script/scriptsource.h"
#include "core/script/zluSQL.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace script {

struct ScriptFileRun {
    // The database the script runs on (a path, or a host prefix and a
    // path); empty: the one the script connects to or creates itself.
    QString databaseName;
    // With isql's syntax, isql's transactions too: SNAPSHOT and WAIT for
    // data, DDL in a transaction of its own, automatic DDL commits on.
    ScriptSyntax syntax = ScriptSyntax::Reader;
    bool autoDDL = false;
    bool statistics = false;      // the memory, buffer and page figures of each data statement
    bool stayOnDatabase = false;  // a dry run's copy: the script may reach nothing else
    std::string echoFolder = ".";
    std::function<void(const StatementProgress&)> onStatement = {};
};

// What the run says, in the order a terminal shows it.
struct ScriptFileOutcome {
    bool ok = false;  // ran to its end, committed and closed
    // The failure (its summary, then its detail with where it is), or the
    // error that ended the run, and one of the rollback after it.
    QStringList failure;
    std::vector<std::string> statistics;  // the run's ten statistics lines
    QStringList closeFailure;             // an error while closing, after everything else
};

// Runs `text`, read from `scriptPath`, on its own session.
ScriptFileOutcome RunScriptFile(ScriptText& text, const QString& scriptPath, const ScriptFileRun& run);

}  // namespace script
