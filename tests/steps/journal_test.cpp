// The update journal on real files: what is written is read back and
// matches its backup; a backup that is gone or changed, or a journal that
// is not one, is told apart.

#include "testdata.h"
#include "core/platform/cp932.h"
#include "core/platform/files.h"
#include "core/platform/lasterror.h"
#include "core/steps/updatejournal.h"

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

// Members are set up in declaration order, each path built from the one before it, so their order
// matters. The backup lies below the database's own folder, which lets the journal name it
// relative to itself. No database file is made: the tests need only its path.
class Journal : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + "/給与データ";
    QString database = folder + "/orvane.gdb";
    QString journalPath = steps::UpdateJournalPath(database);
    QString backup = folder + "/backup_br/br_bk01.gdb";
    // Over one read chunk, so the digest covers chunk joins.
    QByteArray content = [] {
        // 3 MiB and 17 bytes, so the last read of a file taken in even-sized chunks is a short
        // one.
        QByteArray data(3 * 1024 * 1024 + 17, '\0');
        // The low byte of i * 131 repeats after 256 bytes; the XOR with i >> 9 shifts it from one
        // 512-byte block to the next, so byte 0 is 0 and byte 512 is 1. The pattern as a whole
        // comes round after 128 KiB.
        for (qsizetype i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 9));
        return data;
    }();

    void SetUp() override { ASSERT_TRUE(writeFile(backup, content)); }
    // Runs even when an ASSERT ended the test early, so an injected fault cannot reach the next
    // test.
    void TearDown() override { platform::injectWriteFault(-1, 0); }

    // Uses EXPECT because ASSERT returns without a value and so fits only void functions. The
    // journal describes the backup as it is at this moment; tests that change the backup do so
    // afterwards.
    steps::UpdateJournal written() {
        const std::optional<steps::UpdateJournal> journal = steps::DescribeBackup(backup);
        EXPECT_TRUE(journal.has_value());
        EXPECT_TRUE(steps::WriteUpdateJournal(journalPath, *journal));
        return *journal;
    }
    // Subfolders are left out, so backup_br does not show; hidden files are included, so a
    // temporary file with a leading dot would.
    QStringList folderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

TEST_F(Journal, IsWrittenBesideTheDatabaseAndReadBackMatching) {
    EXPECT_EQ(journalPath, folder + "/orvane.gdb.update-journal");
    EXPECT_FALSE(steps::UpdateJournalExists(journalPath));

    const steps::UpdateJournal journal = written();
    EXPECT_EQ(journal.size, content.size());
    // Hashes the content from memory in a single call; the digest taken from the file must equal
    // it however the reads were divided.
    platform::ContentHasher hasher;
    hasher.add(content.constData(), static_cast<std::size_t>(content.size()));
    EXPECT_EQ(journal.digest, hasher.result().hex);
    // The line break on both sides pins the digest to a whole line that is not the first, ended by
    // CR LF.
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
    // Journal and backup move together and the old path is gone, so a journal that held the full
    // path would now report its backup as missing.
    ASSERT_TRUE(QDir().rename(folder, moved));
    const std::optional<steps::UpdateJournal> again =
        steps::ReadUpdateJournal(moved + "/orvane.gdb.update-journal", problem);
    ASSERT_TRUE(again) << problem.toStdString();
    EXPECT_EQ(again->backupFile, moved + "/backup_br/br_bk01.gdb");
    EXPECT_EQ(steps::CheckBackup(*again), steps::BackupMatch::Matches);
}

TEST_F(Journal, ABackupElsewhereIsNamedInFullInCodePage932) {
    // Beside the database's folder, not below it, so the journal has to carry the full path.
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
    // Only the name differs from the description written above, so the refusal can come from
    // nothing else.
    EXPECT_FALSE(steps::WriteUpdateJournal(journalPath, *journal));
    EXPECT_EQ(platform::lastError(), EILSEQ);
    // value() throws when the read fails, so a damaged journal fails the test here too.
    EXPECT_EQ(steps::ReadUpdateJournal(journalPath, problem).value().backupFile, elsewhere) << "the journal before stays";
}

// A write that fails part-way leaves the journal before it whole and no
// temporary file.
TEST_F(Journal, AFailedWriteLeavesThePreviousJournal) {
    written();
    const QByteArray before = readFile(journalPath);
    // Four more bytes change both size and digest, so the new journal's bytes cannot equal the old
    // one's by chance.
    ASSERT_TRUE(writeFile(backup, content + "more"));
    const std::optional<steps::UpdateJournal> changed = steps::DescribeBackup(backup);
    ASSERT_TRUE(changed);
    // Early enough to strike inside the journal, whose digest line alone is longer than 20
    // characters. The fault is spent by the failing write: the later write succeeds without a call
    // to clear it.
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
    EXPECT_FALSE(steps::DescribeBackup(folder + "/none.gdb"));
    EXPECT_EQ(platform::lastError(), ENOENT);
    // The folder exists, so it must be told apart from a missing file by its error code, not only
    // by the empty result.
    EXPECT_FALSE(steps::DescribeBackup(folder + "/backup_br"));
    EXPECT_EQ(platform::lastError(), EISDIR);
}

