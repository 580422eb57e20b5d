#include "core/console/scriptrun_text.h"

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>

namespace steps {

QStringList commaText(const QString& record) {
    QStringList fields;
    // A NUL ends the record, as it ends the text the rule was made for; it is
    // neither a blank nor part of a field, and would otherwise stop the walk.
    const qsizetype nul = record.indexOf(QChar(u'\0'));
    const qsizetype n = nul < 0 ? record.size() : nul;
    auto blank = [&](qsizetype i) { return i < n && record[i].unicode() >= 1 && record[i].unicode() <= 32; };
    qsizetype i = 0;
    while (blank(i)) ++i;
    while (i < n) {
        QString field;
        if (record[i] == u'"') {
            ++i;
            while (i < n) {
                if (record[i] == u'"') {
                    if (i + 1 < n && record[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += record[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && record[i].unicode() > 32 && record[i] != u',') ++i;
            field = record.mid(start, i - start);
        }
        fields << field;
        while (blank(i)) ++i;
        if (i < n && record[i] == u',') {
            if (i + 1 == n) fields << QString();
            do {
                ++i;
            } while (blank(i));
        }
    }
    return fields;
}

std::optional<QString> normaliseVersion(const QString& version) {
    // The decimal text after "ML" (blanks around it, a sign, digits with an
    // optional fraction and exponent), rounded half away from zero and
    // written with at least five digits.  The digits are worked on as text:
    // a version has as many digits as it likes, and a floating-point number
    // would lose those past the fifteenth.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?\\s*$"));
    const QRegularExpressionMatch m = number.match(version.mid(2));
    if (!m.hasMatch()) return std::nullopt;
    const QString whole = m.captured(2), fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    bool ok = true;
    const long long exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong(&ok);
    if (!ok || exponent > 10000 || exponent < -10000) return std::nullopt;

    const QString digits = whole + fraction;
    const long long point = static_cast<long long>(whole.size()) + exponent;  // digits before the point
    QString integer;
    bool roundUp = false;
    if (point <= 0) {
        roundUp = point == 0 && !digits.isEmpty() && digits[0] >= u'5';
    } else if (point >= digits.size()) {
        integer = digits + QString(static_cast<qsizetype>(point - digits.size()), u'0');
    } else {
        integer = digits.left(static_cast<qsizetype>(point));
        roundUp = digits[static_cast<qsizetype>(point)] >= u'5';
    }
    if (roundUp) {
        qsizetype i = integer.size() - 1;
        for (; i >= 0 && integer[i] == u'9'; --i) integer[i] = u'0';
        if (i >= 0)
            integer[i] = QChar(integer[i].unicode() + 1);
        else
            integer.prepend(u'1');
    }
    qsizetype lead = 0;
    while (lead < integer.size() && integer[lead] == u'0') ++lead;
    integer = integer.mid(lead);
    const bool negative = m.captured(1) == u"-" && !integer.isEmpty();
    return QStringLiteral("ML") + (negative ? QStringLiteral("-") : QString()) + integer.rightJustified(5, u'0');
}

QString scriptVersion(const QString& entry) { return entry.size() >= 4 ? entry.left(entry.size() - 4) : QString(); }

VersionCheck checkVersion(const QString& product, const QString& value, const QString& baseVersion) {
    if (platform::trimBlanks(value).isEmpty()) return {{}, VersionProblem::NotSet, {}};
    if (value.size() < 5 || !value.startsWith(QStringLiteral("ML"))) return {{}, VersionProblem::Invalid, {}};
    const std::optional<QString> normalised = normaliseVersion(value);
    if (!normalised) return {{}, VersionProblem::NotANumber, {}};
    if (product == QStringLiteral("AlvexOrvane") && versionLess(*normalised, kAlvexOrvaneMinimum))
        return {*normalised, VersionProblem::BelowMinimum, kAlvexOrvaneMinimum};
    if (versionLess(*normalised, baseVersion)) return {*normalised, VersionProblem::BelowBase, baseVersion};
    return {*normalised, VersionProblem::None, {}};
}

}  // namespace steps
