/*
 * Two helpers move whole files and two turn query results into strings that tests can compare.
 * Each query helper opens a connection of its own through the ibx layer, so it sees only what
 * others have committed, and it ends its transaction before returning.
 */
#include "testdata.h"

#include "core/copy/valueforms.h"
#include "core/ibx/ibx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // The marker keeps an unreadable file apart from an empty one, which gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::vector<std::string> column(const std::string& database, const std::string& sql) {
    ibx::TIBDatabase db;
    db.SetDatabaseName(database);
    db.Params() = ibx::loginParams();
    db.Open();
    ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    ibx::TIBQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SQL() = {sql};
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString());
    q.Close();
    tr.Commit();
    return rows;
}

std::vector<std::string> exactRows(const std::string& database, const std::string& sql) {
    ibx::TIBDatabase db;
    ibx::TIBTransaction tr;
    ibx::TIBQuery q;
    db.SetDatabaseName(database);
    db.Params() = ibx::loginParams();
    tr.SetDefaultDatabase(&db);
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    db.Open();
    q.SQL() = {sql};
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            // No value means SQL NULL. A row of 1, NULL and 'a' becomes "1|NULL|a"; a text column
            // holding the word NULL would look the same.
            const std::optional<std::string> v = copy::exactValue(q.Fields(i));
            row += (i ? "|" : "") + (v ? *v : std::string("NULL"));
        }
        rows.push_back(row);
    }
    q.Close();
    tr.Commit();
    db.Close();
    return rows;
}

}  // namespace testsupport
