/*
 * Checks the command line's parser, path resolution and program texts by their results alone. The
 * first two tests run tables of inputs and expected values, so a new rule is mostly a new row; the
 * last looks at the usage and version texts.
 */
#include "viewer/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

// The rows also fix precedence: help or version wins over a file, and "--version" wins even after
// the unknown "-x". After "--" everything is an operand, while a lone "-" is one anyway.
TEST(CommandLine, ParsesOptionsAndTheFile)
{
    using Action = CommandLine::Action;
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::optional<std::string> file;
    } kCases[] = {
        {{}, Action::Open, std::nullopt},
        {{"a.jpg"}, Action::Open, "a.jpg"},
        {{"a.jpg", "b.jpg"}, Action::Open, "a.jpg"}, // further operands are ignored
        {{"-"}, Action::Open, "-"},
        {{"--help"}, Action::Help, std::nullopt},
        {{"-h"}, Action::Help, std::nullopt},
        {{"a.jpg", "--help"}, Action::Help, std::nullopt},
        {{"--version"}, Action::Version, std::nullopt},
        {{"-x", "--version"}, Action::Version, std::nullopt},
        {{"--", "-name.jpg"}, Action::Open, "-name.jpg"},
        {{"--", "--help"}, Action::Open, "--help"},
        {{"--", "a.jpg", "--"}, Action::Open, "a.jpg"},
        {{"./-name.jpg"}, Action::Open, "./-name.jpg"},
        {{"-name.jpg"}, Action::Error, std::nullopt},
        {{"--fullscreen", "a.jpg"}, Action::Error, "a.jpg"},
    };
    for (const auto& c : kCases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // Names the failing row, as all rows share the same checks.
        const std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << label;
        EXPECT_EQ(line.file, c.file) << label;
        // Ties the two together both ways: an error action needs a message, and any other action
        // must have none.
        EXPECT_EQ(line.error.empty(), c.action != Action::Error) << label;
    }
    EXPECT_EQ(ParseCommandLine({"-name.jpg"}).error, "unknown option '-name.jpg'");
}

// Steps above the root stay at the root: "../../../a.jpg" from /tmp/x gives "/a.jpg". A trailing
// slash is dropped, except for "/" itself, and an empty path stays empty instead of becoming the
// base folder.
TEST(CommandLine, PathsBecomeAbsoluteAgainstTheGivenFolder)
{
    const struct {
        const char* path;
        const char* base;
        const char* absolute;
    } kCases[] = {
        {"samples/01.jpg", "/tmp/x", "/tmp/x/samples/01.jpg"},
        {"./a.jpg", "/tmp/x", "/tmp/x/a.jpg"},
        {"../a.jpg", "/tmp/x", "/tmp/a.jpg"},
        {"../../../a.jpg", "/tmp/x", "/a.jpg"},
        {"-name.jpg", "/tmp/x", "/tmp/x/-name.jpg"},
        {"Ünïcödé folder/a b.jpg", "/tmp/x", "/tmp/x/Ünïcödé folder/a b.jpg"},
        {"/abs/./p/../q.png", "/tmp/x", "/abs/q.png"},
        {"pics/", "/tmp/x", "/tmp/x/pics"},
        {".", "/tmp/x", "/tmp/x"},
        {"..", "/tmp/x", "/tmp"},
        {"/", "/tmp/x", "/"},
        {"", "/tmp/x", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(AbsolutePath(c.path, c.base), c.absolute) << c.path;
    }
}

TEST(CommandLine, UsageAndVersionNameTheProgram)
{
    EXPECT_NE(UsageText("Lumo64").find("Usage: Lumo64 [OPTION]... [FILE | FOLDER]"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(VersionText().rfind("Lumo64 ", 0), 0u);
    EXPECT_NE(VersionText(), "Lumo64 unknown\n"); // the build gives the project's version
}

} // namespace
} // namespace lumo
