// Writing DBNAME: the bytes the product expects, what an existing file
// keeps, and failures that must leave the old file in place.

#include "fixture.h"

#include "core/config/conffile.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

using namespace config;

namespace {

// Stops before PARAMS, so that each test can give its own parameters and rows. It serves both as
// expected output and as the start of an input file.
#define PACKET_HEAD XML_DECL "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" DBNAME_FIELD "</FIELDS>"

// Caps the size of files this process writes, as a full disk would; root is
// bound by it as well.  Writes past it fail with EFBIG instead of a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The signal is ignored before the limit is lowered; its default action would end the test
        // program at the first write that is too long.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Just the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is lifted first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    // A copy would put the old limit and handler back a second time, possibly in the middle of
    // another limit.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
};

}  // namespace

TEST_F(ConfigFileTest, NewFileHasTheProductFormWithEveryReplacement) {
    const QString file = path();
    const QString value = QString::fromUtf8("D:\\給与\\表\\A&B <'x'> \"y\"\tz\r\n.gdb");
    writeDbName(file, QStringLiteral(" \t") + value + QStringLiteral(" \r\n"));

    EXPECT_EQ(bytesOf(file),
              QByteArray(PACKET_HEAD "<PARAMS/></METADATA><ROWDATA><ROW DBNAME=\"D:&#092;" SJIS_KYUYO "&#092;" SJIS_HYO
                                     "&#092;A&amp;B &lt;&apos;x&apos;&gt; &quot;y&quot;"
                                     "&#009;z&#013;&#010;.gdb\"/></ROWDATA></DATAPACKET>"));
    EXPECT_EQ(readDbName(file), value);
}

TEST_F(ConfigFileTest, ProductFileIsRewrittenWithItsChangeMerged) {
    // Saved with a pending change, on several lines, with a second record.
    const QString file = put(XML_DECL "\r\n<DATAPACKET Version=\"2.0\">\r\n<METADATA><FIELDS>" DBNAME_FIELD
                                      "</FIELDS>\r\n<PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"1041\"/></METADATA>\r\n"
                                      "<ROWDATA><ROW RowState=\"4\" DBNAME=\"C:&#092;OLD.GDB\"/>\r\n"
                                      "<ROW DBNAME=\"C:&#092;OTHER.GDB\"/></ROWDATA></DATAPACKET>\r\n");
    writeDbName(file, QStringLiteral("/srv/db/NEW.GDB"));

    EXPECT_EQ(bytesOf(file),
              QByteArray(PACKET_HEAD "<PARAMS LCID=\"1041\"/></METADATA><ROWDATA><ROW DBNAME=\"/srv/db/"
                                     "NEW.GDB\"/><ROW DBNAME=\"C:&#092;OTHER.GDB\"/></ROWDATA></DATAPACKET>"));
}

TEST_F(ConfigFileTest, FileWithoutRowGetsOneRow) {
    const QString file = put(PACKET_HEAD "<PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
    writeDbName(file, QStringLiteral("/srv/db/X.GDB"));

    EXPECT_EQ(bytesOf(file), QByteArray(PACKET_HEAD "<PARAMS/></METADATA><ROWDATA><ROW DBNAME=\"/srv/db/X.GDB\"/>"
                                                    "</ROWDATA></DATAPACKET>"));
    writeDbName(file, QStringLiteral("/srv/db/Y.GDB"));
    // The blank after ROW keeps ROWDATA from being counted. The second write must replace the row,
    // not add one.
    EXPECT_EQ(bytesOf(file).count("<ROW "), 1);
    EXPECT_EQ(readDbName(file), "/srv/db/Y.GDB");
}

TEST_F(ConfigFileTest, KeepsAtMostTheFieldWidthInCharacters) {
    // 257 characters, 259 bytes: the cut falls between the two Japanese ones.
    const QString file = path();
    writeDbName(file, QString(254, u'a') + QString::fromUtf8("給与"));
    // The 254 letters and 給 make 255 characters, the declared WIDTH, but 256 bytes in code page
    // 932. A limit counted in bytes would drop 給 as well.
    EXPECT_EQ(readDbName(file), QString(254, u'a') + QString::fromUtf8("給"));
}

TEST_F(ConfigFileTest, RefusesCharactersTheFileCannotHold) {
    const QString file = put(kProductFile);
    const struct {
        const char* value;
        const char* named;
    } cases[] = {
        {"D:\\Ärzte\\X.GDB", "U+00C4"},  // not in code page 932
        {"D:\\\U0001F600\\X.GDB", "U+1F600"},
        {"D:\\\x01\\X.GDB", "U+0001"},    // XML cannot hold it, not even as a reference
        {"D:\\\u00AC\\X.GDB", "U+00AC"},  // written as U+FFE2's bytes, read back as U+FFE2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        try {
            writeDbName(file, QString::fromUtf8(c.value));
            ADD_FAILURE() << "no error";
        } catch (const EConfigFile& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("DBNAME"), std::string::npos) << e.what();
        }
        EXPECT_EQ(bytesOf(file), kProductFile);
    }
}

TEST_F(ConfigFileTest, FailedWriteLeavesTheOldFile) {
    const QString file = put(kProductFile);
    {
        const FileSizeLimit limit(64);
        try {
            writeDbName(file, QStringLiteral("/srv/db/NEW.GDB"));
            ADD_FAILURE() << "no error";
        } catch (const EConfigFile& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(bytesOf(file), kProductFile);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("corvel_ansaPath.xml")})
        << "no temporary file is left behind";
}

// The parent of the target is a plain file, so the folder can neither be opened nor created,
// whatever rights the user has.
TEST_F(ConfigFileTest, FileInAFolderThatCannotExistIsNotWritten) {
    const QString notAFolder = put("x", QStringLiteral("plain"));
    const QString file = notAFolder + QStringLiteral("/corvel_ansaPath.xml");
    try {
        writeDbName(file, QStringLiteral("/srv/db/X.GDB"));
        ADD_FAILURE() << "no error";
    } catch (const EConfigFile& e) {
        EXPECT_EQ(e.file(), file);
        EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
    }
    // The file in the way must not be replaced by a folder or changed.
    EXPECT_EQ(bytesOf(notAFolder), "x");
}
