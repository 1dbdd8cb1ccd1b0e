// The command line's reading: which action, which folder, which complaint.
#include "app/command_line.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace skein {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string_view> args;
    Action action;
    std::optional<std::string> folder;
    std::string error;
};

TEST(CommandLine, ReadsOptionsFoldersAndMistakesLeftToRight) {
    const std::vector<Case> cases = {
        {{}, Action::run, std::nullopt, ""},
        {{""}, Action::run, "", ""}, // a name, if an empty one: refused later, not ignored
        {{"games"}, Action::run, "games", ""},
        {{"-"}, Action::run, "-", ""},
        {{"--", "-x"}, Action::run, "-x", ""},
        {{"--", "--help"}, Action::run, "--help", ""},
        {{"--", "--"}, Action::run, "--", ""},
        {{"games", "--"}, Action::run, "games", ""},
        {{"--help"}, Action::help, std::nullopt, ""},
        {{"-h"}, Action::help, std::nullopt, ""},
        {{"--version"}, Action::version, std::nullopt, ""},
        {{"-V"}, Action::version, std::nullopt, ""},
        {{"games", "--help"}, Action::help, std::nullopt, ""},
        {{"-V", "--bogus"}, Action::version, std::nullopt, ""},
        {{"-v"}, Action::usage_error, std::nullopt, "skeinport: unknown option '-v'"},
        {{"--help=all"},
         Action::usage_error,
         std::nullopt,
         "skeinport: unknown option '--help=all'"},
        {{"-hV"}, Action::usage_error, std::nullopt, "skeinport: unknown option '-hV'"},
        {{"--bogus", "--help"},
         Action::usage_error,
         std::nullopt,
         "skeinport: unknown option '--bogus'"},
        {{"a", "b"},
         Action::usage_error,
         std::nullopt,
         "skeinport: one folder only, but 'b' is a second"},
        {{"a", "--", "b"},
         Action::usage_error,
         std::nullopt,
         "skeinport: one folder only, but 'b' is a second"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        const CommandLine line = parse_command_line(c.args);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.folder, c.folder) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
    }
}

TEST(CommandLine, PatternsInEachFormAddUpAndNeedAValue) {
    struct PatternCase {
        std::vector<std::string_view> args;
        std::vector<std::string> patterns;
        std::optional<std::string> folder;
        std::string error;
    };
    const std::vector<PatternCase> cases = {
        {{"-m", "*.adf"}, {"*.adf"}, std::nullopt, ""},
        {{"-m*.adf"}, {"*.adf"}, std::nullopt, ""},
        {{"--match", "*.adf"}, {"*.adf"}, std::nullopt, ""},
        {{"--match=*.adf"}, {"*.adf"}, std::nullopt, ""},
        {{"-m", "*.adf", "games", "--match=T*"}, {"*.adf", "T*"}, "games", ""},
        {{"-m", "-x"}, {"-x"}, std::nullopt, ""}, // the value, whatever it looks like
        {{"-m", "--", "d"}, {"--"}, "d", ""},
        {{"--", "-m", "x"}, {}, "-m", "skeinport: one folder only, but 'x' is a second"},
        {{"-m"}, {}, std::nullopt, "skeinport: option '-m' needs a PATTERN, such as '*.adf'"},
        {{"games", "--match"},
         {},
         std::nullopt,
         "skeinport: option '--match' needs a PATTERN, such as '*.adf'"},
        {{"--match="},
         {},
         std::nullopt,
         "skeinport: an empty PATTERN matches no name; give one such as '*.adf'"},
        {{"-m", ""},
         {},
         std::nullopt,
         "skeinport: an empty PATTERN matches no name; give one such as '*.adf'"},
        {{"--matches=x"}, {}, std::nullopt, "skeinport: unknown option '--matches=x'"},
    };
    for (const PatternCase& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        const CommandLine line = parse_command_line(c.args);
        EXPECT_EQ(line.action, c.error.empty() ? Action::run : Action::usage_error) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
        if (!c.error.empty()) continue;
        EXPECT_EQ(line.patterns, c.patterns) << shown;
        EXPECT_EQ(line.folder, c.folder) << shown;
    }
}

TEST(CommandLine, HelpNamesEveryKeyAndWhereTheSenderIsFound) {
    const std::string help(help_text());
    for (const char* part : {"--help", "--version", "--match PATTERN", "PAGE-UP", "HOME", "END",
                             "space bar", "RETURN", "F1", "ESC", "along PATH only", "PATH", "TERM",
                             "COLORTERM", "SKEINPORT_PALETTE", "SKEINPORT_BLINK"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    }
}

} // namespace
} // namespace skein
