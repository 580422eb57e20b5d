/*
 * Writes, reads and judges the text record that tells an update what a cut-off predecessor left
 * behind. WriteUpdateJournal turns an UpdateJournal into key=value lines; ReadUpdateJournal takes
 * them back through readValues, which checks the keys, and parseJournal, which checks the values.
 * CheckBackup then compares the named backup with the recorded size and digest, and
 * AssessSinceInterruption compares the recorded positions with the header from ReadDatabaseNow.
 */
#include "core/update/updatejournal.h"

#include "core/platform/cp932.h"
#include "core/platform/filehold.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/platform/paths.h"
#include "core/platform/textfile.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace steps {

namespace {

// A leading backslash or a colon anywhere counts too, so C:/data/a.gdb is absolute here although
// Unix would call it relative.
bool absoluteName(const QString& name) {
    return name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':');
}

// The one header that is written; the two older ones are accepted on reading and narrow the set of
// keys allowed.
const QString kHeader = QStringLiteral("corvel_ansa update journal 4");
const QString kHeaderVersion3 = QStringLiteral("corvel_ansa update journal 3");
const QString kHeaderVersion2 = QStringLiteral("corvel_ansa update journal 2");
const QString kBackupKey = QStringLiteral("backup");
const QString kSizeKey = QStringLiteral("size");
const QString kDigestKey = QStringLiteral("xxh3_128");
const QString kWrittenKey = QStringLiteral("written");
const QString kCreatedKey = QStringLiteral("database_created");
const QString kBackupAttachmentKey = QStringLiteral("backup_attachment_id");
const QString kBackupTransactionKey = QStringLiteral("backup_next_transaction");
const QString kScriptKey = QStringLiteral("script");
const QString kRunCreatedKey = QStringLiteral("run_database_created");
const QString kRunAttachmentKey = QStringLiteral("run_attachment_id");
const QString kRunTransactionKey = QStringLiteral("run_next_transaction");
const QString kOthersKey = QStringLiteral("other_attachments");
const QString kEndedKey = QStringLiteral("ended");

// These words are both written and, by comparison in parseJournal, read back: changing one makes
// journals already on disk unreadable.
const QString& endText(UpdateEnd end) {
    static const QString updated = QStringLiteral("updated"), putBack = QStringLiteral("put-back"),
                         untouched = QStringLiteral("untouched");
    switch (end) {
    case UpdateEnd::Updated:
        return updated;
    case UpdateEnd::PutBack:
        return putBack;
    case UpdateEnd::Untouched:
        break;
    }
    return untouched;
}

// parseJournal accepts each group only whole, so a key added here must also be written by
// WriteUpdateJournal, or the journals it writes are refused.
const QStringList kBackupPositionKeys = {kCreatedKey, kBackupAttachmentKey, kBackupTransactionKey};
const QStringList kRunKeys = {kScriptKey, kRunCreatedKey, kRunAttachmentKey, kRunTransactionKey, kOthersKey};

// A whole number of the journal, unsigned or (the creation stamp) signed.
template <typename T>
bool parseNumber(const QString& text, T& value) {
    bool ok = false;
    if constexpr (std::is_signed_v<T>)
        value = text.toLongLong(&ok);
    else
        value = text.toULongLong(&ok);
    // Qt's conversion skips a leading space and takes a plus sign, neither of which the writer
    // produces. So "+5" is refused, while "-5" passes for the signed stamp only.
    return ok && !text.startsWith(u'+') && !text.startsWith(u' ');
}

}  // namespace

QString UpdateJournalPath(const QString& databasePath) { return databasePath + QStringLiteral(".update-journal"); }

bool UpdateJournalExists(const QString& journalPath) {
    struct stat st {};
    // Any failure but "no such entry" (a folder that cannot be searched)
    // counts as there: reading it will then say what is wrong.
    if (::lstat(QFile::encodeName(platform::nativePath(journalPath)).constData(), &st) == 0) return true;
    // ENOTDIR means that something above the journal in its path is not a folder, so no journal
    // can lie there either.
    return errno != ENOENT && errno != ENOTDIR;
}

// The values are given by position: backupFile, size and digest must stay the first three fields
// of UpdateJournal. The optional records start empty, for the caller to fill in.
UpdateJournal JournalOf(const QString& backupFile, const platform::ContentDigest& content) {
    return UpdateJournal{backupFile, content.size, content.hex};
}

