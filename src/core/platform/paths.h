#pragma once
// Path rules of the product.  Paths were written for Windows with "\" and ":"
// as delimiters; here "/" is the native separator.  Splitting accepts all
// three; paths that are built are written with "/".

#include <QString>

namespace platform {

inline bool isPathDelimiter(QChar c) { return c == u'\\' || c == u'/' || c == u':'; }

// Position of the last "\", "/" or ":" in `path`, or -1.
qsizetype lastDelimiter(const QString& path);

// The file-name part: everything after the last delimiter.
QString extractFileName(const QString& path);

// The folder part: up to and including the last delimiter (empty when there is none).
QString extractFilePath(const QString& path);

// The folder part without its trailing "\" or "/" (a trailing ":" stays, as in "c:").
QString extractFileDir(const QString& path);

// The separator a path composed from `path` takes, so that the user sees it
// as written: the last "\\" or "/" in it; without either, "\\" after a drive
// ("d:") and the native "/" otherwise.
QChar separatorOf(const QString& path);

// `folder` with a separator at its end (separatorOf(folder); none added to
// an empty text or to a folder that ends with one).
QString includeTrailingSeparator(const QString& folder);

// Joins a folder and a name with the folder's separator.
QString joinPath(const QString& folder, const QString& name);

// The folder of the program file, without a trailing separator.
QString programFolder();

// The path as this system's files are reached: a drive path ("d:\\db\\x.gdb",
// "D:/db/x.gdb") whose drive letter is mapped (setting CORVEL_ANSA_DRIVES,
// "d=/srv/brellic/d;c=/srv/c") is put under the mapped folder, and every "\\"
// becomes "/".  Anything else keeps its text apart from the separators.
QString nativePath(const QString& path);

// The drive letter (lower case) of a drive path ("d:\\db\\x.gdb") whose
// drive no mapping covers, or a null character: such a path reaches no file
// here, and a connection would take the letter for a host.
QChar unmappedDrive(const QString& path);

// What to tell of such a path: that its drive is not mapped and how to map
// it.  Empty for any other path.
QString unmappedDriveText(const QString& path);

// A database connection name taken apart at its host prefix: the host
// ("127.0.0.1", "server"; empty when there is none) and the file's path.  A
// host prefix is a name of two or more characters before the first colon,
// with no "\" or "/" in it; a single letter there is a drive.
struct HostAndFile {
    QString host;
    QString file;
};
HostAndFile splitHostPrefix(const QString& text);

// A database connection name: an optional host prefix ("127.0.0.1:",
// "server:") followed by a path, which goes through nativePath().
QString databasePath(const QString& text);

// Drive mappings in force, letter (lower case) -> folder.  Read from the
// environment on first use; tests may replace them.
void setDriveMappingForTesting(const QString& spec);

// Overrides programFolder() (tests, and the demo installation).  Empty restores it.
void setProgramFolderForTesting(const QString& folder);

}  // namespace platform
