#pragma once
// Text rules of the update-script run: the update list's comma-text
// records and the database version.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace steps {

// Fields of one record: separated by commas; a field may be enclosed in
// double quotes (a doubled quote inside stands for one); outside quotes a
// blank also ends a field; blanks around fields are skipped.
QStringList commaText(const QString& record);

// "ML" followed by the number after "ML" in at least five digits, a
// fraction rounded; nothing when the text after "ML" is no number.  Any
// number of digits is kept exactly.
std::optional<QString> normaliseVersion(const QString& version);

// The version a script brings the database to: its name without the last
// four characters (".sql"); empty for a name shorter than that, which
// therefore never counts as newer than the database.
QString scriptVersion(const QString& entry);

// Plain text order by character code, a proper prefix first.
inline bool versionLess(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; }

}  // namespace steps
