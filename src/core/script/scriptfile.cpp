#include "core/script/scriptfile.h"

#include "core/platform/cp932.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <QFileInfo>

namespace script {

ScriptFileRead ReadScriptFile(const QString& path, ScriptText& text) {
    if (QFileInfo(platform::nativePath(path)).isDir()) return ScriptFileRead::Folder;
    // Read as the run reads it, a block at a time: a long script is never
    // held whole.
    const int fd = platform::openRegularFile(path);
    if (fd < 0) return ScriptFileRead::Unreadable;
    text.readFrom(fd, platform::toCp932Lossy(path));
    return ScriptFileRead::Read;
}

}  // namespace script
