// The command line: what the arguments ask for, and the texts printed before any screen.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skein {

struct CommandLine {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    std::optional<std::string> folder; // where to start, if not the current directory
    std::string error;                 // for usage_error: the one line saying what was wrong
    std::vector<std::string> patterns; // -m: list only the names matching one of them
};

// Reads the arguments after the program's name, left to right: --help or --version act at
// once, -m PATTERN (-mPATTERN, --match PATTERN, --match=PATTERN) adds a pattern, an unknown
// option, a missing or empty pattern or a second folder is an error, and "--" makes every
// argument after it a folder name.
CommandLine parse_command_line(std::span<const std::string_view> args);

// What is wrong with the settings read from the environment, as the line that says so, given
// SKEINPORT_PALETTE's and SKEINPORT_BLINK's values (null when unset); nothing when they are
// sound.
std::optional<std::string> settings_problem(const char* palette, const char* blink);

// The help, for standard output.
std::string help_text();
// The short usage that follows a command line error on standard error.
std::string usage_text();
// "skeinport VERSION".
std::string version_line();

} // namespace skein
