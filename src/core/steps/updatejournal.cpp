#include "core/steps/updatejournal.h"

#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace steps {

namespace {

const QString kHeader = QStringLiteral("corvel_ansa update journal 1");
const QString kBackupKey = QStringLiteral("backup=");
const QString kSizeKey = QStringLiteral("size=");
const QString kDigestKey = QStringLiteral("blake2b256=");

bool absoluteName(const QString& name) {
    return name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':');
}

bool isLowerHex(const QString& text) {
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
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

std::optional<UpdateJournal> DescribeBackup(const QString& backupFile) {
    const int fd = ::open(QFile::encodeName(platform::nativePath(backupFile)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        platform::setLastError(errno);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    std::vector<char> buffer(1 << 20);
    std::int64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            platform::setLastError(errno);  // also EISDIR for a folder
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer.data(), n));
        size += n;
    }
    ::close(fd);
    return UpdateJournal{backupFile, size, hash.result().toHex()};
}

bool WriteUpdateJournal(const QString& journalPath, const UpdateJournal& journal) {
    // The backup lies beside the journal: kept relative, the journal still
    // names it when the folder is reached under another path.
    const QString folder = platform::extractFilePath(journalPath);
    QString name = journal.backupFile;
    if (!folder.isEmpty() && name.startsWith(folder) && !absoluteName(name.mid(folder.size())))
        name = name.mid(folder.size());

    const QString text = kHeader + QStringLiteral("\r\n") + kBackupKey + name + QStringLiteral("\r\n") + kSizeKey +
                         QString::number(journal.size) + QStringLiteral("\r\n") + kDigestKey +
                         QString::fromLatin1(journal.digest) + QStringLiteral("\r\n");
    std::string bytes;
    try {
        bytes = platform::toCp932(text);
    } catch (const platform::ECodePage&) {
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

    std::optional<QString> backup, size, digest;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        std::optional<QString>* slot = line.startsWith(kBackupKey)   ? &backup
                                       : line.startsWith(kSizeKey)   ? &size
                                       : line.startsWith(kDigestKey) ? &digest
                                                                     : nullptr;
        if (!slot || slot->has_value()) {
            problem = QStringLiteral("%1行目が不正です。").arg(i + 1);
            return std::nullopt;
        }
        *slot = line.mid(line.indexOf(u'=') + 1);
    }

    UpdateJournal journal;
    bool sizeOk = false;
    if (size) journal.size = size->toLongLong(&sizeOk);
    if (!backup || backup->isEmpty() || !sizeOk || journal.size < 0 || !digest || digest->size() != 64 ||
        !isLowerHex(*digest)) {
        problem = QStringLiteral("記録が欠けているか不正です。");
        return std::nullopt;
    }
    journal.backupFile = absoluteName(*backup) ? *backup : platform::extractFilePath(journalPath) + *backup;
    journal.digest = digest->toLatin1();
    return journal;
}

BackupMatch CheckBackup(const UpdateJournal& journal) {
    if (!platform::fileExists(journal.backupFile))
        return platform::lastError() == ENOENT || platform::lastError() == ENOTDIR ? BackupMatch::Missing
                                                                                   : BackupMatch::Unreadable;
    // The size first: a backup of another size needs no reading.
    if (platform::fileSize(journal.backupFile) != journal.size) return BackupMatch::SizeDiffers;
    const std::optional<UpdateJournal> now = DescribeBackup(journal.backupFile);
    if (!now) return BackupMatch::Unreadable;
    if (now->size != journal.size) return BackupMatch::SizeDiffers;
    return now->digest == journal.digest ? BackupMatch::Matches : BackupMatch::ContentDiffers;
}

}  // namespace steps
