// The update journal on real files: what is written is read back and
// matches its backup; a backup that is gone or changed, or a journal that
// is not one, is told apart.

#include "testdata.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/ibx/dbheader.h"
#include "core/update/updatejournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <optional>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test works in its own temporary folder, which QTemporaryDir removes with the fixture. The
// members build on one another in declaration order: folder needs dir, journalPath needs database,
// so reordering them would read members not yet constructed.
class Journal : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + "/給与データ";
    // Only the path matters: the journal's name is derived from it and no database file is
    // created, which is why folderEntries() can expect the journal alone.
    QString database = folder + "/orvane.gdb";
    QString journalPath = steps::UpdateJournalPath(database);
    QString backup = folder + "/backup_br/br_bk01.gdb";
    // Over one read chunk, so the digest covers chunk joins.
    QByteArray content = [] {
        // 3 MiB + 17 gives 3145745 bytes, an odd length that no power-of-two chunk divides evenly,
        // so the last read is a short one.
        QByteArray data(3 * 1024 * 1024 + 17, '\0');
        // i * 131 alone repeats every 256 bytes; mixing in i >> 9 changes the pattern from one
        // 512-byte block to the next, so neighbouring blocks differ and a block lost or read twice
        // shows in the digest.
        for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 9));
        return data;
    }();

    // Nothing makes backup_br beforehand, so this relies on writeFile creating missing parent
    // folders. A failure here is fatal and the test body does not run.
    void SetUp() override { ASSERT_TRUE(writeFile(backup, content)); }
    // Runs after a failed assertion too, so a write fault armed by one test cannot carry over into
    // the next.
    void TearDown() override { platform::injectWriteFault(-1, 0); }

    // Writes a valid journal for the backup as it is on disk now and returns what was written. It
    // uses EXPECT_ because the fatal ASSERT_ macros only compile in functions returning void. The
    // backup must exist, or the dereference below has no value to read.
    steps::UpdateJournal written() {
        const std::optional<steps::UpdateJournal> journal = steps::DescribeBackup(backup);
        EXPECT_TRUE(journal.has_value());
        EXPECT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
        return *journal;
    }
    // Lists files only, so the backup_br folder does not appear, and includes hidden ones, so a
    // leftover temporary file shows up even under a dot name.
    QStringList folderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

TEST_F(Journal, IsWrittenBesideTheDatabaseAndReadBackMatching) {
    EXPECT_EQ(journalPath, folder + "/orvane.gdb.update-journal");
    EXPECT_FALSE(steps::UpdateJournalExists(journalPath));

    const steps::UpdateJournal journal = written();
    EXPECT_EQ(journal.size, content.size());
    // The digest is computed again from the bytes in memory, independently of DescribeBackup,
    // which reads them from the file.
    platform::ContentHasher hasher;
    hasher.add(content.constData(), static_cast<std::size_t>(content.size()));
    EXPECT_EQ(journal.digest, hasher.result().hex);
    // The line break before the key proves that it starts a line of its own; the one after it
    // proves that the digest is not followed by anything else.
    EXPECT_TRUE(readFile(journalPath).contains("\r\nxxh3_128=" + journal.digest + "\r\n"));
    EXPECT_TRUE(steps::UpdateJournalExists(journalPath));
    EXPECT_EQ(folderEntries(), QStringList{"orvane.gdb.update-journal"}) << "no temporary file is left";

    QString problem;
    const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journalPath, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->backupFile, backup);
    EXPECT_EQ(read->size, journal.size);
    EXPECT_EQ(read->digest, journal.digest);
    EXPECT_EQ(steps::CheckBackup(*read), steps::BackupMatch::Matches);

    // Kept relative to its folder: the same folder reached under another
    // name still finds its backup.
    const QString moved = dir.path() + "/moved";
    // Journal and backup move together. From here on journalPath, backup and folder name nothing
    // that exists, so the checks below spell out the new paths.
    ASSERT_TRUE(QDir().rename(folder, moved));
    const std::optional<steps::UpdateJournal> again =
        steps::ReadUpdateJournal(moved + "/orvane.gdb.update-journal", problem);
    ASSERT_TRUE(again) << problem.toStdString();
    EXPECT_EQ(again->backupFile, moved + "/backup_br/br_bk01.gdb");
    EXPECT_EQ(steps::CheckBackup(*again), steps::BackupMatch::Matches);
}

