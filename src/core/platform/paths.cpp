/*
 * Splits and joins paths that may use either slash or a drive colon, and turns drive paths into
 * paths on this system through a table of 26 folders. The table is filled from the environment by
 * the first nativePath() or unmappedDrive() call, unless a test has set it before; an empty entry
 * means that the drive is not mapped. Connection names are split from their host prefix first, so
 * that only the file part is translated.
 */
#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

namespace {
struct DriveMap {
    bool loaded = false;
    QString folders[26];
};

DriveMap& driveMap() {
    static DriveMap map;
    return map;
}

void loadDriveMap(const QString& spec) {
    DriveMap& map = driveMap();
    for (QString& f : map.folders) f.clear();
    for (const QString& item : spec.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        // The letter must be the one character before the first "=": "dd=/x" and " d=/x" are
        // skipped.
        if (eq != 1) continue;
        const QChar letter = item[0].toLower();
        if (letter < u'a' || letter > u'z') continue;
        QString folder = item.mid(2).trimmed();
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        // "D=/srv/x/" sets entry 3 to "/srv/x"; a lone "/" is kept. When a letter comes twice, the
        // later item wins.
        map.folders[letter.unicode() - u'a'] = folder;
    }
    map.loaded = true;
}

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
    // "c:x.gdb" gives "c:", since "c" alone would no longer name a drive.
    if (path[i] == u':') return path.left(i + 1);
    if (i == 0) return path.left(1);  // the root folder "/"
    return path.left(i);
}

QChar separatorOf(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == u'\\' || path[i] == u'/') return path[i];
    const bool drive = path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
    return drive ? u'\\' : u'/';
}

QString includeTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + separatorOf(folder);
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

QString nativePath(const QString& path) {
    DriveMap& map = driveMap();
    if (!map.loaded) loadDriveMap(qEnvironmentVariable("CORVEL_ANSA_DRIVES"));
    QString result = path;
    result.replace(u'\\', u'/');
    // isLetter() also accepts letters outside ASCII; the limit of 128 keeps the index below within
    // 0 to 25.
    if (result.size() >= 2 && result[1] == u':' && result[0].isLetter() && result[0].unicode() < 128) {
        const QString& folder = map.folders[result[0].toLower().unicode() - u'a'];
        if (!folder.isEmpty()) {
            QString rest = result.mid(2);
            if (!rest.startsWith(u'/')) rest.prepend(u'/');
            // With d on "/srv/d", both "D:\db\x" and "d:db\x" give "/srv/d/db/x". A drive mapped
            // to "/" adds nothing, which avoids a leading "//".
            return folder == u"/" ? rest : folder + rest;
        }
    }
    return result;
}

QChar unmappedDrive(const QString& path) {
    DriveMap& map = driveMap();
    if (!map.loaded) loadDriveMap(qEnvironmentVariable("CORVEL_ANSA_DRIVES"));
    const QString text = path.trimmed();
    if (text.size() < 2 || text[1] != u':' || !text[0].isLetter() || text[0].unicode() >= 128) return {};
    const QChar letter = text[0].toLower();
    return map.folders[letter.unicode() - u'a'].isEmpty() ? letter : QChar();
}

QString unmappedDriveText(const QString& path) {
    const QChar drive = unmappedDrive(path);
    if (drive.isNull()) return {};
    // The path is joined on outside arg(), so a "%1" in it stays plain text.
    return QStringLiteral("[ ") + path +
           QStringLiteral(
               " ]のドライブ %1: は、このコンピュータのフォルダに割り当てられていません。"
               "設定 CORVEL_ANSA_DRIVES で割り当ててください（例: CORVEL_ANSA_DRIVES=%1=/srv/brellic/%1）。")
               .arg(drive);
}

HostAndFile splitHostPrefix(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    // "server:d:\x.gdb" has its first colon at 6 and splits into "server" and "d:\x.gdb";
    // "d:\x.gdb" has it at 1 and stays whole.
    if (colon >= 2) {
        const QString host = text.left(colon);
        if (!host.contains(u'/') && !host.contains(u'\\')) return {host, text.mid(colon + 1)};
    }
    return {QString(), text};
}

QString databasePath(const QString& text) {
    const HostAndFile name = splitHostPrefix(text);
    return name.host.isEmpty() ? nativePath(text) : name.host + u':' + nativePath(name.file);
}

void setDriveMappingForTesting(const QString& spec) { loadDriveMap(spec); }

void setProgramFolderForTesting(const QString& folder) { programFolderOverride() = folder; }

}  // namespace platform
