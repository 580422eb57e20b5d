#include "core/log/timestamp.h"

#include <gtest/gtest.h>

using corelog::Separators;

namespace {
// One-digit month, day, minute and second show the zero padding, and hour 14 shows the 24-hour
// clock.
const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
// A year below 1000 must still fill four digits, and midnight must read 00.
const QDateTime newYearsEve(QDate(987, 12, 31), QTime(0, 0, 0));
}  // namespace

TEST(TimeStamp, ErrorStampHasLiteralSlashesAndColonsAnd24HourClock) {
    EXPECT_EQ(corelog::errorTimeStamp(afternoon), QStringLiteral("[2024/03/05 14:07:09] - "));
    EXPECT_EQ(corelog::errorTimeStamp(newYearsEve), QStringLiteral("[0987/12/31 00:00:00] - "));
}

TEST(TimeStamp, RegionalStampPutsTheGivenSeparatorsInTheSamePattern) {
    EXPECT_EQ(corelog::regionalTimeStamp(afternoon, {u'/', u':'}), QStringLiteral("[2024/03/05 14:07:09] - "));
    EXPECT_EQ(corelog::regionalTimeStamp(afternoon, {u'-', u'.'}), QStringLiteral("[2024-03-05 14.07.09] - "));
}

struct LocaleCase {
    const char* name;
    const char* locale;
    Separators expected;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleSeparators : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleSeparators, AreFoundInTheShortFormats) {
    const Separators s = corelog::separatorsOf(QLocale(QString::fromLatin1(GetParam().locale)));
    EXPECT_EQ(s.date, GetParam().expected.date) << "date format separator";
    EXPECT_EQ(s.time, GetParam().expected.time) << "time format separator";
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleSeparators,
                         ::testing::Values(LocaleCase{"japanese", "ja_JP", {u'/', u':'}},            // yyyy/MM/dd, H:mm
                                           LocaleCase{"dutch_dash", "nl_NL", {u'-', u':'}},          // dd-MM-yyyy
                                           LocaleCase{"finnish_dots", "fi_FI", {u'.', u'.'}},        // d.M.yyyy, H.mm
                                           LocaleCase{"us_time_with_am_pm", "en_US", {u'/', u':'}},  // M/d/yy, h:mm AP
                                           LocaleCase{
                                               "quoted_words_only", "fr_CA", {u'-', u':'}}),  // HH 'h' mm: keeps ":"
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeStamp, SeparatorOfFormatSkipsQuotedTextAndFallsBackWithoutOne) {
    // The dot inside the quotes is literal text, so the first separator found is the bar.
    EXPECT_EQ(corelog::separatorOfFormat(QStringLiteral("'x.'yyyy|MM|dd"), u'/'), u'|');
    // A blank does not count as a separator, so the fallback is returned, as for an empty format.
    EXPECT_EQ(corelog::separatorOfFormat(QStringLiteral("yyyy MM dd"), u'/'), u'/');
    EXPECT_EQ(corelog::separatorOfFormat(QString(), u':'), u':');
}