TEST_F(Journal, ABackupElsewhereIsNamedInFullInCodePage932) {
    // This folder lies beside the database's folder, not under it, so a path relative to the
    // journal does not simply descend to the backup. Its Japanese name makes the encoded bytes
    // differ from UTF-8, which the check on the raw journal relies on.
    const QString elsewhere = dir.path() + "/退避先/br_bk01.gdb";
    ASSERT_TRUE(writeFile(elsewhere, content));
    std::optional<steps::UpdateJournal> journal = steps::DescribeBackup(elsewhere);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
    EXPECT_TRUE(readFile(journalPath).contains(QByteArray::fromStdString(platform::toCp932(elsewhere))));

    QString problem;
    const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journalPath, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->backupFile, elsewhere);
    EXPECT_EQ(steps::CheckBackup(*read), steps::BackupMatch::Matches);

    // A name code page 932 cannot hold is refused, not written with
    // substitutes that would name another file.
    journal->backupFile = dir.path() + "/\U0001F600.gdb";
    EXPECT_FALSE(steps::WriteUpdateJournal(journalPath, *journal));
    EXPECT_EQ(platform::lastError(), EILSEQ);
    // value() throws if the journal cannot be read, so this fails both when the refused write
    // damaged the file and when it replaced the backup's name.
    EXPECT_EQ(steps::ReadUpdateJournal(journalPath, problem).value().backupFile, elsewhere)
        << "the journal before stays";
}

// A write that fails part-way leaves the journal before it whole and no
// temporary file.
TEST_F(Journal, AFailedWriteLeavesThePreviousJournal) {
    written();
    const QByteArray before = readFile(journalPath);
    // Four more bytes change both size and digest, so the journal of this backup cannot be
    // mistaken for the one saved in before.
    ASSERT_TRUE(writeFile(backup, content + "more"));
    const std::optional<steps::UpdateJournal> changed = steps::DescribeBackup(backup);
    ASSERT_TRUE(changed);
    // Armed only after the first journal and the changed backup are in place, so the fault meets
    // the journal write under test and not the preparation.
    platform::injectWriteFault(20, ENOSPC);
    EXPECT_FALSE(steps::WriteUpdateJournal(journalPath, *changed));
    EXPECT_EQ(platform::lastError(), ENOSPC);
    EXPECT_EQ(readFile(journalPath), before);
    EXPECT_EQ(folderEntries(), QStringList{"orvane.gdb.update-journal"});

    // The next write replaces it.
    EXPECT_TRUE(steps::WriteUpdateJournal(journalPath, *changed));
    QString problem;
    EXPECT_EQ(steps::ReadUpdateJournal(journalPath, problem).value().size, content.size() + 4);
}

TEST_F(Journal, DescribingAMissingOrFolderBackupFails) {
    // lastError() holds the reason for the latest failure, so each check of it has to follow its
    // own call directly. backup_br exists because SetUp wrote the backup into it, which makes the
    // second case a folder and not a missing path.
    EXPECT_FALSE(steps::DescribeBackup(folder + "/none.gdb"));
    EXPECT_EQ(platform::lastError(), ENOENT);
    EXPECT_FALSE(steps::DescribeBackup(folder + "/backup_br"));
    EXPECT_EQ(platform::lastError(), EISDIR);
}

namespace {

// One way to spoil a valid journal or its backup. apply receives both paths and its own copy of
// the content, so a case can edit the bytes without touching the fixture's.
struct Damage {
    const char* name;
    std::function<void(const QString& journal, const QString& backup, QByteArray content)> apply;
    // The backup's verdict, or none when the journal itself cannot be read.
    std::optional<steps::BackupMatch> verdict;
};

// A failed ASSERT_ returns from this helper only; the calling case and the test go on, with the
// failure recorded.
void writeJournalBytes(const QString& journal, const QByteArray& bytes) { ASSERT_TRUE(writeFile(journal, bytes)); }

// The journal's lines with one replaced.
QByteArray withLine(const QString& journal, int index, const QByteArray& line) {
    // Splitting at the line feed leaves the carriage return at the end of each piece, so the
    // replacement needs its own to keep the line endings intact. The cases below count on index 0
    // being the format line, 2 the size and 3 the digest.
    QList<QByteArray> lines = readFile(journal).split('\n');
    lines[index] = line + "\r";
    return lines.join('\n');
}

class JournalDamage : public Journal, public ::testing::WithParamInterface<Damage> {};

}  // namespace

