/*
 * Compares a script's two readings and follows the INPUT files that isql's reading reaches,
 * gathering every difference in one list. CheckScriptFile loads a file, hands its bytes to
 * CompareReadings under two line rules, and supplies hooks that look up INPUT names and run the
 * same check on the file found. The nested checks share the result and a table of files already
 * met, so scripts that include each other do not go round for ever.
 */
#include "core/script/scriptcheckfile.h"

#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"
#include "core/platform/cp932.h"
#include "core/script/messagetext.h"
#include "core/script/zluSQL.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <functional>

namespace script {

bool CheckResult::differs() const {
    return std::any_of(findings.begin(), findings.end(), [](const CheckFinding& f) { return !f.note; });
}

QString FindingText(const CheckFinding& f) {
    return positionText({f.file, f.line}) + QStringLiteral(": ") + (f.note ? QStringLiteral("note: ") : QString()) +
           platform::displayBytes(f.ours) + QStringLiteral(" (isql: ") + platform::displayBytes(f.isql) +
           QStringLiteral(")");
}

CheckResult CheckScriptFile(const QString& path, const std::string& terminator) {
    CheckResult result;
    // Each file checked, and whether isql's reading of it ends the script.
    QHash<QString, bool> checked;
    // `asInput`: the file is read as an INPUT file (the reader drops leading
    // blanks and blank lines there); `shown` names it in the findings.
    std::function<bool(const QString&, bool, const std::string&)> check = [&](const QString& file, bool asInput,
                                                                              const std::string& shown) {
        const QFileInfo info(file);
        // canonicalFilePath is empty for a file that does not exist; the absolute path then serves
        // as the key.
        const QString identity =
            info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
        if (checked.contains(identity)) return checked.value(identity);
        // Entered as false before the comparison, which may come back to this file through its own
        // INPUT lines: the second visit finds the entry and stops. An unreadable file keeps it, so
        // it is listed once.
        checked.insert(identity, false);
        std::string bytes;
        if (!platform::loadText(file, bytes)) {
            result.unreadable.push_back(file + QStringLiteral(": ") + platform::lastErrorText().trimmed());
            return false;
        }
        InputHooks hooks;
        const std::string including = QFile::encodeName(info.absoluteFilePath()).toStdString();
        hooks.resolve = [including](const std::string& name, bool isqlName) -> std::string {
            const std::string found = isqlName ? IsqlInputPath(name, including) : InputPath(name);
            const QFileInfo target(QFile::decodeName(found.c_str()));
            // A folder counts as no file, just as a missing name does.
            return target.isFile() ? QFile::encodeName(target.absoluteFilePath()).toStdString() : std::string();
        };
        hooks.included = [&](const std::string& found) { return check(QFile::decodeName(found.c_str()), true, found); };
        const bool ended = CompareReadings(
            ScriptSource::Bytes(bytes, asInput ? platform::LineRule::InputFile : platform::LineRule::AsWritten),
            ScriptSource::Bytes(bytes), terminator, shown, hooks, result.findings);
        checked.insert(identity, ended);
        return ended;
    };
    check(platform::nativePath(path), false, QFile::encodeName(platform::nativePath(path)).toStdString());
    return result;
}

}  // namespace script