std::optional<UpdateJournal> DescribeBackup(const QString& backupFile) {
    const std::optional<platform::ContentDigest> content = platform::digestFile(backupFile);
    if (!content) return std::nullopt;
    return JournalOf(backupFile, *content);
}

// The whole text is built in memory and the disk is touched only in the last step, so a refusal on
// the way leaves the previous journal alone. The caller's journal.written is ignored in favour of
// the current time.
bool WriteUpdateJournal(const QString& journalPath, const UpdateJournal& journal) {
    // The backup lies beside the journal: kept relative, the journal still
    // names it when the folder is reached under another path.
    const QString folder = platform::extractFilePath(journalPath);
    QString name = journal.backupFile;
    // Beside a journal in /db/, the backup /db/backup_br/a.gdb is stored as backup_br/a.gdb. If
    // the remainder would itself pass for absolute, the full name is kept, because the reader
    // would not put the folder back in front of it.
    if (!folder.isEmpty() && name.startsWith(folder) && !absoluteName(name.mid(folder.size())))
        name = name.mid(folder.size());

    QString text = kHeader + QStringLiteral("\r\n");
    const auto line = [&](const QString& key, const QString& value) {
        text += key + u'=' + value + QStringLiteral("\r\n");
    };
    line(kBackupKey, name);
    line(kSizeKey, QString::number(journal.size));
    line(kDigestKey, QString::fromLatin1(journal.digest));
    line(kWrittenKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (journal.atBackup) {
        line(kCreatedKey, QString::number(journal.atBackup->created));
        line(kBackupAttachmentKey, QString::number(journal.atBackup->attachmentId));
        line(kBackupTransactionKey, QString::number(journal.atBackup->nextTransaction));
    }
    if (journal.run) {
        const RunEntry& run = *journal.run;
        // A line break in a name would end its line early.
        if (run.script.contains(u'\r') || run.script.contains(u'\n')) {
            platform::setLastError(EINVAL);
            return false;
        }
        QStringList others;
        for (const std::uint64_t id : run.others) others << QString::number(id);
        line(kScriptKey, run.script);
        line(kRunCreatedKey, QString::number(run.position.created));
        line(kRunAttachmentKey, QString::number(run.position.attachmentId));
        line(kRunTransactionKey, QString::number(run.position.nextTransaction));
        // With no others the value is empty, but the key is still written: the reader wants the
        // run's group complete.
        line(kOthersKey, others.join(u','));
    }
    if (journal.ended) line(kEndedKey, endText(*journal.ended));
    std::string bytes;
    try {
        bytes = platform::toCp932(text);
    } catch (const platform::ECodePage&) {
        platform::setLastError(EILSEQ);
        return false;
    }
    return platform::writeFileAtomically(journalPath, QByteArray::fromStdString(bytes));
}

std::optional<DatabasePosition> PositionOfFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(platform::nativePath(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The descriptor is closed before the result is looked at, so neither outcome leaves it open.
    const std::optional<ibx::DatabaseHeader> header = ibx::readDatabaseHeader(fd);
    ::close(fd);
    if (!header) return std::nullopt;
    return DatabasePosition{header->created, header->attachmentId, header->nextTransaction};
}

namespace {

// The "key=value" lines after the first, each of a key in `known` and each
// once; false, with the line's number in `problem`, otherwise.
bool readValues(const QStringList& lines, const QStringList& known, QMap<QString, QString>& values, QString& problem) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        // Without a '=' the index is -1 and left() returns the whole line; the test for eq < 0
        // then refuses it, an empty line included.
        const QString key = line.left(eq);
        if (eq < 0 || !known.contains(key) || values.contains(key)) {
            problem = QStringLiteral("%1行目が不正です。").arg(i + 1);
            return false;
        }
        // Only the first '=' separates, so a value may hold more: script=a=b.sql gives the value
        // a=b.sql.
        values.insert(key, line.mid(eq + 1));
    }
    return true;
}

// The journal's records from its values (all but the backup's path and
// digest text, which the caller takes as they stand); false when one is
// missing or bad, or a group of keys is there only in part.
bool parseJournal(const QMap<QString, QString>& values, bool version2, UpdateJournal& journal) {
    // A group of keys is there whole or not at all.
    const auto present = [&](const QStringList& group, bool& bad) {
        const qsizetype n =
            std::count_if(group.begin(), group.end(), [&](const QString& k) { return values.contains(k); });
        // Of a group of three keys, none means absent, three means present, and one or two sets
        // bad. An earlier fault is kept, as bad is never cleared here.
        bad = bad || (n != 0 && n != group.size());
        return n == group.size();
    };

    bool bad = false;
    bool sizeOk = false;
    journal.size = values.value(kSizeKey).toLongLong(&sizeOk);
    // The path and digest are only checked here. ReadUpdateJournal stores them, as the path may
    // need the journal's folder in front.
    const QString backup = values.value(kBackupKey);
    const QString digest = values.value(kDigestKey);
    // A plain assignment, so it must stay ahead of the calls to present, which add their faults to
    // bad.
    bad = backup.isEmpty() || !sizeOk || journal.size < 0 || !platform::isDigestHex(digest);
    // Version 2 has no such key, so its journals keep an invalid time instead of being refused.
    if (!version2) {
        journal.written = QDateTime::fromString(values.value(kWrittenKey), Qt::ISODateWithMs);
        bad = bad || !journal.written.isValid();
    }
    if (present(kBackupPositionKeys, bad)) {
        DatabasePosition at;
        // The first bad number stops the parsing and leaves the rest at zero. The position is
        // stored even so, which does not matter because the caller drops the journal when this
        // function returns false.
        bad = bad || !parseNumber(values.value(kCreatedKey), at.created) ||
              !parseNumber(values.value(kBackupAttachmentKey), at.attachmentId) ||
              !parseNumber(values.value(kBackupTransactionKey), at.nextTransaction);
        journal.atBackup = at;
    }
    if (present(kRunKeys, bad)) {
        RunEntry run;
        run.script = values.value(kScriptKey);
        bad = bad || run.script.isEmpty() || !parseNumber(values.value(kRunCreatedKey), run.position.created) ||
              !parseNumber(values.value(kRunAttachmentKey), run.position.attachmentId) ||
              !parseNumber(values.value(kRunTransactionKey), run.position.nextTransaction);
        const QString others = values.value(kOthersKey);
        // Splitting an empty text gives one empty part, which parseNumber would refuse, so an
        // empty list has to be skipped. "12,15" gives two IDs; "12," is bad.
        if (!others.isEmpty()) {
            for (const QString& id : others.split(u',')) {
                std::uint64_t value = 0;
                bad = bad || !parseNumber(id, value);
                run.others << value;
            }
        }
        journal.run = run;
    }
    if (values.contains(kEndedKey)) {
        const QString ended = values.value(kEndedKey);
        // A word that matches none of the ends leaves ended empty, and the check after the loop
        // makes that a fault.
        for (const UpdateEnd end : {UpdateEnd::Updated, UpdateEnd::PutBack, UpdateEnd::Untouched})
            if (ended == endText(end)) journal.ended = end;
        bad = bad || !journal.ended;
    }
    return !bad;
}

}  // namespace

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
    // value(0) gives an empty string for a file without lines, where an index would be out of
    // range; such a file is then refused as no journal.
    const bool version2 = lines.value(0) == kHeaderVersion2;
    const bool version3 = lines.value(0) == kHeaderVersion3;
    if (lines.value(0) != kHeader && !version2 && !version3) {
        problem = QStringLiteral("更新ジャーナルの形式ではありません。");
        return std::nullopt;
    }

    // The allowed keys follow the version: a "written" line in a version 2 journal, or an "ended"
    // line in version 3, is refused as unknown.
    QStringList known = {kBackupKey, kSizeKey, kDigestKey};
    if (!version2) known << kWrittenKey << kBackupPositionKeys << kRunKeys;
    if (!version2 && !version3) known << kEndedKey;
    QMap<QString, QString> values;
    if (!readValues(lines, known, values, problem)) return std::nullopt;
    UpdateJournal journal;
    if (!parseJournal(values, version2, journal)) {
        problem = QStringLiteral("記録が欠けているか不正です。");
        return std::nullopt;
    }
    const QString backup = values.value(kBackupKey);
    // Undoes the shortening in WriteUpdateJournal with the folder the journal was read from, so a
    // folder moved as a whole still leads to its own backup.
    journal.backupFile = absoluteName(backup) ? backup : platform::extractFilePath(journalPath) + backup;
    journal.digest = values.value(kDigestKey).toLatin1();
    return journal;
}

