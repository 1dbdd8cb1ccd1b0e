// send.exe NAME: carries one file to the Amiga, into a folder, a disk image or over a serial
// line.
#include "common/amiga_names.hpp"
#include "common/report.hpp"
#include "common/status_channel.hpp"
#include "common/stop_signals.hpp"
#include "disk/disk_transport.hpp"
#include "folder/folder_transport.hpp"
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

constexpr const char* usage =
    "usage: send.exe NAME\n"
    "Carries the file NAME to the Amiga. NAME is always a file name, never an option.\n"
    "\n"
    "SKEINPORT_DEST     where files go: a folder (an emulator's shared drive), where NAME is\n"
    "                   copied safely; an Amiga floppy image (.adf, made when missing), a\n"
    "                   hard-disk image (a hardfile or an RDB dump) or a card such as\n"
    "                   /dev/sdb, written in place; or a serial device such as\n"
    "                   /dev/ttyUSB0, over which NAME goes by ZMODEM (sz from lrzsz) to the\n"
    "                   Amiga's terminal program\n"
    "SKEINPORT_VOLUME   the partition of a hard disk to write, by device name (DH1) or volume\n"
    "                   name (Work); needed when the disk has several\n"
    "SKEINPORT_DRAWER   the drawer (sub-folder) to put NAME in, such as Incoming/New, made\n"
    "                   where missing; the root when unset; not for the serial line\n"
    "SKEINPORT_LABEL    the name of a disk image made new, default Empty\n"
    "SKEINPORT_FORMAT   the kind of a disk image made new: ofs, ffs (the default), ofs-intl or\n"
    "                   ffs-intl, each with ,hd for high density (ffs,hd)\n"
    "SKEINPORT_BAUD     serial speed, default 19200 (8N1)\n"
    "SKEINPORT_FLOW     'none' (the default) or 'rtscts' for hardware flow control\n"
    "SKEINPORT_TIMEOUT  seconds a serial transfer may go without progress, default 60\n";

// Where the file goes, with the settings that destination reads.
using Destination =
    std::variant<sender::FolderSettings, sender::DiskSettings, sender::SerialSettings>;

int number_setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (*end == '\0' && n > 0 && n < 10000000) ? static_cast<int>(n) : -1;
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
    if (sender::speed_constant(s.baud) == 0) error = "SKEINPORT_BAUD is not a serial speed";
    const int flow = flow_setting();
    if (flow < 0 && error.empty()) error = "SKEINPORT_FLOW is neither none nor rtscts";
    s.hardware_flow = flow == 1;
    s.silence_limit_s = number_setting("SKEINPORT_TIMEOUT", 60);
    if (s.silence_limit_s < 0 && error.empty())
        error = "SKEINPORT_TIMEOUT is not a number of seconds";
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
            error = "SKEINPORT_FORMAT is none of ofs, ffs, ofs-intl, ffs-intl (each with ,hd for "
                    "high density)";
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
                    ", no ':', not . or ..)";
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

// The destination SKEINPORT_DEST names, its settings read and checked before anything is
// sent; `error` says what is wrong.
Destination destination(std::string& error) {
    const char* dest = std::getenv("SKEINPORT_DEST");
    if (!dest || !*dest) {
        error = "SKEINPORT_DEST is not set; set it to a folder, a disk image or a serial device";
        return {};
    }
    if (sender::is_disk_image_path(dest)) {
        sender::DiskSettings disk{
            dest, disk_label(error), disk_format(error), text_setting("SKEINPORT_VOLUME"), {}};
        disk.drawers = drawer_setting(sender::amigados_rules(false), error);
        return disk;
    }
    struct stat st {};
    if (stat(dest, &st) != 0) {
        error = std::string("destination ") + dest +
                (errno == ELOOP ? " is one of a loop of links" : " does not exist");
        return {};
    }
    if (S_ISDIR(st.st_mode))
        return sender::FolderSettings{dest, drawer_setting(sender::shared_folder_rules, error)};
    if (S_ISCHR(st.st_mode)) {
        if (!text_setting("SKEINPORT_DRAWER").empty())
            error = "SKEINPORT_DRAWER does not work over the serial line: the Amiga's terminal "
                    "program chooses where the file goes; unset it";
        return serial_settings(dest, error);
    }
    error = std::string("destination ") + dest +
            " is neither a folder, a disk image nor a serial device";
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

} // namespace

int main(int argc, char** argv) {
    fill_closed_standard_fds();
    // Past a file size limit a write should fail and be cleaned up, not kill the program; a
    // status channel whose reader is gone loses its lines, not the transfer.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string name = argv[1];
    sender::Report report(sender::StatusChannel::from_environment(), name);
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
