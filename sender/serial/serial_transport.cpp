// One file over the line: checking it may go, running sz on the line, and judging by what sz
// says whether the receiver keeps up, gave up, or has the whole file.
#include "serial/serial_transport.hpp"

#include "common/amiga_names.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "serial/pause_signals.hpp"
#include "serial/serial_line.hpp"
#include "serial/sz_child.hpp"
#include "serial/sz_output.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

// ZMODEM streams: without a window sz runs as far ahead of the receiver as the line's buffers
// hold (tens of KB), and its count of bytes sent says nothing about the receiver for as long
// as those take to drain. A window of 1 KB keeps the count within 1 KB of what the receiver
// has acknowledged (about a second at 9600 baud), for a small cost in speed.
constexpr const char* window = "1024";

// Each step of the loop counts at most this much towards the silence: the time send.exe
// itself was stopped (Ctrl-Z, SIGSTOP) is no silence of the receiver.
constexpr auto longest_step = std::chrono::milliseconds(250);

struct OpenFile {
    int fd = -1;
    struct stat st {};
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

std::string not_opened(const std::string& name) {
    return errno == ENOENT ? name + ": no such file"
                           : name + ": cannot read: " + std::strerror(errno);
}

// `name` opened, if it is a plain file: a FIFO, a device or a directory never goes.
std::string open_plain_file(const std::string& name, OpenFile& f) {
    // Looked at before it is opened, since opening a device can already do something.
    if (stat(name.c_str(), &f.st) != 0) return not_opened(name);
    if (!S_ISREG(f.st.st_mode)) return name + ": not a plain file";
    // O_NONBLOCK: should it have become a FIFO meanwhile, the open must not wait for a writer.
    f.fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f.fd < 0) return not_opened(name);
    if (fstat(f.fd, &f.st) != 0 || !S_ISREG(f.st.st_mode)) return name + ": not a plain file";
    return "";
}

// sz sends a file under the name it opens it by. This is a folder of send.exe's own holding one
// link, under the name the Amiga can hold, to the file as sz's descriptor 3: sz reads the
// very file checked, whatever has become of its name since. Both go on every path.
class NamedLink {
  public:
    NamedLink() = default;
    NamedLink(const NamedLink&) = delete;
    NamedLink& operator=(const NamedLink&) = delete;
    ~NamedLink() {
        if (!link_.empty()) unlink(link_.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }

    // An error line, or empty.
    std::string make(const std::string& stored) {
        // A relative TMPDIR would put it in the folder being browsed.
        const char* tmp = std::getenv("TMPDIR");
        std::string where = tmp && tmp[0] == '/' ? tmp : "/tmp";
        std::string dir = where + "/skeinport-sz-XXXXXX";
        if (!mkdtemp(dir.data()))
            return "cannot make a temporary folder in " + where + ": " + std::strerror(errno);
        dir_ = dir;
        const std::string link = dir + "/" + stored;
        if (symlink("/proc/self/fd/3", link.c_str()) != 0)
            return "cannot make a link in " + dir + ": " + std::strerror(errno);
        link_ = link;
        return "";
    }
    const std::string& path() const { return link_; }

  private:
    std::string dir_, link_;
};

std::string counted(std::uint64_t done, std::uint64_t total) {
    return grouped(done) + " of " + grouped(total) + " bytes";
}

std::string why_sz_ended(const std::string& name, int status, const SzOutput& out,
                         std::uint64_t total) {
    if (WIFSIGNALED(status))
        return name + ": sz ended by signal " + std::to_string(WTERMSIG(status));
    if (out.skipped()) return name + ": the receiver refused it (it may have a file of that name)";
    if (WEXITSTATUS(status) != 0)
        return name + ": the transfer failed after " + counted(out.bytes_sent(), total) +
               " (sz exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (!out.complete() || out.bytes_sent() != total)
        return name + ": sz ended without the receiver confirming all of it (" +
               counted(out.bytes_sent(), total) + ")";
    return "";
}

} // namespace

