// send.exe NAME: carries one file to the Amiga, into a folder, a disk image or over a serial
// line.
#include "channel/protocol.hpp"
#include "common/amiga_names.hpp"
#include "common/channel_writer.hpp"
#include "common/report.hpp"
#include "common/shown_text.hpp"
#include "common/stop_signals.hpp"
#include "disk/disk_preview.hpp"
#include "disk/disk_transport.hpp"
#include "folder/folder_preview.hpp"
#include "folder/folder_transport.hpp"
#include "serial/serial_preview.hpp"
#include "serial/serial_transport.hpp"
#include "translation/ascii_case.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

// One line a setting: the manual page says the rest.
std::string usage() {
    return "usage: send.exe [--] NAME   carries the file NAME to the Amiga\n"
           "       send.exe --check     says what SKEINPORT_DEST is and what a send would do "
           "there\n"
           "       send.exe --help | --version\n"
           "Run by Skeinport (SKEINPORT_STATUS_FD set), NAME is always a file name.\n"
           "\n"
           "SKEINPORT_DEST     a folder, a floppy image (.adf, made when missing), a hard disk "
           "or a serial device\n"
           "SKEINPORT_VOLUME   a hard disk's partition: device (DH1) or volume name (Work)\n"
           "SKEINPORT_DRAWER   the drawer to put NAME in, such as Incoming/New; not over serial\n"
           "SKEINPORT_LABEL    the volume name of a disk image made new, default Empty\n"
           "SKEINPORT_FORMAT   a new disk image: ofs, ffs (default), ofs-intl or ffs-intl, "
           ",hd for high density\n"
           "SKEINPORT_BAUD     serial speed, default 19200 (8N1): " +
           sender::serial_speeds() +
           "\n"
           "SKEINPORT_FLOW     serial flow control: none (the default) or rtscts\n"
           "SKEINPORT_TIMEOUT  seconds a serial send may go without progress, default 60\n";
}

// Where the file goes, with the settings that destination reads.
using Destination =
    std::variant<sender::FolderSettings, sender::DiskSettings, sender::SerialSettings>;

// The largest number a numeric setting takes.
constexpr long largest_number = 9999999;

int number_setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (*end == '\0' && n > 0 && n <= largest_number) ? static_cast<int>(n) : -1;
}

// "SKEINPORT_BAUD is fast, not ...": the setting named with its value, shown safe.
std::string setting_is(const char* name) {
    const char* v = std::getenv(name);
    return std::string(name) + " is " + sender::shown(v ? v : "");
}

// SKEINPORT_FLOW as none (0), rtscts (1), in any case, or -1 for anything else; unset or
// empty is the default, as for the other settings.
int flow_setting() {
    const char* v = std::getenv("SKEINPORT_FLOW");
    if (!v || !*v) return 0;
    const std::string flow = skein::ascii_lowered(v);
    return flow == "none" ? 0 : flow == "rtscts" ? 1 : -1;
}

// The serial line's settings, checked; `error` says what is wrong with them.
sender::SerialSettings serial_settings(const char* device, std::string& error) {
    sender::SerialSettings s;
    s.device = device;
    s.baud = number_setting("SKEINPORT_BAUD", 19200);
    if (sender::speed_constant(s.baud) == 0 && error.empty())
        error = setting_is("SKEINPORT_BAUD") + ", not a serial speed; use one of " +
                sender::serial_speeds();
    const int flow = flow_setting();
    if (flow < 0 && error.empty())
        error = setting_is("SKEINPORT_FLOW") + ", neither none nor rtscts";
    s.hardware_flow = flow == 1;
    s.silence_limit_s = number_setting("SKEINPORT_TIMEOUT", 60);
    if (s.silence_limit_s < 0 && error.empty())
        error = setting_is("SKEINPORT_TIMEOUT") + ", not a number of seconds; use 1 to " +
                std::to_string(largest_number) + " (unset, 60)";
    return s;
}

// The name a new disk image gets, in Latin-1; `error` says when the Amiga cannot hold it.
std::string disk_label(std::string& error) {
    const char* v = std::getenv("SKEINPORT_LABEL");
    const std::string label = v && *v ? v : "Empty";
    const sender::NameRules rules = sender::amigados_rules(false);
    const auto stored = sender::held_as_is(label, rules);
    if (!stored)
        error = "SKEINPORT_LABEL is not a name an Amiga disk can have (at most 30 Latin-1 "
                "characters, no ':', '/' or control characters)";
    return stored.value_or("");
}

// SKEINPORT_FORMAT, the kind of disk a missing image is made as: ofs, ffs, ofs-intl or
// ffs-intl, each with ",hd" for high density, in any case; unset or empty is FFS double
// density. `error` says when it is none of these.
sender::NewDisk disk_format(std::string& error) {
    const char* v = std::getenv("SKEINPORT_FORMAT");
    sender::NewDisk kind;
    if (!v || !*v) return kind;
    std::string format = skein::ascii_lowered(v);
    constexpr std::string_view hd = ",hd";
    if (format.size() > hd.size() && format.ends_with(hd)) {
        kind.blocks = 3520;
        format.resize(format.size() - hd.size());
    }
    const std::string_view kinds[] = {"ofs", "ffs", "ofs-intl", "ffs-intl"};
    const auto found = std::find(std::begin(kinds), std::end(kinds), format);
    if (found == std::end(kinds)) {
        if (error.empty())
            error = setting_is("SKEINPORT_FORMAT") +
                    ", none of ofs, ffs, ofs-intl, ffs-intl (each with ,hd for high density)";
        return {};
    }
    kind.dos_flags = static_cast<std::uint8_t>(found - std::begin(kinds));
    return kind;
}