TEST_P(JournalDamage, IsToldApartFromAMatch) {
    written();
    GetParam().apply(journalPath, backup, content);
    // Existence is separate from readability: even an empty journal, or a folder in its place,
    // counts as present. A caller therefore cannot take an unreadable journal for no journal at
    // all.
    ASSERT_TRUE(steps::UpdateJournalExists(journalPath));
    QString problem;
    const std::optional<steps::UpdateJournal> journal = steps::ReadUpdateJournal(journalPath, problem);
    // No verdict means that reading itself must fail and give a reason; there is then no journal
    // to hand to CheckBackup.
    if (!GetParam().verdict) {
        EXPECT_FALSE(journal);
        EXPECT_FALSE(problem.isEmpty());
        return;
    }
    ASSERT_TRUE(journal) << problem.toStdString();
    EXPECT_EQ(steps::CheckBackup(*journal), *GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalDamage,
    ::testing::Values(
        Damage{"backup_missing", [](auto&, const QString& b, auto) { QFile::remove(b); }, steps::BackupMatch::Missing},
        Damage{"backup_folder_missing", [](auto&, const QString& b, auto) { QFileInfo(b).dir().removeRecursively(); },
               steps::BackupMatch::Missing},
        Damage{"backup_grown", [](auto&, const QString& b, QByteArray c) { writeFile(b, c + "x"); },
               steps::BackupMatch::SizeDiffers},
        Damage{"backup_cut", [](auto&, const QString& b, QByteArray c) { writeFile(b, c.left(c.size() - 1)); },
               steps::BackupMatch::SizeDiffers},
        Damage{"one_byte_changed_late",
               [](auto&, const QString& b, QByteArray c) {
                   // Flips one bit in the last byte but one. The length stays the same, so the
                   // size check passes and only a digest that covers the file to its end can tell.
                   c[c.size() - 2] = char(c[c.size() - 2] ^ 1);
                   writeFile(b, c);
               },
               steps::BackupMatch::ContentDiffers},
        Damage{"one_byte_changed_in_the_first_chunk",
               [](auto&, const QString& b, QByteArray c) {
                   // Byte 5 is 5 * 131 = 655, or 0x8f in its low byte, and becomes 0x90. Together
                   // with the late change this shows that both ends of the file go into the
                   // digest.
                   c[5] = char(c[5] + 1);
                   writeFile(b, c);
               },
               steps::BackupMatch::ContentDiffers},
        Damage{"backup_is_a_folder",
               [](auto&, const QString& b, auto) {
                   // The file has to go first, since mkpath cannot make a folder where a file of
                   // that name stands. Something is then there but cannot be read as a backup,
                   // which is told apart from Missing.
                   QFile::remove(b);
                   QDir().mkpath(b);
               },
               steps::BackupMatch::Unreadable},
        Damage{"journal_empty", [](const QString& j, auto&, auto) { writeJournalBytes(j, {}); }, std::nullopt},
        Damage{"journal_garbage",
               [](const QString& j, auto&, auto) { writeJournalBytes(j, QByteArray("\x85\xff\x00\x81", 4)); },
               std::nullopt},
        Damage{"journal_cut_after_its_first_lines",
               [](const QString& j, auto&, auto) {
                   // The cut falls exactly between two lines, so what remains is well formed and
                   // only the missing entries give it away.
                   writeJournalBytes(j, readFile(j).left(readFile(j).indexOf("xxh3_128=")));
               },
               std::nullopt},
        Damage{
            "journal_of_another_format",
            [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 0, "corvel_ansa update journal 1")); },
            std::nullopt},
        Damage{"size_not_a_number",
               [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 2, "size=12k")); }, std::nullopt},
        Damage{"size_negative", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 2, "size=-1")); },
               std::nullopt},
        Damage{"digest_short",
               [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 3, "xxh3_128=abc")); },
               std::nullopt},
        Damage{"key_unknown",
               [](const QString& j, auto&, auto) {
                   // The added line is well formed and everything before it is valid, so the
                   // refusal comes from the key alone: the reader does not skip keys it does not
                   // know.
                   writeJournalBytes(j, readFile(j) + "blake2b256=" + QByteArray(64, 'a') + "\r\n");
               },
               std::nullopt},
        Damage{"key_twice", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 3, "size=1")); },
               std::nullopt},
        Damage{"journal_is_a_folder",
               [](const QString& j, auto&, auto) {
                   QFile::remove(j);
                   QDir().mkpath(j);
               },
               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// What the run knew about the database goes into the journal and comes back
// as it was; a journal of the version before reads with none of it.
TEST_F(Journal, KeepsWhereTheDatabaseStood) {
    std::optional<steps::UpdateJournal> journal = steps::DescribeBackup(backup);
    ASSERT_TRUE(journal);
    // The values are the database's creation stamp, its attachment ID and its next transaction.
    // The run entry below adds the script's name, the position when it began and the IDs of the
    // others attached.
    journal->atBackup = steps::DatabasePosition{0x30d2fb0000efcdLL, 41, 120};
    journal->run = steps::RunEntry{folder + "/SCRIPT/ML00868.sql", {0x30d2fb0000efcdLL, 45, 131}, {43, 46}};
    // The time of writing is not known in advance, so it is bracketed between this moment, less a
    // millisecond of slack, and the moment after reading. A stamp cut to whole seconds would
    // usually fall before the lower bound.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
    QString problem;
    std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journalPath, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->atBackup, journal->atBackup);
    EXPECT_EQ(read->run, journal->run);
    EXPECT_GE(read->written, before);
    EXPECT_LE(read->written, QDateTime::currentDateTimeUtc());

    // No one else attached: an empty list.
    journal->run->others.clear();
    ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
    // The key stays with an empty value. Leaving it out would not mean the same: a journal with a
    // run but without other_attachments is unreadable.
    EXPECT_TRUE(readFile(journalPath).contains("\r\nother_attachments=\r\n"));
    EXPECT_EQ(steps::ReadUpdateJournal(journalPath, problem).value().run, journal->run);

    // A script name with a line break would cut its line short.
    journal->run->script += "\nrun_attachment_id=1";
    EXPECT_FALSE(steps::WriteUpdateJournal(journalPath, *journal));

    // Written by hand as version 2 had it: format, backup, size and digest only. The relative
    // backup name is resolved against the journal's folder, so CheckBackup still finds the file.
    ASSERT_TRUE(writeFile(journalPath, "corvel_ansa update journal 2\r\nbackup=backup_br/br_bk01.gdb\r\nsize=" +
                                           QByteArray::number(content.size()) + "\r\nxxh3_128=" + journal->digest +
                                           "\r\n"));
    read = steps::ReadUpdateJournal(journalPath, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(steps::CheckBackup(*read), steps::BackupMatch::Matches);
    EXPECT_FALSE(read->atBackup);
    EXPECT_FALSE(read->run);
    EXPECT_FALSE(read->written.isValid());

    // Version 2 knew none of the later keys.
    ASSERT_TRUE(writeFile(journalPath, readFile(journalPath) + "backup_attachment_id=41\r\n"));
    EXPECT_FALSE(steps::ReadUpdateJournal(journalPath, problem));
}

namespace {

// A journal written with the database's positions, then one line changed.
class JournalPositions : public Journal, public ::testing::WithParamInterface<std::pair<const char*, QByteArray>> {};

}  // namespace

TEST_P(JournalPositions, ThatAreIncompleteOrMalformedMakeItUnreadable) {
    std::optional<steps::UpdateJournal> journal = steps::DescribeBackup(backup);
    ASSERT_TRUE(journal);
    journal->atBackup = steps::DatabasePosition{7, 41, 120};
    journal->run = steps::RunEntry{"/p/ML00868.sql", {7, 45, 131}, {}};
    ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
    const QByteArray key = GetParam().first;
    QList<QByteArray> lines = readFile(journalPath).split('\n');
    // The equals sign keeps the match to the whole key, so a longer key that begins with the same
    // text stays.
    lines.removeIf([&](const QByteArray& line) { return line.startsWith(key + "="); });
    // A null value leaves the key out, while an empty one, as in the second script case, puts it
    // back with nothing after the equals sign. For "+45" the line becomes run_attachment_id=+45,
    // which is refused although it could be parsed as a number.
    if (!GetParam().second.isNull()) lines.insert(1, key + "=" + GetParam().second + "\r");
    ASSERT_TRUE(writeFile(journalPath, lines.join('\n')));
    QString problem;
    EXPECT_FALSE(steps::ReadUpdateJournal(journalPath, problem));
    EXPECT_EQ(problem, "記録が欠けているか不正です。");
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalPositions,
                         ::testing::Values(std::pair<const char*, QByteArray>{"written", QByteArray()},
                                           std::pair<const char*, QByteArray>{"written", "yesterday"},
                                           std::pair<const char*, QByteArray>{"backup_attachment_id", QByteArray()},
                                           std::pair<const char*, QByteArray>{"backup_next_transaction", "-1"},
                                           std::pair<const char*, QByteArray>{"database_created", "12x"},
                                           std::pair<const char*, QByteArray>{"script", QByteArray()},
                                           std::pair<const char*, QByteArray>{"script", ""},
                                           std::pair<const char*, QByteArray>{"run_attachment_id", "+45"},
                                           std::pair<const char*, QByteArray>{"other_attachments", QByteArray()},
                                           std::pair<const char*, QByteArray>{"other_attachments", "43,,46"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so values
                             // such as "43,,46" cannot go in. The index keeps names distinct if a
                             // key gets a second malformed value; the empty script is
                             // script_malformed_6.
                             std::string name = std::string(info.param.first) +
                                                (info.param.second.isNull() ? "_missing" : "_malformed");
                             return name + "_" + std::to_string(info.index);
                         });

namespace {

// The interrupted run's record against the header of the file found now.
struct SinceCase {
    // A change to the baseline that the test sets up, and the verdict expected for it. Each case
    // alters only what it is about.
    const char* name;
    std::function<void(steps::UpdateJournal&, ibx::DatabaseHeader&)> change;
    steps::SinceInterruption since;
};

// Needs no files and so does not build on Journal: the assessment compares values held in memory.
class Since : public ::testing::TestWithParam<SinceCase> {};

}  // namespace

TEST_P(Since, TellsTheUpdatesOwnWorkFromAnyoneElses) {
    constexpr std::int64_t kCreated = 0x30d2fb0000efcdLL;
    steps::UpdateJournal journal;
    // The baseline in order: attachment 40 and transaction 118 at the backup, 43 and 125 when the
    // script began, 43 and 190 in the header now. Both counters only rise in a living database, so
    // a lower number now points to another file or an older state.
    journal.atBackup = steps::DatabasePosition{kCreated, 40, 118};
    journal.run = steps::RunEntry{"/p/ML00868.sql", {kCreated, 43, 125}, {}};
    ibx::DatabaseHeader header;
    header.created = kCreated;
    header.attachmentId = 43;      // the run's own is the last ID given out
    header.nextTransaction = 190;  // its script started many transactions
    steps::DatabaseNow now{header, QDateTime::currentDateTime()};
    GetParam().change(journal, *now.header);
    // change() gets a reference to the header and can alter it but not take it away, so this case
    // is applied here by name, after the call that still needs a header.
    if (QString(GetParam().name) == "header_unreadable") now.header.reset();
    EXPECT_EQ(steps::AssessSinceInterruption(journal, now), GetParam().since);
}

// Against the run's 43 and 125, a header at 43 and 125 is still the update alone, attachment 44
// means someone else, and transaction 124 means another file. An ID listed in others counts as
// someone else even when the header still says 43.
INSTANTIATE_TEST_SUITE_P(
    Journal, Since,
    ::testing::Values(SinceCase{"only_the_update", [](auto&, auto&) {}, steps::SinceInterruption::OnlyTheUpdate},
                      SinceCase{"nothing_since_its_last_entry", [](auto&, auto& h) { h.nextTransaction = 125; },
                                steps::SinceInterruption::OnlyTheUpdate},
                      SinceCase{"one_attachment_after_it", [](auto&, auto& h) { h.attachmentId = 44; },
                                steps::SinceInterruption::OtherAttachments},
                      SinceCase{"reopened_by_the_server_for_someone", [](auto&, auto& h) { h.attachmentId = 47; },
                                steps::SinceInterruption::OtherAttachments},
                      SinceCase{"someone_attached_while_it_ran", [](auto& j, auto&) { j.run->others = {42}; },
                                steps::SinceInterruption::OtherAttachments},
                      SinceCase{"another_database", [](auto&, auto& h) { h.created += 1; },
                                steps::SinceInterruption::NotTheDatabase},
                      SinceCase{"ran_on_another_database", [](auto& j, auto&) { j.run->position.created += 1; },
                                steps::SinceInterruption::NotTheDatabase},
                      SinceCase{"an_older_copy_of_it",
                                [](auto&, auto& h) {
                                    // Both numbers lie below the backup's own 40 and 118, so this
                                    // file is from before the backup was taken.
                                    h.attachmentId = 39;
                                    h.nextTransaction = 110;
                                },
                                steps::SinceInterruption::NotTheDatabase},
                      SinceCase{"fewer_transactions_than_it_saw", [](auto&, auto& h) { h.nextTransaction = 124; },
                                steps::SinceInterruption::NotTheDatabase},
                      SinceCase{"run_attachment_not_after_the_backup",
                                [](auto& j, auto& h) {
                                    // The run has to attach after the backup, so its ID must be
                                    // above 40. The header is set to 40 as well, so that it agrees
                                    // with the run and the contradiction lies between the run and
                                    // the backup.
                                    j.run->position.attachmentId = 40;
                                    h.attachmentId = 40;
                                },
                                steps::SinceInterruption::NotTheDatabase},
                      SinceCase{"the_backup_already_back",
                                [](auto&, auto& h) {
                                    // Also below the run's 43 and 125, but exactly the backup's
                                    // position: the file is the restored backup, and nobody has
                                    // attached since.
                                    h.attachmentId = 40;
                                    h.nextTransaction = 118;
                                },
                                steps::SinceInterruption::OnlyTheUpdate},
                      SinceCase{"header_unreadable", [](auto&, auto&) {}, steps::SinceInterruption::NotRecorded},
                      SinceCase{"journal_of_the_version_before",
                                [](auto& j, auto&) {
                                    // With neither position recorded there is nothing to compare.
                                    // Dropping only the run, as the next case does, gives
                                    // NoScriptBegan instead.
                                    j.atBackup.reset();
                                    j.run.reset();
                                },
                                steps::SinceInterruption::NotRecorded},
                      SinceCase{"no_script_began",
                                [](auto& j, auto& h) {
                                    j.run.reset();
                                    // Fifty attachments past the backup, yet the verdict is not
                                    // OtherAttachments: without a run entry, the missing script
                                    // start decides.
                                    h.attachmentId = 90;
                                },
                                steps::SinceInterruption::NoScriptBegan}),
    [](const auto& info) { return std::string(info.param.name); });

// How its update ended: read back as written; an unknown end makes the
// journal unreadable, and a version 3 journal (no end) is still read.
TEST_F(Journal, RecordsHowItsUpdateEnded) {
    steps::UpdateJournal journal = written();
    QString problem;
    EXPECT_FALSE(steps::ReadUpdateJournal(journalPath, problem)->ended);
    // Each pass overwrites the journal of the one before. Untouched has to stay last, since the
    // checks after the loop look for ended=untouched in the file it leaves.
    for (const steps::UpdateEnd end :
         {steps::UpdateEnd::Updated, steps::UpdateEnd::PutBack, steps::UpdateEnd::Untouched}) {
        journal.ended = end;
        ASSERT_TRUE(steps::WriteUpdateJournal(journalPath, journal));
        const std::optional<steps::UpdateJournal> read = steps::ReadUpdateJournal(journalPath, problem);
        ASSERT_TRUE(read) << problem.toStdString();
        EXPECT_EQ(read->ended, end);
    }
    const QByteArray bytes = readFile(journalPath);
    // Guards the replacements below: if the text were not there, they would change nothing and the
    // journal would stay readable for the wrong reason.
    ASSERT_TRUE(bytes.contains("ended=untouched\r\n"));
    QByteArray unknown = bytes;
    unknown.replace("ended=untouched", "ended=maybe");
    ASSERT_TRUE(writeFile(journalPath, unknown));
    EXPECT_FALSE(steps::ReadUpdateJournal(journalPath, problem));
    // A version 3 journal knows no end: one that names it is not of that version.
    QByteArray version3 = bytes;
    version3.replace("corvel_ansa update journal 4", "corvel_ansa update journal 3");
    ASSERT_TRUE(writeFile(journalPath, version3));
    EXPECT_FALSE(steps::ReadUpdateJournal(journalPath, problem));
    // Only the line with the end is taken out, and the journal becomes readable, which shows that
    // this line alone caused the refusal above.
    version3.replace("ended=untouched\r\n", "");
    ASSERT_TRUE(writeFile(journalPath, version3));
    EXPECT_TRUE(steps::ReadUpdateJournal(journalPath, problem)) << problem.toStdString();
}