namespace {

struct Damage {
    const char* name;
    // The content comes by value, so a case can alter bytes in its own copy and write that out.
    std::function<void(const QString& journal, const QString& backup, QByteArray content)> apply;
    // The backup's verdict, or none when the journal itself cannot be read.
    std::optional<steps::BackupMatch> verdict;
};

void writeJournalBytes(const QString& journal, const QByteArray& bytes) { ASSERT_TRUE(writeFile(journal, bytes)); }

// The journal's lines with one replaced.
QByteArray withLine(const QString& journal, int index, const QByteArray& line) {
    // Splitting at LF leaves the CR on each line and an empty last piece after the final line
    // break, so joining gives the untouched lines back byte for byte. The cases use index 0 for
    // the format line, 2 for the size and 3 for the digest.
    QList<QByteArray> lines = readFile(journal).split('\n');
    lines[index] = line + "\r";
    return lines.join('\n');
}

// Journal is already a test fixture, so only the parameter interface is added; deriving from
// TestWithParam would bring in the Test base twice.
class JournalDamage : public Journal, public ::testing::WithParamInterface<Damage> {};

}  // namespace

TEST_P(JournalDamage, IsToldApartFromAMatch) {
    written();
    GetParam().apply(journalPath, backup, content);
    // Holds for a folder in the journal's place as well: a damaged journal must count as present,
    // or it would pass for no journal at all.
    ASSERT_TRUE(steps::UpdateJournalExists(journalPath));
    QString problem;
    const std::optional<steps::UpdateJournal> journal = steps::ReadUpdateJournal(journalPath, problem);
    // Without a readable journal there is nothing to check a backup against, so the case ends at
    // the reason given in problem.
    if (!GetParam().verdict) {
        EXPECT_FALSE(journal);
        EXPECT_FALSE(problem.isEmpty());
        return;
    }
    ASSERT_TRUE(journal) << problem.toStdString();
    EXPECT_EQ(steps::CheckBackup(*journal), *GetParam().verdict);
}

// The two size cases miss the recorded 3145745 bytes by one in either direction, while the content
// cases keep the size and leave only the digest to tell. The journal cases spoil one thing at a
// time where they can; key_twice puts a second size line in the digest's place, so the digest is
// gone too.
INSTANTIATE_TEST_SUITE_P(Cases, JournalDamage, ::testing::Values(
    Damage{"backup_missing", [](auto&, const QString& b, auto) { QFile::remove(b); }, steps::BackupMatch::Missing},
    Damage{"backup_folder_missing", [](auto&, const QString& b, auto) { QFileInfo(b).dir().removeRecursively(); },
           steps::BackupMatch::Missing},
    Damage{"backup_grown", [](auto&, const QString& b, QByteArray c) { writeFile(b, c + "x"); },
           steps::BackupMatch::SizeDiffers},
    Damage{"backup_cut", [](auto&, const QString& b, QByteArray c) { writeFile(b, c.left(c.size() - 1)); },
           steps::BackupMatch::SizeDiffers},
    Damage{"one_byte_changed_late", [](auto&, const QString& b, QByteArray c) {
               // This byte is at 3 MiB + 15, inside the 17-byte tail, so a digest that dropped a
               // short last read would miss the change.
               c[c.size() - 2] = char(c[c.size() - 2] ^ 1);
               writeFile(b, c);
           }, steps::BackupMatch::ContentDiffers},
    Damage{"one_byte_changed_in_the_first_chunk", [](auto&, const QString& b, QByteArray c) {
               c[5] = char(c[5] + 1);
               writeFile(b, c);
           }, steps::BackupMatch::ContentDiffers},
    Damage{"backup_is_a_folder", [](auto&, const QString& b, auto) { QFile::remove(b); QDir().mkpath(b); },
           steps::BackupMatch::Unreadable},
    Damage{"journal_empty", [](const QString& j, auto&, auto) { writeJournalBytes(j, {}); }, std::nullopt},
    Damage{"journal_garbage", [](const QString& j, auto&, auto) { writeJournalBytes(j, QByteArray("\x85\xff\x00\x81", 4)); },
           std::nullopt},
    Damage{"journal_cut_after_its_first_lines", [](const QString& j, auto&, auto) {
               // What remains are whole, well-formed lines; only the absent digest shows that the
               // journal was cut.
               writeJournalBytes(j, readFile(j).left(readFile(j).indexOf("xxh3_128=")));
           }, std::nullopt},
    Damage{"journal_of_another_format", [](const QString& j, auto&, auto) {
               writeJournalBytes(j, withLine(j, 0, "corvel_ansa update journal 1"));
           }, std::nullopt},
    Damage{"size_not_a_number", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 2, "size=12k")); },
           std::nullopt},
    Damage{"size_negative", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 2, "size=-1")); },
           std::nullopt},
    Damage{"digest_short", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 3, "xxh3_128=abc")); },
           std::nullopt},
    Damage{"key_unknown", [](const QString& j, auto&, auto) {
               // The lines before it stay valid, so this shows that an unknown key is refused, not
               // skipped.
               writeJournalBytes(j, readFile(j) + "blake2b256=" + QByteArray(64, 'a') + "\r\n");
           }, std::nullopt},
    Damage{"key_twice", [](const QString& j, auto&, auto) { writeJournalBytes(j, withLine(j, 3, "size=1")); },
           std::nullopt},
    Damage{"journal_is_a_folder", [](const QString& j, auto&, auto) { QFile::remove(j); QDir().mkpath(j); },
           std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
