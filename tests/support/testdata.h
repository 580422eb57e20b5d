#pragma once
// Small helpers the tests share: whole files as bytes, and the first column
// of a query on a database of its own connection.

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace testsupport {

// Writes `data` as the whole file (folders made as needed); false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// The whole file, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);

// First column of every row of `sql`, as text, read on a connection of its
// own (login from the settings) in a transaction that is committed.
std::vector<std::string> column(const std::string& database, const std::string& sql);

// Every row of `sql`, its columns in the exact forms the copy engine reads
// back (copy::exactValue: decimals exact, doubles that round-trip, ISO
// dates, bytes as they are; "NULL" for a null) joined by "|".
std::vector<std::string> exactRows(const std::string& database, const std::string& sql);

}  // namespace testsupport
