// TIBQuery and TIBDataSet: values as text and numbers, bytes passed through
// untouched, blobs, and the row buffer in its two modes.

#include "expect_error.h"
#include "ibxtest.h"

#include <gtest/gtest.h>
#include <malloc.h>

using namespace ibx;

namespace {

// One value of each kind, read from a one-row query.
struct ValueCase {
    const char* name;
    // Placed as it is into the select list, so it must be a complete SQL expression.
    const char* expression;
    // Only a pointer is kept, so the text must outlive the tests. The long cases point into the
    // constants below, which live as long as the program.
    const char* text;
    FieldType type;
    // Power of ten applied to the stored integer: 12.50 is held as 1250 with scale -2.
    int scale;
};

// Connected already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class FieldValues : public ibxtest::Connected, public ::testing::WithParamInterface<ValueCase> {};

// Texts longer than the 32,767 bytes that a row of the client library holds
// come whole, as text BLOBs: a VARCHAR of 40,000 bytes, a CHAR literal of
// 65,533 (whose length word reads as -3).
const std::string kLongText = std::string(39999, 'x') + "y";
const std::string kLongLiteralText(65533, 'z');
const std::string kLongLiteral = "'" + kLongLiteralText + "'";

TEST_P(FieldValues, ReadAsText) {
    TIBQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    // The null column N stands beside V, so mixing up the null marks of the two columns would make
    // V read as null.
    query.SetSQLText(std::string("select ") + GetParam().expression + " as V, cast(null as " +
                     "varchar(1)) as N from rdb$database");
    query.Open();
    // The column is named V and looked up as "v": field names are matched without regard to case.
    TField value = query.FieldByName("v");
    EXPECT_EQ(value.AsString(), GetParam().text);
    EXPECT_EQ(value.DataType(), GetParam().type);
    EXPECT_EQ(value.Scale(), GetParam().scale);
    EXPECT_FALSE(value.IsNull());
}

// The declared precision decides the storage: 4 digits give SmallInt, 9 Integer, 12 and 18 BigInt.
// A numeric always shows its full scale, and -0.05 with scale -3 must keep its sign although its
// whole part is 0. Doubles are written with 15 significant digits, so 0.1 + 0.2 reads 0.3 without
// the binary remainder. Times drop the fraction of a second. CHAR keeps its padding, and VARCHAR
// keeps the blanks it was given.
INSTANTIATE_TEST_SUITE_P(
    DataSet, FieldValues,
    ::testing::Values(
        ValueCase{"smallint", "cast(-32768 as smallint)", "-32768", FieldType::SmallInt, 0},
        ValueCase{"integer", "cast(2147483647 as integer)", "2147483647", FieldType::Integer, 0},
        ValueCase{"bigint", "cast(-9223372036854775808 as bigint)", "-9223372036854775808", FieldType::BigInt, 0},
        ValueCase{"numeric_pads_the_scale", "cast(12.5 as numeric(12,2))", "12.50", FieldType::BigInt, -2},
        ValueCase{"numeric_small_negative", "cast(-0.05 as numeric(9,3))", "-0.050", FieldType::Integer, -3},
        ValueCase{"numeric_in_smallint", "cast(3.7 as numeric(4,1))", "3.7", FieldType::SmallInt, -1},
        ValueCase{"numeric_zero", "cast(0 as numeric(18,4))", "0.0000", FieldType::BigInt, -4},
        ValueCase{"double_15_digits", "cast(0.1 as double precision) + 0.2", "0.3", FieldType::Double, 0},
        ValueCase{"double_large", "cast(1e20 as double precision) / 3", "3.33333333333333e+19", FieldType::Double, 0},
        ValueCase{"float", "cast(1.5 as float)", "1.5", FieldType::Float, 0},
        ValueCase{"date", "date '2024-02-29'", "2024/02/29", FieldType::Date, 0},
        ValueCase{"date_old", "date '1858-11-16'", "1858/11/16", FieldType::Date, 0},
        ValueCase{"time", "time '07:05:09.1234'", "07:05:09", FieldType::Time, 0},
        ValueCase{"timestamp", "timestamp '1999-12-31 23:59:58'", "1999/12/31 23:59:58", FieldType::Timestamp, 0},
        ValueCase{"boolean_true", "true", "True", FieldType::Boolean, 0},
        ValueCase{"boolean_false", "1 = 2", "False", FieldType::Boolean, 0},
        ValueCase{"char_keeps_blanks", "cast('ab' as char(5))", "ab   ", FieldType::Char, 0},
        ValueCase{"varchar", "cast('ab ' as varchar(5))", "ab ", FieldType::VarChar, 0},
        ValueCase{"text_blob", "cast('memo text' as blob sub_type text)", "memo text", FieldType::Blob, 0},
        ValueCase{"varchar_longer_than_32767_bytes", "lpad('', 39999, 'x') || 'y'", kLongText.c_str(), FieldType::Blob,
                  0},
        ValueCase{"char_of_65533_bytes", kLongLiteral.c_str(), kLongLiteralText.c_str(), FieldType::Blob, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class DataSetValues : public ibxtest::Connected {
protected:
    DataSetValues()
        : Connected(
              {"create table V (ID integer, I integer, S smallint, B bigint, N numeric(12,2), D double precision,"
               " DT date, TM time, TS timestamp, BO boolean, C char(4) character set none,"
               " VC varchar(10) character set none, BL blob sub_type 0, TX blob sub_type text character set none)",
               "insert into V (ID) values (1)"}) {}
    // The row of V with `id`, in a buffered dataset.
    TIBDataSet& row(int id) {
        data.SetTransaction(&transaction);
        // The same dataset serves every call, so the row of an earlier call is closed first. A
        // reference returned before then shows the new row.
        data.Close();
        data.SetSelectSQLText("select * from V where ID = :ID");
        // Set between the SQL text, which creates the parameter, and Open(), which uses its value.
        data.ParamByName("ID").SetAsString(std::to_string(id));
        data.Open();
        return data;
    }
    TIBDataSet data;
};

TEST_F(DataSetValues, NullIsEmptyTextAndZero) {
    TIBDataSet& nulls = row(1);
    ASSERT_EQ(nulls.FieldCount(), 14);
    // Starts at 1 because column 0 is ID, the one column that was given a value.
    for (int i = 1; i < nulls.FieldCount(); ++i) {
        TField field = nulls.Fields(i);
        EXPECT_TRUE(field.IsNull()) << field.FieldName();
        EXPECT_EQ(field.AsString(), "") << field.FieldName();
        // Dates and times are not asked for a number; the next test shows a date refusing that.
        if (field.DataType() != FieldType::Date && field.DataType() != FieldType::Time &&
            field.DataType() != FieldType::Timestamp) {
            EXPECT_EQ(field.AsInteger(), 0) << field.FieldName();
        }
    }
}

TEST_F(DataSetValues, NumbersConvertOrRefuse) {
    // 4294967296 is 2 to the power 32, whose low 32 bits are all 0: cutting it down would give a
    // plausible 0 instead of an error. The blanks around 42 test the parsing of text.
    run("insert into V (ID, I, N, D, B, VC, C, BO, DT) values (2, -7, -2.50, 2.5, 4294967296, ' 42 ', '1.5', true, "
        "'2024-01-01')");
    TIBDataSet& values = row(2);
    EXPECT_EQ(values.FieldByName("I").AsInteger(), -7);
    // -2.50 gives -3 and the double 2.5 below gives 3. Rounding to even would give -2 and 2, and
    // cutting off the fraction would too.
    EXPECT_EQ(values.FieldByName("N").AsInteger(), -3) << "rounded half away from zero";
    EXPECT_DOUBLE_EQ(values.FieldByName("N").AsDouble(), -2.5);
    EXPECT_EQ(values.FieldByName("D").AsInteger(), 3);
    EXPECT_EQ(values.FieldByName("B").AsInt64(), 4294967296LL);
    EXPECT_IB_ERROR_TEXT(values.FieldByName("B").AsInteger(), 0, "out of range for a 32-bit integer")
        << "does not fit 32 bits";
    EXPECT_EQ(values.FieldByName("VC").AsInteger(), 42) << "text is parsed";
    EXPECT_IB_ERROR_TEXT(values.FieldByName("C").AsInteger(), 0, "is not a valid integer value") << "not an integer";
    // The same text that was refused as an integer is accepted as a double, even with the blank
    // that CHAR(4) adds.
    EXPECT_DOUBLE_EQ(values.FieldByName("C").AsDouble(), 1.5);
    EXPECT_EQ(values.FieldByName("BO").AsInteger(), 1);
    EXPECT_IB_ERROR_TEXT(values.FieldByName("DT").AsInteger(), 0, "cannot be read as a number")
        << "a date is no number";
}

// Code page 932 text through a connection with character set NONE: the
// bytes go in and come out as they are, also the 0x5C trail byte of "\x95\x5C".
TEST_F(DataSetValues, TextBytesPassUntouched) {
    // The second byte equals an ASCII backslash, so code that treats text byte by byte could take
    // it for an escape.
    const std::string hyou = "\x95\x5C";  // one character, "table", in code page 932
    const std::string name = "\x83\x5C\x83\x74\x83\x67";
    // Row 4 goes in as literals through a helper outside the components under test, row 3 mostly
    // through parameters. Comparing both shows which way changes the bytes.
    fbtest::execute(scratch.path(), {"insert into V (ID, C, VC) values (4, '" + hyou + "', '" + hyou + hyou + "')"});
    TIBSQL insert;
    insert.SetTransaction(&transaction);
    // Needed because a TIBSQL does not start its transaction by itself, whereas opening a dataset
    // does.
    transaction.StartTransaction();
    // The text for TX stands in the statement itself, so finding :C and :VC must also leave the
    // bytes of a quoted literal alone.
    insert.SetSQLText("insert into V (ID, C, VC, TX) values (3, :C, :VC, '" + name + "')");
    insert.ParamByName("C").SetAsString(hyou);
    insert.ParamByName("VC").SetAsString(name + hyou);
    insert.ExecQuery();

    // Read in the transaction that inserted it, so the row is visible without a commit.
    TIBDataSet& mine = row(3);
    // With character set NONE the length counts bytes: two for the character, then two blanks.
    EXPECT_EQ(mine.FieldByName("C").AsString(), hyou + "  ") << "CHAR(4) keeps its blanks";
    EXPECT_EQ(mine.FieldByName("VC").AsString(), name + hyou);
    EXPECT_EQ(mine.FieldByName("TX").AsString(), name);
    // Reopens the shared dataset, so mine now refers to row 4 as well and must not be used for row
    // 3.
    TIBDataSet& theirs = row(4);
    EXPECT_EQ(theirs.FieldByName("VC").AsString(), hyou + hyou);

    TIBQuery byText;
    byText.SetTransaction(&transaction);
    byText.SetSQLText("select ID from V where VC = '" + hyou + hyou + "'");
    byText.Open();
    EXPECT_EQ(byText.FieldByName("ID").AsInteger(), 4) << "the SQL text's bytes reach the server unchanged";
}

TEST_F(DataSetValues, BlobsComeWhole) {
    std::string binary;
    // 7 and 256 have no common factor, so every run of 256 bytes holds each byte value once, zero
    // included. A blob treated as zero-terminated text would be cut short.
    for (int i = 0; i < 200000; ++i) binary += static_cast<char>(i * 7 % 256);
    TIBSQL insert;
    insert.SetTransaction(&transaction);
    transaction.StartTransaction();
    insert.SetSQLText("insert into V (ID, BL, TX) values (:ID, :BL, :TX)");
    for (int id : {5, 6}) {
        insert.ParamByName("ID").SetAsString(std::to_string(id));
        // Gives 40000 bytes for id 5 and 33333 for id 6. The lengths differ so that the second
        // execution cannot pass with the value of the first.
        insert.ParamByName("BL").SetAsString(binary.substr(0, binary.size() / id));
        insert.ParamByName("TX").SetAsString(std::string(id, 'x'));
        insert.ExecQuery();
    }
    TIBQuery query;
    query.SetTransaction(&transaction);
    // Leaves out row 1 from the fixture, and the order must match the loop below.
    query.SetSQLText("select ID, BL, TX from V where ID >= 5 order by ID");
    query.Open();
    for (int id : {5, 6}) {
        ASSERT_FALSE(query.Eof());
        EXPECT_EQ(query.FieldByName("BL").AsString(), binary.substr(0, binary.size() / id));
        EXPECT_EQ(query.FieldByName("TX").AsString(), std::string(id, 'x'));
        query.Next();
    }
    EXPECT_TRUE(query.Eof());
}

// 2500 rows through chunks of 1000.
class RowBuffer : public ibxtest::Connected {
protected:
    // The IDs run from 1 to 2500, which makes two full chunks and a half one: reading crosses two
    // chunk borders and ends in a partly filled chunk. Each note carries its row's ID, so a blob
    // paired with the wrong row is noticed.
    RowBuffer()
        : Connected({"create table R (ID integer, NOTE blob sub_type text)",
                     "execute block as declare i integer = 1; begin while (i <= 2500) do begin "
                     "insert into R values (:i, 'note ' || :i); i = i + 1; end end"}) {}
    void open(TIBCustomDataSet& dataset) {
        dataset.SetTransaction(&transaction);
        dataset.SetBufferChunks(1000);
        // The handlers stay on the dataset, so later direct calls of Open() and Close() are
        // counted too. The counters belong to the fixture and add up over all datasets opened in
        // one test.
        dataset.AfterOpen = [&](TIBCustomDataSet&) { ++opened; };
        dataset.AfterClose = [&](TIBCustomDataSet&) { ++closed; };
        dataset.Open();
    }
    // Reads to the end; returns the sum of ID and checks each row's blob.
    long long readAll(TIBCustomDataSet& dataset) {
        long long sum = 0;
        // Starts at the current row and does not rewind, so the caller decides where reading
        // begins.
        for (; !dataset.Eof(); dataset.Next()) {
            int id = dataset.FieldByName("ID").AsInteger();
            EXPECT_EQ(dataset.FieldByName("NOTE").AsString(), "note " + std::to_string(id));
            sum += id;
        }
        return sum;
    }
    int opened = 0, closed = 0;
};

TEST_F(RowBuffer, UnidirectionalReadsForwardOnly) {
    TIBQuery query;
    query.SetSQLText("select ID, NOTE from R order by ID");
    EXPECT_TRUE(query.Unidirectional());
    open(query);
    EXPECT_TRUE(transaction.InTransaction()) << "Open starts the transaction";
    // Allowed only because no Next() has run; after the rows have been read, the same call must
    // fail.
    query.First();  // still there: allowed
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(opened, 1);
    // The sum 1 + 2 + ... + 2500 is 3126250. A lost or repeated row at a chunk border would change
    // it.
    EXPECT_EQ(readAll(query), 2500LL * 2501 / 2);
    EXPECT_EQ(query.RecordCount(), 2500);
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 2500) << "the last row stays current at the end";
    EXPECT_IB_ERROR_TEXT(query.First(), 0, "not allowed on a unidirectional dataset");
    query.Close();
    query.Close();
    EXPECT_EQ(closed, 1) << "AfterClose only when it was open";
}

TEST_F(RowBuffer, BufferedKeepsEveryRow) {
    TIBDataSet data;
    data.SetSelectSQLText("select ID, NOTE from R order by ID");
    EXPECT_FALSE(data.Unidirectional());
    open(data);
    EXPECT_EQ(readAll(data), 2500LL * 2501 / 2);
    // Must also clear Eof; otherwise the second pass would end before its first row and return 0.
    data.First();
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(readAll(data), 2500LL * 2501 / 2) << "the second pass reads the kept rows";
}

TEST_F(RowBuffer, FetchAllCountsEveryRow) {
    TIBDataSet data;
    data.SetSelectSQLText("select ID, NOTE from R order by ID");
    open(data);
    // Moves to row 2 first, so that a FetchAll which returned to the first row or stopped at the
    // last would be noticed.
    data.Next();
    data.FetchAll();
    EXPECT_EQ(data.RecordCount(), 2500);
    EXPECT_EQ(data.FieldByName("ID").AsInteger(), 2) << "buffered: the current row stays";
    EXPECT_EQ(data.FieldByName("NOTE").AsString(), "note 2");

    TIBQuery query;
    query.SetSQLText("select ID from R order by ID");
    open(query);
    query.FetchAll();
    EXPECT_EQ(query.RecordCount(), 2500);
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 2500) << "unidirectional: the last row is current";
    // Being on the last row is not yet the end: Eof turns true when Next() finds no further row.
    EXPECT_FALSE(query.Eof());
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST_F(RowBuffer, EmptyResultAndReopening) {
    TIBQuery query;
    query.SetSQLText("select ID from R where ID > :FROM");
    // No ID is above 2500, so the result is empty. The value is given as text although it is
    // compared with an integer column.
    query.ParamByName("FROM").SetAsString("9999");
    open(query);
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecordCount(), 0);
    // The columns are known even without a row, so the field is found and reads as null.
    EXPECT_TRUE(query.FieldByName("ID").IsNull());

    query.Close();
    // The new value takes effect at the next Open() and leaves exactly one row, 2500.
    query.ParamByName("FROM").SetAsString("2499");
    query.Open();
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 2500);

    // Changing the text does not close the dataset by itself; the old result is replaced by the
    // Open() that follows.
    query.SQL() = {"select count(*) as N from R"};
    query.Open();  // a changed text while open: closed and opened again
    EXPECT_EQ(query.FieldByName("N").AsInteger(), 2500);
    EXPECT_EQ(query.FieldNames(), std::vector<std::string>{"N"});
    EXPECT_IB_ERROR_TEXT(query.FieldByName("ID"), 0, "ID: Field not found");
    // Three opens: the helper, the new parameter value and the new text. The two closes are the
    // explicit one and the one inside the last Open(), which still leaves the query open.
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(closed, 2);
}

long long heapInUse() {
    struct mallinfo2 info = mallinfo2();
    // Signed, so that a difference between two readings can also be negative.
    return static_cast<long long>(info.uordblks + info.hblkhd);  // small blocks and mapped ones
}

// Heap in use with every row read, minus before the dataset was opened.
long long heapGrowth(TIBCustomDataSet& dataset) {
    long long before = heapInUse();
    dataset.Open();
    dataset.FetchAll();
    // Measured before Close(), while the rows kept by the dataset still count.
    long long after = heapInUse();
    dataset.Close();
    return after - before;
}

TEST(RowBufferMemory, UnidirectionalStaysFlatBufferedGrows) {
    fbtest::ScratchDatabase scratch;
    // 200000 rows make the kept data far larger than other heap use during the test, so the two
    // limits below can stay rough.
    fbtest::execute(scratch.path(),
                    {"create table M (ID integer, NAME varchar(40), AMOUNT numeric(12,2))",
                     "execute block as declare i integer = 0; begin while (i < 200000) do begin "
                     "insert into M values (:i, 'name of row ' || :i, :i / 100.0); i = i + 1; end end"});
    TIBDatabase database;
    ibxtest::connect(database, scratch.path());
    TIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    TIBQuery query;
    query.SetTransaction(&transaction);
    query.SetSQLText("select * from M");
    TIBDataSet data;
    data.SetTransaction(&transaction);
    data.SetSelectSQLText("select * from M");

    // ID takes 4 bytes, the length of NAME 2, its text up to 40 and AMOUNT 8, which makes 54
    // bytes.
    const long long rowBytes = 4 + 2 + 40 + 8;  // at least this much per row, kept
    // The limit is 160000 bytes, while the buffered dataset must exceed 200000 * 54 = 10800000. A
    // unidirectional query that kept its rows would pass the limit many times over.
    EXPECT_LT(heapGrowth(query), 2 * 1000 * 80) << "one chunk of rows at most";
    EXPECT_GT(heapGrowth(data), 200000 * rowBytes);
    // heapGrowth closes the dataset before returning, and closing sets the count back to 0.
    EXPECT_EQ(data.RecordCount(), 0) << "closed";
}

}  // namespace
