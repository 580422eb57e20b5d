// The update-script run's text rules, without a server: the update list's
// records, the version's normal form, and the version check that decides
// whether a product's scripts run.

#include "core/console/scriptrun_text.h"

#include <gtest/gtest.h>

TEST(VersionRules, NormalisedFromTheDigitsThemselves) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c :
         {Case{"ML865", "ML00865"}, Case{"ML00864", "ML00864"}, Case{"ML 12.5 ", "ML00013"}, Case{"ML12.49", "ML00012"},
          Case{"ML99999.5", "ML100000"}, Case{"ML-3", "ML-00003"}, Case{"ML8.65e2", "ML00865"},
          Case{"ML0.4", "ML00000"}, Case{"ML00000000000000000000865", "ML00865"},
          Case{"ML123456789012345678901", "ML123456789012345678901"}}) {
        const std::optional<QString> v = steps::normaliseVersion(c.in);
        // ASSERT ends the test here, because dereferencing an empty optional on the next line
        // would be undefined.
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(*v, c.out) << c.in;
    }
    // Letters, a missing number, a second point, a lone point and a huge exponent must give no
    // value, not a version of zero.
    for (const char* bad : {"MLABCDE", "ML", "ML1.2.3", "ML.", "ML1e99999"})
        EXPECT_FALSE(steps::normaliseVersion(bad).has_value()) << bad;
    // A script's version is its file name without .sql; an entry such as end yields an empty
    // string.
    EXPECT_EQ(steps::scriptVersion("ML00865.sql"), "ML00865");
    EXPECT_EQ(steps::scriptVersion("end"), "");
}

TEST(UpdateListRules, CommaText) {
    struct Case {
        QString record;
        QStringList fields;
    };
    // Commas and blanks both separate fields, quotes keep a blank inside one, and a doubled quote
    // stands for one quote. The comma at the end of the first record still opens a last, empty
    // field. The NUL is added as a QChar because a plain literal would be cut off there.
    for (const Case& c :
         {Case{"a,\"b c\", d ,", {"a", "b c", "d", ""}}, Case{"\"x\"\"y\"", {"x\"y"}}, Case{"a b", {"a", "b"}},
          // A NUL ends the record (it used to stop the walk for good).
          Case{QString("a,b") + QChar(u'\0') + "c,d", {"a", "b"}}})
        EXPECT_EQ(steps::commaText(c.record), c.fields) << c.record.toStdString();
}

using steps::VersionProblem;

namespace steps {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the enum's own
// namespace.
void PrintTo(VersionProblem problem, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must keep the enum's order and a new
    // enumerator needs its name here.
    static const char* const names[] = {"None", "NotSet", "Invalid", "NotANumber", "BelowMinimum", "BelowBase"};
    *out << names[static_cast<int>(problem)];
}
}  // namespace steps

struct CheckCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* product;
    QString value;     // as read from the version table
    const char* base;  // the script list's first line
    VersionProblem problem;
    // Empty when the value was refused before it could be normalised: NotSet, Invalid or
    // NotANumber.
    const char* version;   // normalised, as the run goes on with it
    // Filled only for BelowMinimum and BelowBase.
    const char* required;  // the version it falls short of
};

class VersionCheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(VersionCheckCases, DecideWhetherTheScriptsRun) {
    const CheckCase& c = GetParam();
    const steps::VersionCheck check = steps::checkVersion(QString::fromUtf8(c.product), c.value, c.base);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.version, c.version);
    EXPECT_EQ(check.required, c.required);
}

// Cases that break several rules fix the order of the checks: AlvexOrvane at ML00700 is below both
// its minimum ML00864 and the base ML00800, and the minimum is reported. At ML00864 with base
// ML00900 it passes the minimum and then fails the base. In the text comparison ML100000 falls
// below ML99999 because 1 sorts before 9.
INSTANTIATE_TEST_SUITE_P(
    VersionCheck, VersionCheckCases,
    ::testing::Values(
        CheckCase{"not_set", "Brellic", "", "ML00860", VersionProblem::NotSet, "", ""},
        CheckCase{"blanks_and_controls_are_not_set", "Brellic", " \t\r ", "ML00860", VersionProblem::NotSet, "", ""},
        CheckCase{"ideographic_blanks_are_a_value", "Brellic", "　　　　　", "ML00860", VersionProblem::Invalid, "",
                  ""},
        CheckCase{"shorter_than_five_characters", "Brellic", "ML12", "ML00860", VersionProblem::Invalid, "", ""},
        CheckCase{"five_characters_are_enough", "Brellic", "ML861", "ML00860", VersionProblem::None, "ML00861", ""},
        CheckCase{"without_ML", "Brellic", "XX00865", "ML00860", VersionProblem::Invalid, "", ""},
        CheckCase{"ML_in_lower_case", "Brellic", "ml00865", "ML00860", VersionProblem::Invalid, "", ""},
        CheckCase{"a_blank_before_ML", "Brellic", " ML00865", "ML00860", VersionProblem::Invalid, "", ""},
        CheckCase{"a_blank_after_the_number", "Brellic", "ML00865 ", "ML00860", VersionProblem::None, "ML00865", ""},
        CheckCase{"not_a_number", "Brellic", "MLABCDE", "ML00860", VersionProblem::NotANumber, "", ""},
        CheckCase{"exactly_the_base", "Brellic", "ML00860", "ML00860", VersionProblem::None, "ML00860", ""},
        CheckCase{"below_the_base", "Brellic", "ML00859", "ML00860", VersionProblem::BelowBase, "ML00859", "ML00860"},
        // Versions compare as text: the base as written, a longer number by its
        // characters, a negative one before every other.
        CheckCase{"the_base_is_not_normalised", "Brellic", "ML00865", "ML860", VersionProblem::BelowBase, "ML00865",
                  "ML860"},
        CheckCase{"six_digits_by_their_characters", "Brellic", "ML100000", "ML99999", VersionProblem::BelowBase,
                  "ML100000", "ML99999"},
        CheckCase{"negative", "Brellic", "ML-0003", "ML00000", VersionProblem::BelowBase, "ML-00003", "ML00000"},
        CheckCase{"no_base_lets_every_version_run", "Brellic", "ML00001", "", VersionProblem::None, "ML00001", ""},
        CheckCase{"alvex_orvane_below_its_minimum", "AlvexOrvane", "ML00863", "ML00800", VersionProblem::BelowMinimum,
                  "ML00863", "ML00864"},
        CheckCase{"alvex_orvane_at_its_minimum", "AlvexOrvane", "ML00864", "ML00800", VersionProblem::None, "ML00864",
                  ""},
        CheckCase{"the_minimum_before_the_base", "AlvexOrvane", "ML00700", "ML00800", VersionProblem::BelowMinimum,
                  "ML00700", "ML00864"},
        CheckCase{"alvex_orvane_at_its_minimum_below_the_base", "AlvexOrvane", "ML00864", "ML00900",
                  VersionProblem::BelowBase, "ML00864", "ML00900"},
        CheckCase{"the_minimum_is_for_that_exact_name", "alvexorvane", "ML00863", "ML00800", VersionProblem::None,
                  "ML00863", ""}),
    [](const auto& info) { return std::string(info.param.name); });
