#include "core/platform/cp932.h"
#include "core/platform/cp932bytes.h"
#include "expect_error.h"

#include <gtest/gtest.h>

using platform::ECodePage;
using platform::fromCp932;
using platform::toCp932;

TEST(Cp932, RoundTripsJapaneseAndAscii) {
    const QString text = QStringLiteral("画面表示内容.txt ▼バックアップ開始します。 ｶﾅ ＭＳ ゴシック ～①");
    const std::string bytes = toCp932(text);
    EXPECT_EQ(fromCp932(bytes), text);
    // Known encodings: "表" is 0x95 0x5C (its trail byte is a backslash).
    EXPECT_EQ(toCp932(u"表"), std::string("\x95\x5C"));
    EXPECT_EQ(toCp932(u"ｱ"), std::string("\xB1"));
}

struct BadBytes {
    const char* name;
    std::string bytes;
    std::size_t offset;
};

class Cp932Decode : public ::testing::TestWithParam<BadBytes> {};

TEST_P(Cp932Decode, RejectsInvalidBytes) {
    try {
        fromCp932(GetParam().bytes);
        FAIL() << "decoded invalid bytes";
    } catch (const ECodePage& e) {
        EXPECT_EQ(e.offset(), GetParam().offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, Cp932Decode,
                         ::testing::Values(BadBytes{"lone_lead_byte_at_end", std::string("AB\x82", 3), 2},
                                           BadBytes{"lead_byte_with_invalid_trail", std::string("A\x82\x20", 3), 1},
                                           BadBytes{"undefined_single_byte", std::string("\xFF", 1), 0},
                                           BadBytes{"trail_byte_7f", std::string("ok\x81\x7F", 4), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932, RejectsCharactersOutsideTheCodePage) {
    EXPECT_THROW_WHERE(toCp932(QStringLiteral("ok \U0001F600")), ECodePage, e.offset() == 3);
    EXPECT_THROW_WHERE(toCp932(QStringLiteral("한국어")), ECodePage, e.offset() == 0);
    try {
        toCp932(QStringLiteral("ab\u00E9"));  // é has no code in 932
        FAIL();
    } catch (const ECodePage& e) {
        EXPECT_EQ(e.offset(), 2u);
    }
}

// The byte rules of text held as bytes: the second byte of a double-byte
// character never changes case and always compares as it is.
TEST(Cp932Bytes, AsciiCaseLeavesDoubleByteCharactersAlone) {
    const std::string di = "\x83\x61";  // a katakana whose second byte is 'a'
    const std::string a = "\x83\x41";   // and one whose second byte is 'A'
    EXPECT_EQ(platform::upperCase("set " + di + "b z\x81"), "SET " + di + "B Z\x81");
    EXPECT_EQ(platform::upperCase("\xB1"
                                  "a"),
              "\xB1"
              "A");  // half-width katakana is a single byte
    EXPECT_TRUE(platform::sameIgnoringCase("tbl_" + a, "TBL_" + a));
    EXPECT_FALSE(platform::sameIgnoringCase("TBL_" + a, "TBL_" + di));
    EXPECT_FALSE(platform::sameIgnoringCase("TBL", "TBL_"));
    EXPECT_EQ(platform::trimBytes(std::string_view("\x01\t \x20x y\r\n\0", 10)), "x y");
    EXPECT_EQ(platform::trimBytes(" \xE0 "), "\xE0");
}

// A lead byte pairs only with a byte that can be a second byte: before a
// quote, a line end or a blank it stands alone (UTF-8 read as code page 932).
TEST(Cp932Bytes, ALeadByteBeforeANonTrailByteEndsNoPair) {
    struct Case {
        std::string text;
        std::size_t at;
        std::size_t length;
    };
    for (const Case& c : {Case{"\x81\x40", 0, 2}, Case{"\x95\x5C", 0, 2}, Case{"\xE3\x81", 0, 2},
                          Case{"\x81\xFC", 0, 2}, Case{"\x95'", 0, 1}, Case{"\x81\n", 0, 1}, Case{"\x81 ", 0, 1},
                          Case{"\x81\x7F", 0, 1}, Case{"\x81\xFD", 0, 1}, Case{"\x81", 0, 1}, Case{"a\x81", 1, 1}})
        EXPECT_EQ(platform::charLength(c.text, c.at), c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(platform::upperCase("\x81"
                                  "a\x95'x"),
              "\x81"
              "a\x95'X");  // 'a' is the second byte; the quote ends no pair
    EXPECT_TRUE(platform::sameIgnoringCase("\x95'x", "\x95'X"));
}
