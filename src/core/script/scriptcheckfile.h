#pragma once
// The check of a script file (scriptcheck.h) with the INPUT files it
// reaches, as the runner's --check and the update's dry run use it.

#include "core/script/scriptcheck.h"

#include <QString>

#include <string>
#include <vector>

namespace script {

struct CheckResult {
    std::vector<CheckFinding> findings;
    std::vector<QString> unreadable;  // "<file>: <reason>" for each file that could not be read
    // A finding that is not a note.
    bool differs() const;
};

// The finding as one line: "At line N in file F: <ours> (isql: <isql>)",
// with "note: " before <ours> for a note.
QString FindingText(const CheckFinding& finding);

// Checks a script file and the INPUT files it reaches (each once; a name
// that reaches no file is a finding), with `terminator` as the initial
// terminator.  Opens no database.  INPUT names are found as the engine finds
// them: relative to the current folder, without regard to case.
CheckResult CheckScriptFile(const QString& path, const std::string& terminator = ";");

}  // namespace script
