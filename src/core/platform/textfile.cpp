/*
 * Reads files in blocks and builds the other forms on top of that. loadTextLines() decodes what
 * loadLines() cuts, loadLines() cuts what loadText() collects, and loadText() appends the blocks
 * of readFile(). Lines are cut after the whole file is in memory, so a CR LF that falls across two
 * blocks still counts as one line end.
 */
#include "core/platform/textfile.h"

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace platform {

bool readFile(const QString& path, const std::function<void(std::string_view)>& chunk) {
    const QString native = nativePath(path);
    if (QFileInfo(native).isDir()) {
        setLastError(EISDIR);
        return false;
    }
    QFile file(native);
    // errno is cleared so that a value left by an earlier call is not taken for this failure; if
    // the open sets none, ENOENT stands in.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        setLastError(errno ? errno : ENOENT);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            setLastError(EIO);
            return false;
        }
        if (n == 0) return true;
        // The view points into `buffer`, which the next read overwrites, so the receiver must copy
        // what it wants to keep.
        chunk(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool loadText(const QString& path, std::string& bytes) {
    bytes.clear();
    // One buffer of the file's size: the file is held once, not once more
    // while it is read.
    const qint64 size = QFileInfo(nativePath(path)).size();
    // The size is just a hint for the reservation; the bytes that are read decide the length.
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    return readFile(path, [&](std::string_view chunk) { bytes.append(chunk); });
}

bool loadLines(const QString& path, std::vector<std::string>& lines, LineRule rule,
               std::vector<std::uint32_t>* lineNumbers) {
    std::string data;
    if (!loadText(path, data)) return false;
    // The results are cleared after the load has succeeded, so a file that cannot be read leaves
    // the caller's lists as they were.
    lines.clear();
    if (lineNumbers) lineNumbers->clear();
    std::size_t pos = 0;
    std::uint32_t number = 0;
    TextLine line;
    while (nextLine(data, pos, number, rule, line)) {
        lines.emplace_back(line.text);
        if (lineNumbers) lineNumbers->push_back(line.number);
    }
    return true;
}

bool loadTextLines(const QString& path, QStringList& lines) {
    std::vector<std::string> raw;
    if (!loadLines(path, raw)) return false;
    lines.clear();
    for (const std::string& l : raw) lines << fromCp932(l);
    return true;
}

}  // namespace platform
