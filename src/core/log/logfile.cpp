#include "core/log/logfile.h"

#include "core/log/timestamp.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace corelog {

QString entryLine(EntryKind kind, const QString& text, const QDateTime& at) {
    // The regional settings are read at each write, as the user may change
    // them while the program runs.
    if (kind == EntryKind::Error) return errorTimeStamp(at) + text;
    return regionalTimeStamp(at, separatorsOf(QLocale())) + text;
}

std::string logFileBytes(const QString& text) {
    QString lines = text;
    // CR LF is reduced to LF first; otherwise the next step would turn its CR into a second line
    // break. With a single form left, "a\r\nb\rc" ends as three CR LF lines.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines.replace(u'\n', QStringLiteral("\r\n"));
    lines += QStringLiteral("\r\n");
    return platform::toCp932Lossy(lines);
}

QString logFilePath() { return QDir::current().absoluteFilePath(QString::fromLatin1(kLogFileName)); }

namespace {

// keepLogFile for the file's bytes, made once for both files.
QString keepLogBytes(const std::string& bytes, const QString& folder, const QDateTime& at);

}  // namespace

QString saveLogFile(const QString& text) {
    const std::string bytes = logFileBytes(text);
    QString reasons;
    if (!platform::writeFileAtomically(logFilePath(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        reasons = platform::lastErrorText().trimmed();
    const QString kept = keepLogBytes(bytes, keptLogFolder(), QDateTime::currentDateTime());
    if (!kept.isEmpty()) reasons += (reasons.isEmpty() ? QString() : QStringLiteral("; ")) + kept;
    return reasons;
}

QString keptLogFolder() { return QDir(platform::programFolder()).absoluteFilePath(QStringLiteral("logs")); }

QString keepLogFile(const QString& text, const QString& folder, const QDateTime& at) {
    return keepLogBytes(logFileBytes(text), folder, at);
}

namespace {

QString keepLogBytes(const std::string& bytes, const QString& folder, const QDateTime& at) {
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder ") + folder;
    const QString stem = QStringLiteral("corvel_ansa-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path;
    // Never over an earlier one: two logs closed within a second get a
    // number each.
    for (int n = 1;; ++n) {
        path = QDir(folder).absoluteFilePath(stem + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) +
                                             QStringLiteral(".Log"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const bool written =
                file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                file.flush();
            file.close();
            if (!written) return QStringLiteral("cannot write ") + path;
            break;
        }
        if (!file.exists() || n > 1000)
            return QStringLiteral("cannot create ") + path + QStringLiteral(": ") + file.errorString();
    }
    // The oldest go once there are more than kKeptLogs; the names sort by
    // their time.
    QStringList kept = QDir(folder).entryList({QStringLiteral("corvel_ansa-*.Log")}, QDir::Files, QDir::Name);
    while (kept.size() > kKeptLogs) QFile::remove(QDir(folder).absoluteFilePath(kept.takeFirst()));
    return {};
}

}  // namespace

}  // namespace corelog
