#pragma once
// A product installation for update tests, in a temporary folder the
// Firebird server can use:
//   <root>/orvane.gdb                    the database, served by the server
//   <root>/product/BRELLIC/UPDATE/       the program folder (update list, scripts)
//   <root>/product/conf/CONF.xml         the product's configuration
// Text files are written in code page 932.  The program folder is set as
// the program's for the fixture's life.

#include "support/fbtest.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace testsupport {

class DemoInstall {
public:
    DemoInstall();
    ~DemoInstall();

    QString root() const { return root_; }
    QString programFolder() const { return programFolder_; }
    QString database() const { return database_; }
    std::string remote() const { return fbtest::serverName(database_.toStdString()); }

    // A database holding a version table with one version, plus the
    // statements given (each committed).
    void createDatabase(const QString& versionTable, const QString& version, const std::vector<std::string>& more = {});

    // Lines of a text file under the program folder ("\" separators allowed).
    void writeText(const QString& relative, const QStringList& lines);
    // A script under the program folder, its lines in code page 932.
    void writeScript(const QString& relative, const QStringList& lines) { writeText(relative, lines); }
    // The update list beside the program ("差分Orvaneシリーズ.txt").
    void writeUpdateList(const QStringList& records) { writeText(QStringLiteral("差分Orvaneシリーズ.txt"), records); }
    // The product's configuration file naming `dbName`.
    void writeConf(const QString& dbName);

    QByteArray databaseBytes() const;
    // First column of the rows of `sql` through the server, one per line.
    std::vector<std::string> query(const std::string& sql) const;

private:
    fbtest::ServerFolder folder_;
    QString root_, programFolder_, database_;
};

}  // namespace testsupport
