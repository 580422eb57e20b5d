/*
 * Streams a script file into a ScriptText; finish() runs after a failed read too, so pieces that
 * arrived before the failure stay in the text.
 */
#include "core/script/scriptfile.h"

#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <QFileInfo>

namespace script {

ScriptFileRead ReadScriptFile(const QString& path, ScriptText& text) {
    if (QFileInfo(platform::nativePath(path)).isDir()) return ScriptFileRead::Folder;
    const bool read = platform::readFile(path, [&text](std::string_view bytes) { text.append(bytes); });
    text.finish();
    return read ? ScriptFileRead::Read : ScriptFileRead::Unreadable;
}

}  // namespace script
