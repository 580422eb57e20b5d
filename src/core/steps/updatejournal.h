#pragma once
// The update journal: a small file beside the database, written once the
// automatic update has its backup and before the first script runs, and
// removed when the update has ended with the database in a known state
// (updated, or put back from the backup).  An update that finds one knows
// that the one before it was cut off part-way, with the database possibly
// half-updated, and which backup holds the database as it was before.
//
// The file is code page 932 text, one "key=value" line each after a first
// line that names the format:
//   corvel_ansa update journal 1
//   backup=backup_br/br_bk01.gdb     relative to the journal's folder when under it
//   size=<bytes>
//   blake2b256=<64 lower-case hex digits: BLAKE2b-256 of the backup's content>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace steps {

struct UpdateJournal {
    QString backupFile;     // the backup's path
    std::int64_t size = 0;  // its size in bytes
    QByteArray digest;      // BLAKE2b-256 of its content, lower-case hex
};

// "<database file name>.update-journal" in the database's folder.
QString UpdateJournalPath(const QString& databasePath);

// Whether anything is at the journal's path: a folder or a link that leads
// nowhere is no journal that can be read, and must not pass for none.
bool UpdateJournalExists(const QString& journalPath);

// Size and BLAKE2b-256 digest of a file, read in chunks (BLAKE2b: a
// secure digest that Qt computes about three times as fast as SHA-256).  Empty (with lastError())
// when it cannot be read to its end.
std::optional<UpdateJournal> DescribeBackup(const QString& backupFile);

// Writes the journal atomically (see platform::writeFileAtomically).  False
// (with lastError()) when it could not be written; the previous file at the
// path, if any, is then as it was.  A backup name that code page 932 cannot
// hold is refused with EILSEQ.
bool WriteUpdateJournal(const QString& journalPath, const UpdateJournal& journal);

// Reads a journal.  Empty when the file cannot be read or is not a journal
// of this format; `problem` then says why.
std::optional<UpdateJournal> ReadUpdateJournal(const QString& journalPath, QString& problem);

// Whether the backup a journal names is still the one it describes.
enum class BackupMatch { Matches, Missing, SizeDiffers, ContentDiffers, Unreadable };
BackupMatch CheckBackup(const UpdateJournal& journal);

}  // namespace steps
