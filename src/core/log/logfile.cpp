/*
 * Builds the log's entry lines and saves the whole log text, going through logFileBytes for line
 * ends and encoding and then through an atomic file write.
 */
#include "core/log/logfile.h"

#include "core/log/timestamp.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"

#include <QDir>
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

QString saveLogFile(const QString& text) {
    const std::string bytes = logFileBytes(text);
    if (!platform::writeFileAtomically(logFilePath(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        return platform::lastErrorText().trimmed();
    // An empty result means success.
    return {};
}

}  // namespace corelog
