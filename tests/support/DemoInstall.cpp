/*
 * Lays out the installation on disk when constructed, but leaves the database to createDatabase,
 * which a test must call before it queries or reads the database file. Paths are derived once from
 * the temporary root and shared by all later calls. SQL goes through the server's name for the
 * file, while databaseBytes reads the file directly.
 */
#include "DemoInstall.h"

#include "testdata.h"

#include "core/config/conffile.h"
#include "core/ibx/ibx.h"
#include "core/platform/cp932.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace testsupport {

DemoInstall::DemoInstall() {
    root_ = QString::fromStdString(folder_.path());
    programFolder_ = root_ + QStringLiteral("/product/BRELLIC/UPDATE");
    database_ = root_ + QStringLiteral("/orvane.gdb");
    QDir().mkpath(programFolder_);
    QDir().mkpath(root_ + QStringLiteral("/product/conf"));
    platform::setProgramFolderForTesting(programFolder_);
    writeConf(database_);
}

// The guard is a local, so it is destroyed before the member folder_, while the folder holding the
// database still exists.
DemoInstall::~DemoInstall() {
    platform::setProgramFolderForTesting({});
    fbtest::DropGuard drop(remote());
}

void DemoInstall::createDatabase(const QString& versionTable, const QString& version,
                                 const std::vector<std::string>& more) {
    fbtest::createDatabaseOnServer(database_.toStdString());
    std::vector<std::string> sql = {
        "CREATE TABLE " + versionTable.toStdString() + " (VERSION VARCHAR(10))",
        "INSERT INTO " + versionTable.toStdString() + " VALUES ('" + platform::toCp932(version) + "')"};
    // Appended after the CREATE and INSERT, so the extra statements can use the version table.
    sql.insert(sql.end(), more.begin(), more.end());
    fbtest::execute(remote(), sql);
}

void DemoInstall::writeText(const QString& relative, const QStringList& lines) {
    const QString path = QString(programFolder_ + u'/' + relative).replace(u'\\', u'/');
    QDir().mkpath(platform::extractFileDir(path));
    QFile f(path);
    // WriteOnly truncates, so writing the same path again replaces the earlier text.
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    for (const QString& line : lines) {
        const std::string bytes = platform::toCp932(line) + "\r\n";
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

void DemoInstall::writeConf(const QString& dbName) {
    const QString file = config::configFilePath(true, programFolder_);
    // Starts from no file, so nothing of an earlier configuration carries over.
    QFile::remove(file);
    config::writeDbName(file, dbName);
}

QByteArray DemoInstall::databaseBytes() const { return readFile(database_); }

std::vector<std::string> DemoInstall::query(const std::string& sql) const { return column(remote(), sql); }

}  // namespace testsupport
