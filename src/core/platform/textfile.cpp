#include "core/platform/textfile.h"

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const QString& path) {
    // Opened without waiting, so that a pipe with no writer does not block
    // the open; then only a regular file is read (a device such as /dev/zero
    // would never end, a pipe could block forever).
    const int fd = ::open(QFile::encodeName(nativePath(path)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setLastError(errno);
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = kErrorNotRegularFile;
    if (error == 0) return fd;
    ::close(fd);
    setLastError(error);
    return -1;
}

bool readFile(const QString& path, const std::function<void(std::string_view)>& chunk) {
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastError(errno);
            return false;
        }
        if (n == 0) return true;
        chunk(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(nativePath(path)).constData(), &st) == 0 && S_ISREG(st.st_mode);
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
