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
    p.start(program, {"-h", "-user", QString::fromStdString(login.user), "-password", QString::fromStdString(login.password),
                      QString::fromStdString(path)});
    // False after 30 seconds, and also when the program could not be started at all.
    if (!p.waitForFinished(30000)) throw std::runtime_error("fbstat did not end");
    std::map<QString, QString> values;
    // Takes a leading tab, a name of letters and blanks, more tabs and the rest of the line: a
    // tab, "Page size", two tabs and "4096" give the pair "Page size" and "4096". Lines of another
    // shape are skipped.
    static const QRegularExpression line("^\\t([A-Za-z ]+?)\\t+(.*)$");
    for (const QString& text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch()) values[m.captured(1)] = m.captured(2).trimmed();
    }
    return values;
}

}  // namespace

TEST(DatabaseHeaderFile, HoldsWhatTheServerAndFbstatSay) {
    // The server creates the file here and this process then reads it directly, so both need
    // access to the folder.
    fbtest::ServerFolder folder;
    const std::string path = folder.file("header.fdb");
    fbtest::createDatabaseOnServer(path);
    fbtest::DropGuard drop(fbtest::serverName(path));

    TIBDatabase database;
    ibxtest::connect(database, fbtest::serverName(path));
    TIBDatabaseInfo info;
    info.SetDatabase(&database);
    const TIBDatabaseInfo::Counters at = info.Position();
    EXPECT_EQ(std::to_string(at.attachmentId), ibxtest::scalar(database, "select CURRENT_CONNECTION from RDB$DATABASE"));

    // The attachment ID is on disk as soon as the attachment exists.
    std::optional<DatabaseHeader> header = headerOf(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attachmentId, static_cast<std::uint64_t>(at.attachmentId));
    EXPECT_EQ(header->created, at.created);
    database.Close();

    header = headerOf(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->attachmentId, static_cast<std::uint64_t>(at.attachmentId)) << "closing takes no ID";
    // Not an equality: the select above ran in a transaction of its own after Position() was
    // taken, so the number on disk may already be higher.
    EXPECT_GE(header->nextTransaction, static_cast<std::uint64_t>(at.nextTransaction));
    EXPECT_EQ(header->pageSize, 4096);
    EXPECT_EQ(header->odsMajor, 12);

    // Looking up a name that was not printed yields an empty string, so a missing line fails its
    // comparison below.
    std::map<QString, QString> fbstat = fbstatHeader(path);
    EXPECT_EQ(fbstat["Next attachment ID"], QString::number(header->attachmentId));
    EXPECT_EQ(fbstat["Next transaction"], QString::number(header->nextTransaction));
    EXPECT_EQ(fbstat["Oldest transaction"], QString::number(header->oldestTransaction));
    EXPECT_EQ(fbstat["Oldest active"], QString::number(header->oldestActive));
    EXPECT_EQ(fbstat["Oldest snapshot"], QString::number(header->oldestSnapshot));
    EXPECT_EQ(fbstat["Page size"], QString::number(header->pageSize));
    EXPECT_EQ(fbstat["ODS version"], QStringLiteral("%1.%2").arg(header->odsMajor).arg(header->odsMinor));
    // Bit 0x10 of the flags stands for dialect 3, and bit 0x2, tested next, for forced writes.
    EXPECT_EQ(fbstat["Database dialect"], (header->flags & 0x10) ? "3" : "1");
    EXPECT_EQ(fbstat["Attributes"].contains("force write"), (header->flags & 0x2) != 0);

    // Any other attachment takes a later ID and starts transactions.
    const DatabaseHeader before = *header;
    // Goes through a connection of its own, opened and closed within the call, so the counters
    // have moved by the time the header is read again.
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

// Sets the fields the parser insists on plus two counters and leaves the rest zero. Numbers are
// stored low byte first, so 0x00 0x20 is 0x2000, or 8192.
QByteArray validPage() {
    QByteArray page(4096, '\0');
    page[0] = 1;                                 // header page
    page[16] = 0x00, page[17] = 0x20;            // 8192 bytes a page
    page[18] = 12, page[19] = char(0x80);        // on-disk structure 12, Firebird's own
    page[36] = 7;                                // next transaction 7
    page[52] = 9;                                // attachment ID 9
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
    const std::optional<DatabaseHeader> header =
        parseDatabaseHeader(reinterpret_cast<const unsigned char*>(page.constData()), static_cast<std::size_t>(page.size()));
    EXPECT_EQ(header.has_value(), GetParam().isHeader);
}

// kDatabaseHeaderBytes is the exact limit: that many bytes are enough, although the page claims
// 8192, and one fewer is refused. A page size of 1024 is a power of two and still refused, so
// there is a lower bound besides that check.
INSTANTIATE_TEST_SUITE_P(DatabaseHeader, HeaderPageBytes, ::testing::Values(
    HeaderBytes{"header_of_structure_12", [](QByteArray&) {}, true},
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
    page[116] = 2;          // attachment ID, high word
    page[120] = 1;          // next transaction, high 16 bits
    page[122] = 3;          // oldest interesting
    const std::optional<DatabaseHeader> header =
        parseDatabaseHeader(reinterpret_cast<const unsigned char*>(page.constData()), static_cast<std::size_t>(page.size()));
    ASSERT_TRUE(header);
    // The high word counts in steps of 2^32: 2 * 4294967296 + 9 = 8589934601.
    EXPECT_EQ(header->attachmentId, (std::uint64_t{2} << 32) + 9);
    EXPECT_EQ(header->nextTransaction, (std::uint64_t{1} << 32) + 7);
    // validPage() leaves the low word of this counter zero, so the high word alone gives 3 * 2^32
    // = 12884901888.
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