std::string send(const std::string& name, const SerialSettings& s, Report& report) {
    const std::string& device = s.device;
    // From before the line is touched: a stop signal must find it to put back.
    catch_stop_signals();
    catch_pause_signals();
    OpenFile file;
    if (std::string e = open_plain_file(name, file); !e.empty()) return e;
    const std::string sz_path = find_on_path(std::getenv("PATH"), "sz");
    if (sz_path.empty()) return "sz is not on the PATH (install lrzsz)";
    // sz sends bytes and the Amiga reads them as Latin-1.
    const std::string real = name.substr(name.rfind('/') + 1);
    const std::string stored = amiga_name(real, serial_line_rules);
    const std::string as_amiga = amiga_name_in_utf8(stored, serial_line_rules);
    // sz reads the link through /proc, as its own descriptor 3.
    struct stat through {};
    if (stat(("/proc/self/fd/" + std::to_string(file.fd)).c_str(), &through) != 0 ||
        through.st_dev != file.st.st_dev || through.st_ino != file.st.st_ino)
        return name + ": cannot be handed to sz: /proc is not mounted";
    // Made before sz, so that it is removed only after sz has ended.
    NamedLink link;
    if (std::string e = link.make(stored); !e.empty()) return e;
    SerialLine line;
    if (std::string e = line.open(device, s.baud, s.hardware_flow); !e.empty()) return e;

    if (stop_signal()) return name + ": not sent: send.exe was stopped";
    SzChild sz;
    if (std::string e =
            sz.start({sz_path, "-vv", "-b", "-w", window, "--", link.path()}, line.fd(), file.fd);
        !e.empty())
        return e;

    const auto total = static_cast<std::uint64_t>(file.st.st_size);
    const auto limit = std::chrono::seconds(s.silence_limit_s);
    SzOutput out;
    Clock::duration silence{};
    auto last = Clock::now();
    report.progress(0, total);
    for (;;) {
        if (stop_signal()) {
            // Whoever stopped send.exe may kill it two seconds later (Skeinport does), and
            // sz, in a group of its own, would outlive it: end sz well within that.
            sz.end(800);
            return name + ": not sent: send.exe was stopped after " +
                   counted(out.bytes_sent(), total);
        }
        if (take_pause_request()) {
            sz.pause();
            pause_self();
            // Continued, or never stopped: an orphaned process group ignores SIGTSTP.
            sz.resume();
        }
        // A continue without a pause of ours: whatever stopped sz, it goes on with send.exe.
        if (take_continued()) sz.resume();

        std::string piece;
        sz.read_output(100, piece);
        if (out.feed(piece)) {
            silence = {};
            report.progress(out.bytes_sent(), total);
        }
        const auto t = Clock::now();
        silence += std::min<Clock::duration>(t - last, longest_step);
        last = t;

        int status = 0;
        if (sz.ended(status)) {
            // Its last words may still be in the pipe.
            for (std::string rest; sz.read_output(0, rest), !rest.empty(); rest.clear())
                out.feed(rest);
            std::string why = why_sz_ended(name, status, out, total);
            // sz reads as it sends: what went is the file as it was then, piece by piece.
            if (why.empty() && !unchanged(file.st, file.fd))
                return name + " changed while it was being sent; the Amiga may hold a torn copy "
                              "of it: send it again when it is complete";
            if (why.empty() && as_amiga != real) report.sent_as(as_amiga);
            return why;
        }
        if (silence >= limit) {
            sz.end();
            if (out.bytes_sent() == 0)
                return name + ": no answer from the receiver on " + device + " within " +
                       std::to_string(s.silence_limit_s) + " s";
            return name + ": the receiver stopped answering after " +
                   counted(out.bytes_sent(), total);
        }
    }
}

} // namespace sender