// SKEINPORT_DRAWER's names, each one that `rules` hold as it is; `error` says when one is
// not.
std::vector<std::string> drawer_setting(const sender::NameRules& rules, std::string& error) {
    const char* v = std::getenv("SKEINPORT_DRAWER");
    std::vector<std::string> names;
    if (!v) return names;
    const std::string path = v;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, slash - at);
        at = slash + 1;
        if (name.empty()) continue;
        if (name == "." || name == ".." || !sender::held_as_is(name, rules)) {
            error = "SKEINPORT_DRAWER holds " + name +
                    ", which is not a drawer name the Amiga "
                    "can have there (at most " +
                    std::to_string(rules.max_bytes) +
                    (rules.charset == sender::Charset::latin1 ? " Latin-1 characters" : " bytes") +
                    ", no ':' or control characters, not . or ..)";
            return {};
        }
        names.push_back(name);
    }
    return names;
}

std::string text_setting(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A setting that only some destinations read, refused where it would be ignored: the user
// meant another destination, or mistyped it.
std::string not_for(const char* setting, const std::string& what) {
    return std::string(setting) + " does not apply to " + what + "; unset it";
}

// The destination SKEINPORT_DEST names, its settings read and checked before anything is
// sent; `error` says what is wrong.
Destination destination(std::string& error) {
    const char* dest = std::getenv("SKEINPORT_DEST");
    if (!dest || !*dest) {
        error = "SKEINPORT_DEST is not set; set it to a folder, a disk image or a serial device";
        return {};
    }
    // The kind of a new image is checked wherever it goes, as a mistake is more likely than
    // a setting meant for elsewhere.
    const sender::NewDisk format = disk_format(error);
    const std::string volume = text_setting("SKEINPORT_VOLUME");
    const std::string shown_dest = sender::shown(dest);
    if (sender::is_disk_image_path(dest)) {
        if (std::string e = sender::missing_image_folder(dest); !e.empty() && error.empty())
            error = e;
        sender::DiskSettings disk{dest, disk_label(error), format, volume, {}};
        disk.drawers = drawer_setting(sender::amigados_rules(false), error);
        return disk;
    }
    struct stat st {};
    if (stat(dest, &st) != 0) {
        error = "destination " + shown_dest +
                (errno == ELOOP ? " is one of a loop of links"
                                : " does not exist; make the folder first (a disk image is made "
                                  "only for a name ending in .adf)");
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        sender::FolderSettings folder{dest, drawer_setting(sender::shared_folder_rules, error)};
        if (!volume.empty() && error.empty())
            error = not_for("SKEINPORT_VOLUME", "the folder " + shown_dest);
        return folder;
    }
    if (S_ISCHR(st.st_mode)) {
        if (!text_setting("SKEINPORT_DRAWER").empty() && error.empty())
            error = "SKEINPORT_DRAWER does not work over the serial line: the Amiga's terminal "
                    "program chooses where the file goes; unset it";
        if (!volume.empty() && error.empty())
            error = not_for("SKEINPORT_VOLUME", "the serial line " + shown_dest);
        return serial_settings(dest, error);
    }
    error = "destination " + shown_dest + " is neither a folder, a disk image nor a serial device";
    return {};
}

// Descriptors 0 to 2 that came closed, opened on /dev/null: else the first file send.exe opens
// would become its standard error, and a message would be written into what it delivers.
void fill_closed_standard_fds() {
    // Taken in order, each is the lowest free descriptor, which open() returns.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd)
            _exit(127); // nowhere safe to write, so nothing is delivered
}

// send.exe --check: what the destination is and what a send would do there, on standard
// output, or the refusal a send would meet; nothing is written.
int check() {
    std::string error, said;
    const Destination dest = destination(error);
    if (error.empty())
        error =
            std::visit([&](const auto& settings) { return sender::preview(settings, said); }, dest);
    if (!error.empty()) {
        std::fprintf(stderr, "send.exe: %s\n", sender::shown(error).c_str());
        return 1;
    }
    std::printf("%s\n", sender::shown(said).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    fill_closed_standard_fds();
    // Past a file size limit a write should fail and be cleaned up, not kill the program; a
    // status channel whose reader is gone loses its lines, not the transfer.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Skeinport hands over a file's name, which may look like an option; from a shell, options
    // are read, and `--` goes before such a name.
    if (std::getenv(skein::channel::variable) == nullptr && !args.empty()) {
        const std::string& first = args.front();
        const bool help = first == "--help" || first == "-h";
        const bool version = first == "--version" || first == "-V";
        if ((help || version || first == "--check") && args.size() > 1) {
            std::fprintf(stderr, "send.exe: %s takes no argument\n", first.c_str());
            return 2;
        }
        if (help) {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        if (version) {
            std::puts("send.exe " SKEINPORT_VERSION);
            return 0;
        }
        if (first == "--check") return check();
        if (first == "--") {
            args.erase(args.begin());
        } else if (first.size() > 1 && first[0] == '-') {
            const std::string option = sender::shown(first);
            std::fprintf(stderr,
                         "send.exe: unknown option %s (a file of that name: send.exe -- %s)\n",
                         option.c_str(), option.c_str());
            return 2;
        }
    }
    if (args.size() != 1) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    const std::string& name = args.front();
    sender::Report report(skein::channel::Writer::from_environment(), name);
    std::string error;
    const Destination dest = destination(error);
    if (!error.empty()) return report.fail(error);

    // Each destination's entry point is a `send` taking its own settings.
    error = std::visit([&](const auto& settings) { return sender::send(name, settings, report); },
                       dest);
    if (error.empty()) return 0;
    // A stop signal ended the transfer, which cleaned up after itself: end as that signal
    // would have ended send.exe, so the parent sees why.
    if (const int signal = sender::stop_signal()) sender::end_by_signal(signal);
    return report.fail(error);
}