BackupMatch CheckBackup(const UpdateJournal& journal) {
    // The error of the failed test decides between missing and unreadable, so it has to be read
    // before another platform call can replace it.
    if (!platform::fileExists(journal.backupFile))
        return platform::lastError() == ENOENT || platform::lastError() == ENOTDIR ? BackupMatch::Missing
                                                                                   : BackupMatch::Unreadable;
    // The size first: a backup of another size needs no reading.
    if (platform::fileSize(journal.backupFile) != journal.size) return BackupMatch::SizeDiffers;
    const std::optional<platform::ContentDigest> now = platform::digestFile(journal.backupFile);
    if (!now) return BackupMatch::Unreadable;
    // The digest counts the bytes it read. Comparing that count as well catches a file whose size
    // changed after the first check.
    if (now->size != journal.size) return BackupMatch::SizeDiffers;
    return now->hex == journal.digest ? BackupMatch::Matches : BackupMatch::ContentDiffers;
}

std::optional<DatabaseNow> ReadDatabaseNow(const QString& database, std::uint32_t holdWaitMs) {
    platform::FileHold hold;
    if (!hold.take(database, holdWaitMs)) return std::nullopt;
    struct stat st {};
    // Time and header are both read through the held descriptor, so they describe the same file
    // even if the path is given to another meanwhile.
    if (::fstat(hold.fd(), &st) != 0) {
        platform::setLastError(errno);
        return std::nullopt;
    }
    DatabaseNow now;
    // Whole milliseconds: 5 s and 250000000 ns give 5250.
    now.modified =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    // Cleared so that the test after the read does not take an error left by an earlier call for
    // one of this read.
    errno = 0;
    now.header = ibx::readDatabaseHeader(hold.fd());
    // A file that holds no header is an answer; a read that failed is none.
    if (!now.header && errno != EINVAL) {
        platform::setLastError(errno);
        return std::nullopt;
    }
    return now;
}

