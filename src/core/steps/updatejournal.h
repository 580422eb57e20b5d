#pragma once
// The update journal: a small file beside the database, written once the
// automatic update has its backup and before the first script runs, and
// removed when the update has ended with the database in a known state
// (updated, or put back from the backup).  An update that finds one knows
// that the one before it was cut off part-way, with the database possibly
// half-updated, and which backup holds the database as it was before.
//
// The file is code page 932 text, one "key=value" line each, in any order,
// after a first line that names the format and its version:
//   corvel_ansa update journal 2
//   backup=backup_br/br_bk01.gdb     relative to the journal's folder when under it
//   size=<bytes>
//   xxh3_128=<32 lower-case hex digits: XXH3-128 of the backup's content>
// A key this version does not know, or one given twice, makes the journal
// unreadable: a later version that records more raises the version.

#include "core/platform/digest.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace steps {

struct UpdateJournal {
    QString backupFile;     // the backup's path
    std::int64_t size = 0;  // its size in bytes
    QByteArray digest;      // XXH3-128 of its content, lower-case hex (platform::ContentDigest)

    platform::ContentDigest content() const { return {size, digest}; }
};

// "<database file name>.update-journal" in the database's folder.
QString UpdateJournalPath(const QString& databasePath);

// Whether anything is at the journal's path: a folder or a link that leads
// nowhere is no journal that can be read, and must not pass for none.
bool UpdateJournalExists(const QString& journalPath);

// The journal of a backup whose content its copy recorded.
UpdateJournal JournalOf(const QString& backupFile, const platform::ContentDigest& content);

// Size and digest of a backup, read in chunks, for a backup whose copy
// recorded nothing.  Empty (with lastError()) when it cannot be read to its
// end.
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
