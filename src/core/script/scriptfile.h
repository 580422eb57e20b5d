#pragma once
// Reading a script file: the one way the command-line runner and INPUT
// statements (and, in time, the update run) read one.

#include "core/script/scriptsource.h"

#include <QString>

namespace script {

enum class ScriptFileRead { Read, Folder, Unreadable };

// Opens the script file at `path` (a file system path; platform::nativePath
// applies) for `text`, which reads it in blocks as the readings need them.
// A folder is refused before anything is read; a file that cannot be opened,
// or is no regular file, leaves the reason in platform::lastError().
ScriptFileRead ReadScriptFile(const QString& path, ScriptText& text);

}  // namespace script
