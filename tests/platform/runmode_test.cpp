/*
 * Checks how the program's arguments choose its run mode. One or two arguments with a non-empty
 * first one give the automatic update; no argument, an empty first one or more than two give the
 * maintenance console. The table feeds the parser ready lists, while the last test builds them
 * from a C-style argument array.
 */
#include "core/startup/runmode.h"

#include <gtest/gtest.h>

using startup::RunMode;

struct ModeCase {
    const char* name;
    QStringList args;
    RunMode mode;
    // Stays empty in the console rows, even where a first argument was given, as in three_or_more.
    QString first;
    bool productFolderLayout;
};

class CommandLineRules : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandLineRules, ChooseModeAndLayout) {
    const auto& c = GetParam();
    const auto line = startup::parseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.firstArgument, c.first);
    EXPECT_EQ(line.productFolderLayout, c.productFolderLayout);
}

// Only the exact text XML turns the product folder layout off for an automatic update; "xml"
// leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Startup, CommandLineRules,
    ::testing::Values(ModeCase{"none", {}, RunMode::MaintenanceConsole, "", false},
                      ModeCase{"xml_alone", {"XML"}, RunMode::AutomaticUpdate, "XML", false},
                      ModeCase{"xml_lower_case", {"xml"}, RunMode::AutomaticUpdate, "xml", true},
                      ModeCase{"other_text", {"AUTO"}, RunMode::AutomaticUpdate, "AUTO", true},
                      ModeCase{"two_like_first", {"XML", "whatever"}, RunMode::AutomaticUpdate, "XML", false},
                      ModeCase{"three_or_more", {"XML", "b", "c"}, RunMode::MaintenanceConsole, "", false},
                      ModeCase{"empty_first", {""}, RunMode::MaintenanceConsole, "", false},
                      ModeCase{"empty_first_of_two", {"", "XML"}, RunMode::MaintenanceConsole, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's own options count as arguments: the mode is chosen from the command
// line as the program received it, before Qt takes those options out.
TEST(CommandLineRules, QtOptionsCountAsArguments) {
    // Arrays, because string literals cannot be bound to the char* entries below.
    char program[] = "corvel_ansa", reverse[] = "-reverse", a[] = "a", b[] = "b", style[] = "-style",
         fusion[] = "fusion";
    char* alone[] = {program, reverse, nullptr};
    const auto one = startup::parseCommandLine(startup::programArguments(2, alone));
    EXPECT_EQ(one.mode, RunMode::AutomaticUpdate);
    EXPECT_EQ(one.firstArgument, "-reverse");
    // Four arguments follow the program name. Without -style and fusion two would be left, which
    // would choose the automatic update.
    char* four[] = {program, a, b, style, fusion, nullptr};
    EXPECT_EQ(startup::parseCommandLine(startup::programArguments(5, four)).mode, RunMode::MaintenanceConsole);
}
