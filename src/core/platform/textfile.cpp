#include "core/platform/textfile.h"

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace platform {

bool loadLines(const QString& path, std::vector<std::string>& lines, LineRule rule,
               std::vector<std::uint32_t>* lineNumbers) {
    const QString native = nativePath(path);
    if (QFileInfo(native).isDir()) {
        setLastError(EISDIR);
        return false;
    }
    QFile file(native);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        setLastError(errno ? errno : ENOENT);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setLastError(EIO);
        return false;
    }
    lines.clear();
    if (lineNumbers) lineNumbers->clear();
    std::uint32_t number = 0;
    auto add = [&](std::string&& line) {
        ++number;
        if (rule == LineRule::InputFile) {
            std::size_t begin = 0;
            while (begin < line.size() && static_cast<unsigned char>(line[begin]) <= 32) ++begin;
            if (begin == line.size()) return;  // blank lines disappear
            line.erase(0, begin);
        }
        lines.push_back(std::move(line));
        if (lineNumbers) lineNumbers->push_back(number);
    };
    std::string line;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            add(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) add(std::move(line));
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
