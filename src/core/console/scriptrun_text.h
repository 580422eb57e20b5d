#pragma once
// Text rules of the update-script run: the update list's comma-text
// records, the database version and its check.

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

// The version "AlvexOrvane" needs at the least before its scripts run.
inline const QString kAlvexOrvaneMinimum = QStringLiteral("ML00864");

// Why a product's database version does not let its scripts run.
enum class VersionProblem {
    None,
    NotSet,        // empty or blanks only
    Invalid,       // shorter than five characters, or not starting with "ML"
    NotANumber,    // no number after "ML" (normaliseVersion)
    BelowMinimum,  // "AlvexOrvane" below kAlvexOrvaneMinimum
    BelowBase,     // below the base version
};
struct VersionCheck {
    QString version;  // normalised; empty where it could not be read
    VersionProblem problem = VersionProblem::None;
    QString required;  // the version it falls short of (BelowMinimum, BelowBase)
};

// The version check of one product, on `value` as read from its version
// table.  Blanks alone are NotSet; otherwise the value as it stands must be
// five characters or more, begin with "ML" (a blank before it is Invalid) and
// hold a number after "ML".  The normalised version is then compared as
// text (versionLess): for the product named exactly "AlvexOrvane" with
// kAlvexOrvaneMinimum, then with `baseVersion`, the script list's first line
// as written (an empty one lets every version pass).
VersionCheck checkVersion(const QString& product, const QString& value, const QString& baseVersion);

}  // namespace steps
