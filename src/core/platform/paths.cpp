#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

namespace {
QString& programFolderOverride() {
    static QString value;
    return value;
}
}  // namespace

qsizetype lastDelimiter(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isPathDelimiter(path[i])) return i;
    return -1;
}

QString extractFileName(const QString& path) { return path.mid(lastDelimiter(path) + 1); }

QString extractFilePath(const QString& path) { return path.left(lastDelimiter(path) + 1); }

QString extractFileDir(const QString& path) {
    qsizetype i = lastDelimiter(path);
    if (i < 0) return {};
    if (path[i] == u':') return path.left(i + 1);
    if (i == 0) return path.left(1);  // the root folder "/"
    return path.left(i);
}

QString includeTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + u'/';
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return includeTrailingSeparator(folder) + name;
}

QString programFolder() {
    if (!programFolderOverride().isEmpty()) return programFolderOverride();
    QString dir = QCoreApplication::applicationDirPath();
    while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
    return dir;
}

void setProgramFolderForTesting(const QString& folder) { programFolderOverride() = folder; }

}  // namespace platform
