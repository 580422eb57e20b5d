#pragma once
// The update journal: a small file beside the database, written once the
// automatic update has its backup and again before each script, and removed
// when the update has ended with the database in a known state (updated, or
// put back from the backup).  An update that finds one knows that the one
// before it was cut off part-way, with the database possibly half-updated,
// which backup holds the database as it was before, and where the database
// stood as the interrupted run last knew it: from that and the database's
// header now, it tells whether anything but that run has attached since.
//
// The file is code page 932 text, one "key=value" line each, in any order,
// after a first line that names the format and its version:
//   corvel_ansa update journal 4
//   backup=backup_br/br_bk01.gdb     relative to the journal's folder when under it
//   size=<bytes>
//   xxh3_128=<32 lower-case hex digits: XXH3-128 of the backup's content>
//   written=<when the journal was written, ISO 8601 in UTC>
// the database's header as the backup copied it (all three or none):
//   database_created=<its creation stamp, as ibx::DatabaseHeader::created>
//   backup_attachment_id=<the last attachment ID given out>
//   backup_next_transaction=<its next transaction>
// and, once the scripts have begun, the run's latest entry (all or none):
//   script=<the script about to run>
//   run_database_created=<the creation stamp of the database the run attached>
//   run_attachment_id=<the run's own attachment>
//   run_next_transaction=<the next transaction before that script>
//   other_attachments=<other programs' attachments seen then, by ID, comma separated; empty for none>
// and, once the update has ended, written just before the journal is removed:
//   ended=updated | put-back | untouched
// A journal that says its update ended is no interrupted update: the next
// update removes it (its removal may have failed) and goes on.
// A key this version does not know, or one given twice, makes the journal
// unreadable: a later version that records more raises the version.
// Journals of version 3 (without "ended") and 2 (the first three keys
// only, nothing recorded about the database) are read too.

#include "core/ibx/dbheader.h"
#include "core/platform/digest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace steps {

// Where the database stood: its creation stamp (which tells one database
// from another, and stays with its copies), an attachment ID and its next
// transaction.
struct DatabasePosition {
    std::int64_t created = 0;
    std::uint64_t attachmentId = 0;
    std::uint64_t nextTransaction = 0;

    bool operator==(const DatabasePosition&) const = default;
};

// The update run's latest entry: made just before a script runs.
struct RunEntry {
    QString script;               // the script's path
    DatabasePosition position;    // the run's own attachment, the next transaction then
    QList<std::uint64_t> others;  // other programs attached then

    bool operator==(const RunEntry&) const = default;
};

// How the update of a journal ended, recorded before the journal goes.
enum class UpdateEnd {
    Updated,    // every pending script ran
    PutBack,    // the database is back from the backup
    Untouched,  // no script changed the database
};

struct UpdateJournal {
    QString backupFile;     // the backup's path
    std::int64_t size = 0;  // its size in bytes
    QByteArray digest;      // XXH3-128 of its content, lower-case hex (platform::ContentDigest)
    // When the journal was last written: set on reading (the writer stamps
    // the time it writes); invalid for version 2.
    QDateTime written = {};
    std::optional<DatabasePosition> atBackup = {};  // the database's header as it was backed up
    std::optional<RunEntry> run = {};               // once the scripts have begun
    std::optional<UpdateEnd> ended = {};            // once the update has ended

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

// Writes the journal atomically (see platform::writeFileAtomically), in the
// current version, stamped with the current time.  False (with lastError())
// when it could not be written; the previous file at the path, if any, is
// then as it was.  A name that code page 932 cannot hold is refused with
// EILSEQ.
bool WriteUpdateJournal(const QString& journalPath, const UpdateJournal& journal);

// Where a database file that nothing has open stands (the backup, which
// is the database as it was copied): empty when it holds no Firebird 3
// header or cannot be read.
std::optional<DatabasePosition> PositionOfFile(const QString& path);

// Reads a journal.  Empty when the file cannot be read or is not a journal
// of this format; `problem` then says why.
std::optional<UpdateJournal> ReadUpdateJournal(const QString& journalPath, QString& problem);

// Whether the backup a journal names is still the one it describes.
enum class BackupMatch { Matches, Missing, SizeDiffers, ContentDiffers, Unreadable };
BackupMatch CheckBackup(const UpdateJournal& journal);

// The database file as the interrupted update's successor finds it, with
// the service stopped.
struct DatabaseNow {
    std::optional<ibx::DatabaseHeader> header;  // empty: the file holds no Firebird 3 header
    QDateTime modified;                         // the file's modification time
};

// Holds the database file as the server does (waiting up to `holdWaitMs`
// for a server that is still closing it) and reads its header and
// modification time.  Empty (with lastError(); kErrorFileInUse while
// another process has it open) when the file cannot be held or read.
std::optional<DatabaseNow> ReadDatabaseNow(const QString& database, std::uint32_t holdWaitMs);

// What has happened to the database since the interrupted update began:
// whether its backup can go back without taking anyone's work with it.
// The attachment ID is the signal: every attachment takes the next one and
// writes it into the header at once, whoever it is (a user's program, a
// service tool, a sweep), while the server's own start, its end of a
// killed client's attachment and its close of the file take none.
enum class SinceInterruption {
    OnlyTheUpdate,     // nothing but the update's own attachment (or none) since: the backup may go back
    NoScriptBegan,     // cut off before its first script: the database holds none of its work
    OtherAttachments,  // someone else attached after it, or was attached while its scripts ran
    NotTheDatabase,    // another database, or an older state of this one, is at its path
    NotRecorded,       // the journal (an older version) or the file's header says too little to tell
};
SinceInterruption AssessSinceInterruption(const UpdateJournal& journal, const DatabaseNow& now);

}  // namespace steps
