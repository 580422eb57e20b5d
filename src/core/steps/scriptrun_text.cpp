#include "core/steps/scriptrun_text.h"

#include "core/platform/cp932.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>

namespace steps {

QStringList commaText(const QString& record) {
    QStringList fields;
    const qsizetype n = record.size();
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

bool loadLines(const QString& path, std::vector<std::string>& lines) {
    QFile file(platform::nativePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setLastError(errno ? errno : ENOENT);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        platform::setLastError(EIO);
        return false;
    }
    lines.clear();
    std::string line;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return true;
}

bool loadTextLines(const QString& path, QStringList& lines) {
    std::vector<std::string> raw;
    if (!loadLines(path, raw)) return false;
    lines.clear();
    for (const std::string& l : raw) lines << platform::fromCp932(l);
    return true;
}

std::optional<QString> normaliseVersion(const QString& version) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    const QString rest = version.mid(2);
    if (!number.match(rest).hasMatch()) return std::nullopt;
    const double value = std::round(rest.trimmed().toDouble());
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return std::nullopt;
    const long long whole = static_cast<long long>(value);
    QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(5, u'0');
    return QStringLiteral("ML") + (whole < 0 ? QStringLiteral("-") : QString()) + digits;
}

}  // namespace steps
