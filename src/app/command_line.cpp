// The command line: what the arguments ask for, and the texts printed before any screen.
#include "app/command_line.hpp"

namespace skein {

namespace {

constexpr std::string_view synopsis =
    "usage: skeinport [-h | --help] [-V | --version] [-m PATTERN]... [[--] DIR]\n";

CommandLine answer(CommandLine::Action action) {
    CommandLine line;
    line.action = action;
    return line;
}

CommandLine mistake(std::string error) {
    CommandLine line = answer(CommandLine::Action::usage_error);
    line.error = std::move(error);
    return line;
}

// The pattern an argument of -m or --match gives, when it is one: attached to the option
// or else the next argument, taken whatever it looks like, as getopt takes it.
std::optional<std::string_view> attached_pattern(std::string_view arg) {
    if (arg.starts_with("--match=")) return arg.substr(8);
    if (arg.starts_with("-m") && arg.size() > 2 && !arg.starts_with("--")) return arg.substr(2);
    return std::nullopt;
}

} // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
    CommandLine line;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is a name like any other, as in most tools.
        if (options && arg.size() > 1 && arg.front() == '-') {
            if (arg == "--help" || arg == "-h") return answer(CommandLine::Action::help);
            if (arg == "--version" || arg == "-V") return answer(CommandLine::Action::version);
            std::optional<std::string_view> pattern = attached_pattern(arg);
            if (!pattern && (arg == "-m" || arg == "--match")) {
                if (i + 1 == args.size())
                    return mistake("skeinport: option '" + std::string(arg) +
                                   "' needs a PATTERN, such as '*.adf'");
                pattern = args[++i];
            }
            if (!pattern) return mistake("skeinport: unknown option '" + std::string(arg) + "'");
            if (pattern->empty())
                return mistake("skeinport: an empty PATTERN matches no name; give one such as "
                               "'*.adf'");
            line.patterns.emplace_back(*pattern);
            continue;
        }
        if (line.folder)
            return mistake("skeinport: one folder only, but '" + std::string(arg) +
                           "' is a second");
        line.folder = std::string(arg);
    }
    return line;
}

std::optional<std::string> settings_problem(const char* palette, const char* blink) {
    if (palette && *palette && std::string_view(palette) != "terminal")
        return "skeinport: SKEINPORT_PALETTE is '" + std::string(palette) +
               "', which it does not know; set it to terminal for the terminal's own colours, "
               "or unset it for the PC's";
    if (blink && *blink && std::string_view(blink) != "off")
        return "skeinport: SKEINPORT_BLINK is '" + std::string(blink) +
               "', which it does not know; set it to off where the terminal does not blink, or "
               "unset it";
    return std::nullopt;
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
           "  -m, --match PATTERN\n"
           "                 list only the files whose names match PATTERN, shell-style\n"
           "                 ('*.adf', 'Turrican*'), case ignored; may be given again, a\n"
           "                 file then listed when it matches any\n"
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
           "  SKEINPORT_BLINK   off: what blinks on the PC is underlined instead, as it is\n"
           "                    where terminfo says the terminal cannot blink\n"
           "  LANG, LC_ALL      a UTF-8 locale shows the PC's glyphs; any other, ASCII and\n"
           "                    line drawing\n"
           "  SSH_CONNECTION    when set (or SSH_CLIENT, SSH_TTY), tones ring the\n"
           "                    terminal's bell instead of the sound card\n"
           "  SKEINPORT_DEST    where send.exe delivers; it and the other SKEINPORT_\n"
           "                    settings but the palette and blinking are send.exe's:\n"
           "                    see send.exe(1)\n"
           "\n"
           "See skeinport(1).\n";
}

std::string version_line() {
    return "skeinport " SKEINPORT_VERSION;
}

} // namespace skein
