// The header page read from a database file: the same counters the server
// reports to an attachment and Firebird's own fbstat -h prints, and no
// header made up from a file that is not a Firebird 3 database.

#include "ibxtest.h"

#include "core/ibx/dbheader.h"
#include "core/settings/connection.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>

using namespace ibx;

namespace {

// Reads the header page straight from a database file and compares it with what the server tells
// an attachment and what fbstat prints; further tests parse hand-built pages. Tests on files go
// through headerOf(), while the page tests give the bytes of validPage(), changed in places, to
// parseDatabaseHeader(). A refused header is an empty optional. In the server test the order of
// steps matters, because a new attachment moves the counters on: fbstat is compared before another
// connection is made.
std::optional<DatabaseHeader> headerOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<DatabaseHeader> header = readDatabaseHeader(fd);
    ::close(fd);
    return header;
}

// "Name<tabs>value" lines of fbstat -h (Debian's name for gstat).
std::map<QString, QString> fbstatHeader(const std::string& path) {
    QString program = QStandardPaths::findExecutable("fbstat");
    if (program.isEmpty()) program = QStandardPaths::findExecutable("gstat");
    if (program.isEmpty()) throw std::runtime_error("neither fbstat nor gstat found: is Firebird installed?");
    const settings::Login login = settings::databaseLogin();
    QProcess p;
    p.start(program, {"-h", "-user", QString::fromStdString(login.user), "-password",
                      QString::fromStdString(login.password), QString::fromStdString(path)});
    if (!p.waitForFinished(30000)) throw std::runtime_error("fbstat did not end");
    std::map<QString, QString> values;
    static const QRegularExpression line("^\\t([A-Za-z ]+?)\\t+(.*)$");
    for (const QString& text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch()) values[m.captured(1)] = m.captured(2).trimmed();
    }
    return values;
}

}  // namespace

TEST(DatabaseHeaderFile, HoldsWhatTheServerAndFbstatSay) {
    fbtest::ServerFolder folder;
    const std::string path = folder.file("header.fdb");
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop(fbtest::serverName(path));

    TIBDatabase database;
    ibxtest::connect(database, fbtest::serverName(path));
    TIBDatabaseInfo info;
    info.SetDatabase(&database);
    const TIBDatabaseInfo::Counters at = info.Position();
    EXPECT_EQ(std::to_string(at.attachmentId),
              ibxtest::scalar(database, "select CURRENT_CONNECTION from RDB$DATABASE"));

    // The attachment ID is on disk as soon as the attachment exists.
    std::optional<DatabaseHeader> header = headerOf(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attachmentId, static_cast<std::uint64_t>(at.attachmentId));
    EXPECT_EQ(header->created, at.created);
    database.Close();

    header = headerOf(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attachmentId, static_cast<std::uint64_t>(at.attachmentId)) << "closing takes no ID";
    EXPECT_GE(header->nextTransaction, static_cast<std::uint64_t>(at.nextTransaction));
    EXPECT_EQ(header->pageSize, 4096);
    EXPECT_EQ(header->odsMajor, 12);

    std::map<QString, QString> fbstat = fbstatHeader(path);
    EXPECT_EQ(fbstat["Next attachment ID"], QString::number(header->attachmentId));
    EXPECT_EQ(fbstat["Next transaction"], QString::number(header->nextTransaction));
    EXPECT_EQ(fbstat["Oldest transaction"], QString::number(header->oldestTransaction));
    EXPECT_EQ(fbstat["Oldest active"], QString::number(header->oldestActive));
    EXPECT_EQ(fbstat["Oldest snapshot"], QString::number(header->oldestSnapshot));
    EXPECT_EQ(fbstat["Page size"], QString::number(header->pageSize));
    EXPECT_EQ(fbstat["ODS version"], QStringLiteral("%1.%2").arg(header->odsMajor).arg(header->odsMinor));
    EXPECT_EQ(fbstat["Database dialect"], (header->flags & 0x10) ? "3" : "1");
    EXPECT_EQ(fbstat["Attributes"].contains("force write"), (header->flags & 0x2) != 0);

    // Any other attachment takes a later ID and starts transactions.
    const DatabaseHeader before = *header;
    EXPECT_EQ(ibxtest::scalarOn(fbtest::serverName(path), "select 1 from RDB$DATABASE"), "1");
    header = headerOf(path);
    ASSERT_TRUE(header);
    EXPECT_GT(header->attachmentId, before.attachmentId);
    EXPECT_GT(header->nextTransaction, before.nextTransaction);
    EXPECT_EQ(header->created, before.created);
}

