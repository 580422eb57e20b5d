/*
 * Turns an update journal into text and back, and compares the backup it names with the recorded
 * size and digest. The writer builds and encodes the whole text in memory before one atomic write;
 * the reader returns a journal only when the first line, the keys and the values all pass. Writer
 * and reader shorten and extend the backup's path by the journal's own folder, so they must agree
 * on what counts as an absolute name.
 */
#include "core/steps/updatejournal.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>

namespace steps {

namespace {

const QString kHeader = QStringLiteral("corvel_ansa update journal 2");
const QString kBackupKey = QStringLiteral("backup");
const QString kSizeKey = QStringLiteral("size");
const QString kDigestKey = QStringLiteral("xxh3_128");

// A colon anywhere counts, not just one after a drive letter: "a:b.gdb" is absolute here too.
bool absoluteName(const QString& name) {
    return name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':');
}

}  // namespace

QString UpdateJournalPath(const QString& databasePath) { return databasePath + QStringLiteral(".update-journal"); }

bool UpdateJournalExists(const QString& journalPath) {
    struct stat st {};
    // Any failure but "no such entry" (a folder that cannot be searched)
    // counts as there: reading it will then say what is wrong.
    if (::lstat(QFile::encodeName(platform::nativePath(journalPath)).constData(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

UpdateJournal JournalOf(const QString& backupFile, const platform::ContentDigest& content) {
    return UpdateJournal{backupFile, content.size, content.hex};
}

std::optional<UpdateJournal> DescribeBackup(const QString& backupFile) {
    const std::optional<platform::ContentDigest> content = platform::digestFile(backupFile);
    if (!content) return std::nullopt;
    return JournalOf(backupFile, *content);
}

bool WriteUpdateJournal(const QString& journalPath, const UpdateJournal& journal) {
    // The backup lies beside the journal: kept relative, the journal still
    // names it when the folder is reached under another path.
    const QString folder = platform::extractFilePath(journalPath);
    QString name = journal.backupFile;
    // With the journal in "/data/", "/data/backup_br/br_bk01.gdb" is stored as
    // "backup_br/br_bk01.gdb". A remainder that would itself look absolute, such as "a:b.gdb",
    // keeps its full path, as the reader would not put the folder back in front of it.
    if (!folder.isEmpty() && name.startsWith(folder) && !absoluteName(name.mid(folder.size())))
        name = name.mid(folder.size());

    QString text = kHeader + QStringLiteral("\r\n");
    const auto line = [&](const QString& key, const QString& value) { text += key + u'=' + value + QStringLiteral("\r\n"); };
    line(kBackupKey, name);
    line(kSizeKey, QString::number(journal.size));
    line(kDigestKey, QString::fromLatin1(journal.digest));
    std::string bytes;
    try {
        bytes = platform::toCp932(text);
    } catch (const platform::ECodePage&) {
        // Callers take the reason from the last error, so the exception is turned into one.
        // Nothing has been written yet at this point.
        platform::setLastError(EILSEQ);
        return false;
    }
    return platform::writeFileAtomically(journalPath, QByteArray::fromStdString(bytes));
}

std::optional<UpdateJournal> ReadUpdateJournal(const QString& journalPath, QString& problem) {
    QStringList lines;
    try {
        if (!platform::loadTextLines(journalPath, lines)) {
            problem = platform::lastErrorText().trimmed();
            return std::nullopt;
        }
    } catch (const platform::ECodePage&) {
        problem = QStringLiteral("コードページ932のテキストではありません。");
        return std::nullopt;
    }
    if (lines.value(0) != kHeader) {
        problem = QStringLiteral("更新ジャーナルの形式ではありません。");
        return std::nullopt;
    }

    static const QStringList known = {kBackupKey, kSizeKey, kDigestKey};
    QMap<QString, QString> values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq);
        // Only the first "=" splits, so "backup=a=b.gdb" gives the value "a=b.gdb". A line without
        // "=", even a blank one, is refused.
        if (eq < 0 || !known.contains(key) || values.contains(key)) {
            problem = QStringLiteral("%1行目が不正です。").arg(i + 1);
            return std::nullopt;
        }
        values.insert(key, line.mid(eq + 1));
    }

    UpdateJournal journal;
    bool sizeOk = false;
    // A missing key gives an empty string, which fails the conversion and so is caught below
    // through sizeOk. A size of 0 passes.
    journal.size = values.value(kSizeKey).toLongLong(&sizeOk);
    const QString backup = values.value(kBackupKey);
    const QString digest = values.value(kDigestKey);
    if (backup.isEmpty() || !sizeOk || journal.size < 0 || !platform::isDigestHex(digest)) {
        problem = QStringLiteral("記録が欠けているか不正です。");
        return std::nullopt;
    }
    journal.backupFile = absoluteName(backup) ? backup : platform::extractFilePath(journalPath) + backup;
    journal.digest = digest.toLatin1();
    return journal;
}

BackupMatch CheckBackup(const UpdateJournal& journal) {
    // Must read the last error before another call can replace it: it alone tells an absent backup
    // from one that cannot be reached.
    if (!platform::fileExists(journal.backupFile))
        return platform::lastError() == ENOENT || platform::lastError() == ENOTDIR ? BackupMatch::Missing
                                                                                   : BackupMatch::Unreadable;
    // The size first: a backup of another size needs no reading.
    if (platform::fileSize(journal.backupFile) != journal.size) return BackupMatch::SizeDiffers;
    const std::optional<platform::ContentDigest> now = platform::digestFile(journal.backupFile);
    if (!now) return BackupMatch::Unreadable;
    // The digest counts the bytes it read, so this catches a file whose size changed after the
    // check above.
    if (now->size != journal.size) return BackupMatch::SizeDiffers;
    return now->hex == journal.digest ? BackupMatch::Matches : BackupMatch::ContentDiffers;
}

}  // namespace steps
