#pragma once
// Where the update run's reader and interactive SQL (isql) read a script
// differently.  Vendor scripts are written and tested with isql; the
// reader follows its own line rules, so a script can run differently here
// without any error.  The check reads the script both ways, without any
// database, and compares what the server would receive and which client
// commands would run, statement by statement.
//
// A difference is reported where it begins, in the runner's position form:
//   At line N in file F: <what this program does> (isql: <what isql does>)
// A difference that changes only the stored text of a procedure, trigger or
// view (its blank lines, its line ends) is a note:
//   At line N in file F: note: <...> (isql: <...>)
//
// CompareReadings is the core and holds no Qt (the fuzz target builds it);
// CheckScriptFile (scriptcheckfile.h) reads the files and follows their
// INPUT files.

#include "core/script/scriptsource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace script {

struct CheckFinding {
    bool note = false;
    std::string file;  // as bytes (a file system path, as given)
    std::uint32_t line = 0;
    std::string ours;  // what this program does
    std::string isql;  // what interactive SQL does
};

// INPUT files: `resolve` gets a name as the reader gives it (upper-cased)
// or as isql reads it, and returns the file it reaches (a path that
// identifies it) or empty when there is none.  `included` is called with
// the file that isql's reading reaches, when there is one, to check it too;
// it returns true when isql's reading of that file ends the script (an EXIT
// or QUIT in it, or in a file it runs).
struct InputHooks {
    std::function<std::string(const std::string& name, bool isqlName)> resolve;
    std::function<bool(const std::string& file)> included;
};

// Compares the two readings of one script: `readerSource` as the update
// run's reader takes it, `isqlSource` as isql does (the same text; an INPUT
// file's lines are read differently by the two).  Findings go to `out`.
// A lone "*/" line before any statement is reported as a finding.  Returns
// true when isql's reading ends the script in it (EXIT, QUIT), where the
// reader goes on after the file.
bool CompareReadings(const ScriptSource& readerSource, const ScriptSource& isqlSource, const std::string& terminator,
                     const std::string& file, const InputHooks& hooks, std::vector<CheckFinding>& out);

}  // namespace script