namespace {

struct HeaderBytes {
    const char* name;
    // Works on a valid page in place, and may shorten or replace it as well as set single bytes.
    std::function<void(QByteArray&)> change;
    bool isHeader;
};

class HeaderPageBytes : public ::testing::TestWithParam<HeaderBytes> {};

QByteArray validPage() {
    QByteArray page(4096, '\0');
    page[0] = 1;                           // header page
    page[16] = 0x00, page[17] = 0x20;      // 8192 bytes a page
    page[18] = 12, page[19] = char(0x80);  // on-disk structure 12, Firebird's own
    page[36] = 7;                          // next transaction 7
    page[52] = 9;                          // attachment ID 9
    return page;
}

// Low byte first: 6000 is 0x1770, so 0x70 goes to `at` and 0x17 to the byte after it. The value
// must fit 16 bits and both positions must lie inside the page.
void put16(QByteArray& page, int at, int value) {
    page[at] = char(value & 0xff);
    page[at + 1] = char(value >> 8);
}

}  // namespace

TEST_P(HeaderPageBytes, AreReadOnlyAsAFirebird3Header) {
    QByteArray page = validPage();
    GetParam().change(page);
    const std::optional<DatabaseHeader> header = parseDatabaseHeader(
        reinterpret_cast<const unsigned char*>(page.constData()), static_cast<std::size_t>(page.size()));
    EXPECT_EQ(header.has_value(), GetParam().isHeader);
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseHeader, HeaderPageBytes,
    ::testing::Values(HeaderBytes{"header_of_structure_12", [](QByteArray&) {}, true},
                      HeaderBytes{"only_the_fixed_part", [](QByteArray& p) { p.truncate(kDatabaseHeaderBytes); }, true},
                      HeaderBytes{"one_byte_short", [](QByteArray& p) { p.truncate(kDatabaseHeaderBytes - 1); }, false},
                      HeaderBytes{"empty_file", [](QByteArray& p) { p.clear(); }, false},
                      HeaderBytes{"data_page", [](QByteArray& p) { p[0] = 5; }, false},
                      HeaderBytes{"structure_11_of_firebird_2", [](QByteArray& p) { p[18] = 11; }, false},
                      HeaderBytes{"structure_without_firebirds_mark", [](QByteArray& p) { p[19] = 0; }, false},
                      HeaderBytes{"page_size_not_a_power_of_two", [](QByteArray& p) { put16(p, 16, 6000); }, false},
                      HeaderBytes{"page_size_1024", [](QByteArray& p) { put16(p, 16, 1024); }, false},
                      HeaderBytes{"text_file", [](QByteArray& p) { p = QByteArray(4096, 'x'); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Counters past 32 bits take their high words from the end of the fixed part.
TEST(DatabaseHeader, CountersPast32BitsJoinTheirHighWords) {
    QByteArray page = validPage();
    page[116] = 2;  // attachment ID, high word
    page[120] = 1;  // next transaction, high 16 bits
    page[122] = 3;  // oldest interesting
    const std::optional<DatabaseHeader> header = parseDatabaseHeader(
        reinterpret_cast<const unsigned char*>(page.constData()), static_cast<std::size_t>(page.size()));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attachmentId, (std::uint64_t{2} << 32) + 9);
    EXPECT_EQ(header->nextTransaction, (std::uint64_t{1} << 32) + 7);
    EXPECT_EQ(header->oldestTransaction, std::uint64_t{3} << 32);
    EXPECT_EQ(header->pageSize, 8192);
}

TEST(DatabaseHeader, AFileThatIsNoDatabaseSaysEinval) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/plain.txt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Longer than the fixed part of a header, so the file is refused for its content and not for
    // its length.
    f.write(QByteArray(8192, 'a'));
    f.close();
    // Cleared first, since an EINVAL left by an earlier call would let the check below pass by
    // itself.
    errno = 0;
    EXPECT_FALSE(headerOf(QFile::encodeName(path).toStdString()));
    EXPECT_EQ(errno, EINVAL);
}

namespace {

// A database put into a backup state by Firebird's own means, and what the
// header reader and fbstat -h (Firebird's own reading of the file) make of
// it.  A merge that was cut off cannot be had from a running server: the
// flags of a plain copy of a locked database are set as the server sets them
// when it begins the merge.
struct LockCase {
    const char* name;
    bool namedDelta;  // the database names a difference file of its own
    std::function<std::string(const std::string& path, const fbtest::ServerFolder&)> arrange;  // the file to read
    BackupState state;
    const char* attribute;  // in fbstat's "Attributes", empty: none about the backup
};

class BackupLockStates : public ::testing::TestWithParam<LockCase> {};

std::string lockedCopy(const std::string& path, const fbtest::ServerFolder& folder, unsigned bits) {
    fbtest::nbackup("-L", path);
    const std::string copy = folder.file("copy.fdb");
    if (!QFile::copy(QString::fromStdString(path), QString::fromStdString(copy)))
        throw std::runtime_error("cannot copy " + path);
    fbtest::setHeaderFlags(copy, 0x0C00, bits);
    return copy;
}

}  // namespace

TEST_P(BackupLockStates, AreReadFromTheHeaderWithTheirDelta) {
    const LockCase& c = GetParam();
    fbtest::ServerFolder folder;
    const std::string path = folder.file("locked.fdb");
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop(fbtest::serverName(path));
    const std::string named = folder.file("elsewhere.delta");
    if (c.namedDelta) fbtest::execute(fbtest::serverName(path), {"ALTER DATABASE ADD DIFFERENCE FILE '" + named + "'"});

    const std::string file = c.arrange(path, folder);
    const std::optional<DatabaseHeader> header = headerOf(file);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->backupState, c.state);
    EXPECT_EQ(header->differenceFile, c.namedDelta ? named : "");
    EXPECT_EQ(deltaFileOf(path, *header), c.namedDelta ? named : path + ".delta");
    // In the lock the server keeps the newest pages in that very file.
    if (c.state == BackupState::Stalled) {
        EXPECT_TRUE(QFile::exists(QString::fromStdString(deltaFileOf(path, *header))));
    }

    const QString attributes = fbstatHeader(file)["Attributes"];
    if (*c.attribute)
        EXPECT_TRUE(attributes.contains(c.attribute)) << attributes.toStdString();
    else
        EXPECT_FALSE(attributes.contains("backup")) << attributes.toStdString();
    const std::optional<DatabaseHeader> original = headerOf(path);
    if (original && original->backupState == BackupState::Stalled) fbtest::nbackup("-N", path);
}

namespace {

// The variable part: the backup GUID's entry, then the difference file's,
// then the end mark, with the header's own record of where that mark is.
QByteArray pageNaming(const QByteArray& name, int endMark) {
    QByteArray page = validPage();
    QByteArray entries;
    entries += char(7), entries += char(16), entries += QByteArray(16, 'g');
    entries += char(6), entries += char(name.size()), entries += name;
    page.replace(kDatabaseHeaderBytes, entries.size(), entries);
    put16(page, 66, endMark < 0 ? kDatabaseHeaderBytes + int(entries.size()) : endMark);
    return page;
}

std::string differenceFileIn(const QByteArray& page, std::size_t size) {
    const std::optional<DatabaseHeader> header =
        parseDatabaseHeader(reinterpret_cast<const unsigned char*>(page.constData()), size);
    return header ? header->differenceFile : "<no header>";
}

}  // namespace

// The name is read only within the variable part and the bytes given: an end
// mark past them, or an entry running past the mark, names nothing.
TEST(DatabaseHeader, TheDifferenceFileIsReadWithinTheVariablePart) {
    const QByteArray name = "/srv/brellic/orvane.delta";
    const int end = kDatabaseHeaderBytes + 18 + 2 + int(name.size());
    EXPECT_EQ(differenceFileIn(pageNaming(name, -1), 4096), name.toStdString());
    EXPECT_EQ(differenceFileIn(pageNaming(name, end - 1), 4096), "") << "the entry runs past the end mark";
    EXPECT_EQ(differenceFileIn(pageNaming(name, 5000), 4096), name.toStdString()) << "a mark past the bytes given";
    EXPECT_EQ(differenceFileIn(pageNaming(name, -1), std::size_t(end - 1)), "") << "the name cut off";
    EXPECT_EQ(differenceFileIn(pageNaming(name, -1), kDatabaseHeaderBytes), "") << "only the fixed part";
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseHeader, BackupLockStates,
    ::testing::Values(
        LockCase{"new_database", false, [](const std::string& p, const auto&) { return p; }, BackupState::Normal, ""},
        LockCase{"nbackup_lock", false,
                 [](const std::string& p, const auto&) {
                     fbtest::nbackup("-L", p);
                     return p;
                 },
                 BackupState::Stalled, "backup lock"},
        LockCase{"nbackup_lock_ended", false,
                 [](const std::string& p, const auto&) {
                     fbtest::nbackup("-L", p);
                     fbtest::nbackup("-N", p);
                     return p;
                 },
                 BackupState::Normal, ""},
        LockCase{"begin_backup", false,
                 [](const std::string& p, const auto&) {
                     fbtest::execute(fbtest::serverName(p), {"ALTER DATABASE BEGIN BACKUP"});
                     return p;
                 },
                 BackupState::Stalled, "backup lock"},
        LockCase{"begin_backup_with_a_named_delta", true,
                 [](const std::string& p, const auto&) {
                     fbtest::execute(fbtest::serverName(p), {"ALTER DATABASE BEGIN BACKUP"});
                     return p;
                 },
                 BackupState::Stalled, "backup lock"},
        LockCase{
            "end_backup", true,
            [](const std::string& p, const auto&) {
                fbtest::execute(fbtest::serverName(p), {"ALTER DATABASE BEGIN BACKUP", "ALTER DATABASE END BACKUP"});
                return p;
            },
            BackupState::Normal, ""},
        LockCase{"merge_cut_off", false, [](const std::string& p, const auto& f) { return lockedCopy(p, f, 0x0800); },
                 BackupState::Merge, "backup merge"},
        LockCase{"both_bits", false, [](const std::string& p, const auto& f) { return lockedCopy(p, f, 0x0C00); },
                 BackupState::Invalid, "wrong backup state"}),
    [](const auto& info) { return std::string(info.param.name); });
