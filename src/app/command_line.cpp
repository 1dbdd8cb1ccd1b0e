// The command line: what the arguments ask for, and the texts printed before any screen.
#include "app/command_line.hpp"

namespace skein {

namespace {

constexpr std::string_view synopsis =
    "usage: skeinport [-h | --help] [-V | --version] [[--] DIR]\n";

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
    CommandLine line;
    bool options = true;
    for (const std::string_view arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is a name like any other, as in most tools.
        if (options && arg.size() > 1 && arg.front() == '-') {
            if (arg == "--help" || arg == "-h") return {CommandLine::Action::help, {}, {}};
            if (arg == "--version" || arg == "-V") return {CommandLine::Action::version, {}, {}};
            return {CommandLine::Action::usage_error,
                    {},
                    "skeinport: unknown option '" + std::string(arg) + "'"};
        }
        if (line.folder)
            return {CommandLine::Action::usage_error,
                    {},
                    "skeinport: one folder only, but '" + std::string(arg) + "' is a second"};
        line.folder = std::string(arg);
    }
    return line;
}

std::string usage_text() {
    return std::string(synopsis) + "Try 'skeinport --help' for more.\n";
}

std::string help_text() {
    return std::string(synopsis) +
           "\n"
           "A full-screen picker of the plain files of DIR (default: the current directory)\n"
           "that hands each marked file, one at a time, to send.exe, which carries it to\n"
           "the Amiga. DIR is entered first, so the list is DIR's and send.exe runs there.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "  --             end of options: a folder named like an option may follow\n"
           "\n"
           "Keys:\n"
           "  arrow keys          move the highlight\n"
           "  PAGE-UP, PAGE-DOWN  previous, next page\n"
           "  HOME                page 1, first file\n"
           "  END                 last file of the page\n"
           "  space bar           mark or unmark the highlighted file\n"
           "  RETURN              send the marked files\n"
           "  F1                  help screen (RETURN leaves it)\n"
           "  ESC                 leave, after Y to confirm\n"
           "\n"
           "send.exe is looked for along PATH only, in PATH's order; the current directory\n"
           "is searched only where PATH names it (an empty entry or '.'). It gets one\n"
           "argument, always a file name.\n"
           "\n"
           "Environment:\n"
           "  PATH              where send.exe is looked for\n"
           "  TERM              the terminal's type\n"
           "  COLORTERM         truecolor or 24bit: the PC's exact colours\n"
           "  SKEINPORT_PALETTE terminal: the terminal's own palette instead of the PC's\n"
           "                    colours\n"
           "  LANG, LC_ALL      a UTF-8 locale shows the PC's glyphs; any other, ASCII and\n"
           "                    line drawing\n"
           "  SSH_CONNECTION    when set (or SSH_CLIENT, SSH_TTY), tones ring the\n"
           "                    terminal's bell instead of the sound card\n"
           "  SKEINPORT_DEST    where send.exe delivers; it and the other SKEINPORT_\n"
           "                    settings but the palette are send.exe's: see send.exe(1)\n"
           "\n"
           "See skeinport(1).\n";
}

std::string version_line() {
    return "skeinport " SKEINPORT_VERSION;
}

} // namespace skein
