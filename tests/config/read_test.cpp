// Reading DBNAME from the files the product and others write, and refusing
// files that are not datapackets.

#include "fixture.h"

#include "core/config/conffile.h"

using namespace config;

struct ReadCase {
    const char* name;
    QByteArray bytes;
    const char* dbName;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one ConfigFileTest already has.
class ReadDbName : public ConfigFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDbName, Reads) { EXPECT_EQ(readDbName(put(GetParam().bytes)), QString::fromUtf8(GetParam().dbName)); }

INSTANTIATE_TEST_SUITE_P(
    Config, ReadDbName,
    ::testing::Values(
        ReadCase{"product_two_blanks", kProductFile, "D:\\給与\\表\\ORVANE.GDB"},
        ReadCase{"product_line_breaks",
                 XML_DECL
                 "\r\n<DATAPACKET Version=\"2.0\">\r\n\t<METADATA>\r\n\t\t<FIELDS>\r\n\t\t\t" DBNAME_FIELD
                 "\r\n\t\t</FIELDS>\r\n\t\t<PARAMS/>\r\n\t</METADATA>\r\n\t<ROWDATA>\r\n\t\t<ROW DBNAME=\"C:\\" SJIS_HYO
                 "\\X.GDB\"/>\r\n\t</ROWDATA>\r\n</DATAPACKET>\r\n",
                 "C:\\表\\X.GDB"},
        ReadCase{"row_state_pending_insert",
                 XML_DECL "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" DBNAME_FIELD
                          "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA><ROW RowState=\"4\" "
                          "DBNAME=\"C:&#092;NEW.GDB\"/>"
                          "</ROWDATA></DATAPACKET>",
                 "C:\\NEW.GDB"},
        ReadCase{"fields_without_row",
                 XML_DECL "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" DBNAME_FIELD
                          "</FIELDS><PARAMS LCID=\"1041\"/></METADATA><ROWDATA></ROWDATA></DATAPACKET>",
                 ""},
        ReadCase{"no_rowdata", XML_DECL "<DATAPACKET Version=\"2.0\">" DBNAME_METADATA "</DATAPACKET>", ""},
        ReadCase{"row_without_value",
                 XML_DECL "<DATAPACKET Version=\"2.0\">" DBNAME_METADATA "<ROWDATA><ROW/></ROWDATA></DATAPACKET>", ""},
        ReadCase{"first_of_two_rows",
                 XML_DECL "<DATAPACKET Version=\"2.0\">" DBNAME_METADATA
                          "<ROWDATA><ROW DBNAME=\"A.GDB\"/><ROW DBNAME=\"B.GDB\"/></ROWDATA></DATAPACKET>",
                 "A.GDB"},
        ReadCase{"field_name_in_other_case",
                 XML_DECL
                 "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"DbName\" fieldtype=\"string\" "
                 "WIDTH=\"255\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW DbName=\"X.GDB\"/></ROWDATA></DATAPACKET>",
                 "X.GDB"},
        ReadCase{"references_in_any_form",
                 XML_DECL "<DATAPACKET Version=\"2.0\">" DBNAME_METADATA
                          "<ROWDATA><ROW DBNAME=\"a&amp;b&lt;c&gt;&quot;&apos;&#x5C;&#92;&#9;" SJIS_KYUYO
                          "\"/></ROWDATA></DATAPACKET>",
                 "a&b<c>\"'\\\\\t給与"},
        ReadCase{
            "foreign_content_skipped",
            XML_DECL
            "<!-- saved by hand --><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"DBNAME\" "
            "fieldtype=\"string\" WIDTH=\"255\"><PARAM Name=\"ORIGIN\" Value=\"X\"/></FIELD></FIELDS><PARAMS/>"
            "</METADATA><EXTRA><ROW DBNAME=\"WRONG\"/></EXTRA><ROWDATA><ROW DBNAME=\"RIGHT\"/></ROWDATA></DATAPACKET>",
            "RIGHT"},
        ReadCase{
            "utf8_declared",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">" DBNAME_METADATA
            "<ROWDATA><ROW DBNAME=\"D:&#092;\xE7\xB5\xA6\xE4\xB8\x8E&#092;X.GDB\"/></ROWDATA></DATAPACKET>",
            "D:\\給与\\X.GDB"},
        ReadCase{"utf8_byte_order_mark",
                 "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><DATAPACKET Version=\"2.0\">" DBNAME_METADATA
                 "<ROWDATA><ROW DBNAME=\"\xE7\xB5\xA6\xE4\xB8\x8E.GDB\"/></ROWDATA></DATAPACKET>",
                 "給与.GDB"},
        ReadCase{"shift_jis_declared",
                 "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><DATAPACKET Version=\"2.0\">" DBNAME_METADATA
                 "<ROWDATA><ROW DBNAME=\"" SJIS_KYUYO SJIS_HYO ".GDB\"/></ROWDATA></DATAPACKET>",
                 "給与表.GDB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is not a datapacket is refused with a message naming the file
// and the fault, by the reader and by the writer, and the writer leaves it
// untouched.
struct BadCase {
    const char* name;
    QByteArray bytes;
    const char* fault;
};

// Takes the temporary folder and the byte-wise helpers from ConfigFileTest, so that the file can
// be compared exactly after the refusals.
class RefuseMalformed : public ConfigFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(RefuseMalformed, ReadAndWrite) {
    const QString file = put(GetParam().bytes);
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write ? "writeDbName" : "readDbName");
        try {
            if (write)
                writeDbName(file, QStringLiteral("/srv/db/NEW.GDB"));
            else
                readDbName(file);
            ADD_FAILURE() << "no error";
        } catch (const EConfigFile& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.toStdString()), std::string::npos) << what;
            EXPECT_NE(what.find(GetParam().fault), std::string::npos) << what;
            EXPECT_EQ(e.file(), file);
        }
    }
    EXPECT_EQ(bytesOf(file), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Config, RefuseMalformed,
    ::testing::Values(
        BadCase{"empty", "", "well-formed"}, BadCase{"not_xml", "DBNAME=C:\\DB\\X.GDB\r\n", "well-formed"},
        BadCase{"truncated_in_tag", kProductFile.left(120), "well-formed"},
        BadCase{"truncated_after_row", kProductFile.left(kProductFile.indexOf("</ROWDATA>")), "well-formed"},
        BadCase{"second_root", kProductFile + "<DATAPACKET/>", "well-formed"},
        BadCase{"raw_ampersand",
                XML_DECL "<DATAPACKET>" DBNAME_METADATA "<ROWDATA><ROW DBNAME=\"A&B\"/></ROWDATA></DATAPACKET>",
                "well-formed"},
        BadCase{"wrong_root", XML_DECL "  <DATASET><ROW DBNAME=\"X.GDB\"/></DATASET>", "<DATASET>"},
        BadCase{"undecodable_byte",
                XML_DECL "<DATAPACKET>" DBNAME_METADATA "<ROWDATA><ROW DBNAME=\"\x81\x20\"/></ROWDATA></DATAPACKET>",
                "code page 932"},
        BadCase{"utf8_declared_shift_jis_bytes",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET>" DBNAME_METADATA
                "<ROWDATA><ROW DBNAME=\"" SJIS_KYUYO "\"/></ROWDATA></DATAPACKET>",
                "UTF-8"},
        BadCase{"unsupported_encoding",
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><DATAPACKET>" DBNAME_METADATA "</DATAPACKET>",
                "ISO-8859-1"},
        BadCase{"no_dbname_field",
                XML_DECL "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"PATH\" fieldtype=\"string\" WIDTH=\"255\"/>"
                         "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW PATH=\"X.GDB\"/></ROWDATA></DATAPACKET>",
                "DBNAME"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file must be told apart from a file without a row, which gives an empty string. The
// writer differs: it creates the file.
TEST_F(ConfigFileTest, MissingFileIsAnErrorForTheReader) {
    try {
        // The folder is new and empty for each test, so the default name does not exist in it.
        readDbName(path());
        ADD_FAILURE() << "no error";
    } catch (const EConfigFile& e) {
        EXPECT_NE(std::string(e.what()).find(path().toStdString()), std::string::npos) << e.what();
    }
}
