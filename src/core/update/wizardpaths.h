#pragma once
// The update wizard's paths: what it shows when it opens (read from the
// configuration file), its own rules for a folder part and a host prefix,
// and the checks of "更新開始" before the update starts.  The headless
// update applies the same rules.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace steps {

// What the update wizard shows when it opens, from the configuration file.
struct WizardPaths {
    QString configFile;                     // the configuration file of the layout
    QString databasePath;                   // the database file ("/" + name when no folder could be had)
    QString scriptConnection;               // as the scripts reach it: a server name found in DBNAME, else "127.0.0.1:"
    QString updateList;                     // beside the program
    QStringList messages;                   // error boxes to show, in order
    std::optional<QStringList> screenText;  // "画面表示内容.txt" beside the program, when it can be read
};

// The notice the wizard shows when it opens, and its text where the screen
// text "画面表示内容.txt" cannot be shown.
extern const QString kStartupNotice;
extern const QString kNoScreenText;

// Why the update cannot start without its configuration file: the
// product is not installed (product-folder layout), or the differential
// update was not unpacked (path-file layout).
QString MissingConfigMessage(bool productFolderLayout);

// The folder part by the wizard's rule: up to and including the last "\",
// "/" or ":", without a final separator unless that separator is the first
// character or follows another separator or a ":".
QString WizardFolderPart(const QString& path);

// The wizard's own reading of a host prefix, unlike platform::splitHostPrefix:
// the configured name's folder is taken as it stands when it exists on this
// machine; only when it does not is everything up to the first colon (a
// drive letter too) the host prefix, colon included, and the folder is read
// from the rest.  Returns the prefix (empty when none was taken) and the
// folder.
std::pair<QString, QString> HostPrefixWhenNoSuchFolder(const QString& dbName);

// Reads DBNAME and derives the paths.  Where DBNAME's folder does not exist
// as written, the text up to its first ":" is taken as a server name.  A
// missing configuration file leaves the values empty (the wizard ends the
// program for it); an unreadable one is said in a message.
WizardPaths ReadWizardPaths(bool productFolderLayout, const QString& programFolder);

// A database file the user picked instead: the scripts reach it through
// the local server, whatever server the configuration file named.
QString PickedScriptConnection(const QString& file);

// The checks before an update: in the path-file layout the path is first
// kept in the configuration file; then CheckUpdatePath.  The message to
// show, or empty when the update may start.
QString PrepareAutoUpdate(bool productFolderLayout, const QString& configFile, const QString& path);

// The database's folder and file must exist.  The message to show, or
// empty.
QString CheckUpdatePath(const QString& path);

}  // namespace steps