// The tests run from the least evidence to the most, and each relies on those before it: the
// journal's two positions must be there before they are compared, and the IDs mean something only
// once both are known to belong to one database.
SinceInterruption AssessSinceInterruption(const UpdateJournal& journal, const DatabaseNow& now) {
    if (!journal.atBackup) return SinceInterruption::NotRecorded;
    // The run records an entry before each script: with none, no script ran,
    // and whatever the database holds is not the update's.
    if (!journal.run) return SinceInterruption::NoScriptBegan;
    // Comes after the test for a run entry: when no script began, the answer does not depend on
    // the header.
    if (!now.header) return SinceInterruption::NotRecorded;

    // Say the backup was taken at attachment 100, the run's own is 101, and no others were seen. A
    // header at 101, with its transaction not below the run's, gives OnlyTheUpdate; one at 103
    // gives OtherAttachments; one at 100 whose transaction differs from the backup's gives
    // NotTheDatabase.
    const DatabasePosition& backup = *journal.atBackup;
    const DatabasePosition& run = journal.run->position;
    const ibx::DatabaseHeader& header = *now.header;
    // Exactly as it was backed up: nothing has attached since, or the
    // backup is already back (a restore cut off before the journal went).
    if (DatabasePosition{header.created, header.attachmentId, header.nextTransaction} == backup)
        return SinceInterruption::OnlyTheUpdate;
    // One database throughout, and no state of it older than the run's.
    if (header.created != backup.created || run.created != backup.created || run.attachmentId <= backup.attachmentId ||
        header.attachmentId < run.attachmentId || header.nextTransaction < run.nextTransaction)
        return SinceInterruption::NotTheDatabase;
    // A higher ID shows someone who attached after the run. The recorded list adds programs that
    // were already attached when the entry was made, which the ID comparison alone could miss.
    if (header.attachmentId > run.attachmentId || !journal.run->others.isEmpty())
        return SinceInterruption::OtherAttachments;
    return SinceInterruption::OnlyTheUpdate;
}

}  // namespace steps
