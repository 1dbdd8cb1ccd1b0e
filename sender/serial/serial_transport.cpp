// One file over the line: checking it may go, running sz on the line, and judging by what sz
// says whether the receiver keeps up, gave up, or has the whole file.
#include "serial/serial_transport.hpp"

#include "common/amiga_names.hpp"
#include "common/source_file.hpp"
#include "common/stop_signals.hpp"
#include "serial/link_folder.hpp"
#include "serial/pause_signals.hpp"
#include "serial/serial_line.hpp"
#include "serial/sz_child.hpp"
#include "serial/sz_output.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

// ZMODEM streams: without a window sz runs as far ahead of the receiver as the line's buffers
// hold (tens of KB), and its count of bytes sent says nothing about the receiver for as long
// as those take to drain. Two blocks of 1 KiB: sz never waits for each block's
// acknowledgement (which costs a third of the speed with 20 ms of latency each way, and a
// window of exactly one block stalls 20 s at the end of a file of whole blocks), and the count
// stays within 2 KiB of what the receiver has.
constexpr const char* window = "2048";

// sz says how far it is after its first block, then nothing more until about 8 KiB more have
// gone to the line: from its first count until it passes this, the line's time for that much
// is no silence. Before its first count, the receiver has not answered at all.
constexpr std::uint64_t quiet_start_bytes = std::uint64_t{9} * 1024;

// Each step of the loop counts at most this much towards the silence: the time send.exe
// itself was stopped (Ctrl-Z, SIGSTOP) is no silence of the receiver.
constexpr auto longest_step = std::chrono::milliseconds(250);

// The file as it was taken: sz reads it while it goes, and at the end it is judged against this.
struct TakenFile {
    Fd in{-1};
    struct stat st {};
    std::uint64_t digest = 0;
    std::uint64_t size() const { return static_cast<std::uint64_t>(st.st_size); }
};

std::string take(const std::string& name, TakenFile& file) {
    if (std::string e = open_source(name, file.in, file.st); !e.empty()) return e;
    const auto digest = contents_digest(file.in.fd, file.size());
    if (!digest) return name + ": cannot read it whole";
    file.digest = *digest;
    // sz reads past the size (a /proc file's lines): such a file is never sent as complete.
    if (!unchanged(file.st, file.in.fd))
        return name + " changed while it was read, so it was not sent; send it again when it is "
                      "complete";
    // sz reads the link through /proc, as its own descriptor 3.
    struct stat through {};
    if (stat(("/proc/self/fd/" + std::to_string(file.in.fd)).c_str(), &through) != 0 ||
        !same_file(through, file.st))
        return name + ": cannot be handed to sz: /proc is not mounted";
    return "";
}

// Whether every byte sz read was the file's. The open file is judged, not its name: a touch,
// a file renamed over it or its removal leave what sz read as it was.
bool kept_its_contents(const TakenFile& file) {
    if (unchanged(file.st, file.in.fd)) return true;
    struct stat now {};
    return fstat(file.in.fd, &now) == 0 && now.st_size == file.st.st_size &&
           contents_digest(file.in.fd, file.size()) == file.digest;
}

std::string counted(std::uint64_t done, std::uint64_t total) {
    return grouped(done) + " of " + grouped(total) + " bytes";
}

// Why the file is not on the Amiga whole, or empty when it is.
std::string judged(const std::string& name, int status, const SzOutput& out,
                   const TakenFile& file) {
    const std::uint64_t total = file.size();
    if (out.skipped()) return name + ": the receiver refused it (it may have a file of that name)";
    // Before sz's own end: a file cut short ends sz by SIGBUS as it reads the part gone.
    if (!kept_its_contents(file))
        return name + ": it changed while it was being sent; the Amiga may hold a torn copy of "
                      "it: send it again when it is complete";
    if (WIFSIGNALED(status))
        return name + ": sz ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return name + ": the transfer failed after " + counted(out.bytes_sent(), total) +
               " (sz exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (!out.complete() || out.bytes_sent() != total)
        return name + ": sz ended without the receiver confirming all of it (" +
               counted(out.bytes_sent(), total) + ")";
    return "";
}

// sz running: its words read, its pauses followed, its silence timed, until it ends, send.exe
// is stopped or the receiver has been silent too long.
class Transfer {
  public:
    enum class End { sz_ended, stopped, silent };

    // `baud` at 10 bits a byte (8N1) tells how long the line takes for sz's quiet start.
    Transfer(SzChild& sz, Report& report, std::uint64_t total, std::chrono::seconds limit, int baud)
        : sz_(sz), report_(report), total_(total), limit_(limit),
          quiet_start_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(quiet_start_bytes * 10.0 / baud))) {}

    End run() {
        report_.progress(0, total_);
        for (;;) {
            if (stop_signal()) return End::stopped;
            follow_pauses();
            read_words(100);
            time_silence();
            if (sz_.ended(status_)) {
                // Its last words may still be in the pipe.
                for (bool more = true; more;)
                    more = read_words(0);
                return End::sz_ended;
            }
            if (silence_ >= limit()) return End::silent;
        }
    }

    int status() const { return status_; }
    const SzOutput& output() const { return out_; }

  private:
    void follow_pauses() {
        if (take_pause_request()) {
            sz_.pause();
            pause_self();
            // Continued, or never stopped: an orphaned process group ignores SIGTSTP.
            sz_.resume();
        }
        // A continue without a pause of ours: whatever stopped sz, it goes on with send.exe.
        if (take_continued()) sz_.resume();
    }

    // What sz said within `timeout_ms`, taken; whether it said anything. sz counts each block
    // as it writes it to the line, but the whole file only in its closing line, once the
    // receiver has acknowledged the end: the count shows as it comes.
    bool read_words(int timeout_ms) {
        std::string piece;
        sz_.read_output(timeout_ms, piece);
        if (out_.feed(piece)) {
            silence_ = {};
            report_.progress(out_.bytes_sent(), total_);
        }
        return !piece.empty();
    }

    Clock::duration limit() const {
        const std::uint64_t sent = out_.bytes_sent();
        const bool quiet = sent > 0 && sent < quiet_start_bytes && !out_.complete();
        return quiet ? limit_ + quiet_start_ : Clock::duration(limit_);
    }

    void time_silence() {
        const auto t = Clock::now();
        silence_ += std::min<Clock::duration>(t - last_, longest_step);
        last_ = t;
    }

    SzChild& sz_;
    Report& report_;
    std::uint64_t total_;
    std::chrono::seconds limit_;
    Clock::duration quiet_start_;
    SzOutput out_;
    Clock::duration silence_{};
    Clock::time_point last_ = Clock::now();
    int status_ = 0;
};

} // namespace

std::string send(const std::string& name, const SerialSettings& s, Report& report) {
    // From before the line is touched: a stop signal must find it to put back.
    catch_stop_signals();
    catch_pause_signals();
    TakenFile file;
    if (std::string e = take(name, file); !e.empty()) return e;
    std::string missing;
    const std::string sz_path = sz_program(missing);
    if (sz_path.empty()) return missing;
    // sz sends bytes and the Amiga reads them as Latin-1.
    const std::string real = base_name(name);
    const std::string stored = source_amiga_name(name, serial_line_rules);
    // Made before sz, so that it is removed only after sz has ended.
    LinkFolder link;
    if (std::string e = link.make(stored); !e.empty()) return e;
    SerialLine line;
    if (std::string e = line.open(s.device, s.baud, s.hardware_flow); !e.empty()) return e;

    if (stop_signal()) return name + ": not sent: send.exe was stopped";
    SzChild sz;
    if (std::string e = sz.start({sz_path, "-vv", "-b", "-w", window, "--", link.path()}, line.fd(),
                                 file.in.fd);
        !e.empty())
        return e;
    Transfer transfer(sz, report, file.size(), std::chrono::seconds(s.silence_limit_s), s.baud);
    const Transfer::End end = transfer.run();
    const std::uint64_t sent = transfer.output().bytes_sent();
    switch (end) {
    case Transfer::End::stopped:
        // Whoever stopped send.exe may kill it two seconds later (Skeinport does), and sz, in
        // a group of its own, would outlive it: end sz well within that.
        sz.end(800);
        return name + ": not sent: send.exe was stopped after " + counted(sent, file.size());
    case Transfer::End::silent:
        sz.end();
        // Each file is a ZMODEM session of its own: a receiver that starts a download only
        // when told answers the first file and no other.
        if (sent == 0)
            return name + ": no answer from the receiver on " + s.device + " within " +
                   std::to_string(s.silence_limit_s) +
                   " s: is the receiver waiting for a download? Each file is a download of its "
                   "own: switch on its automatic ZMODEM download";
        return name + ": the receiver stopped answering after " + counted(sent, file.size());
    case Transfer::End::sz_ended:
        break;
    }
    std::string why = judged(name, transfer.status(), transfer.output(), file);
    const std::string as_amiga = amiga_name_in_utf8(stored, serial_line_rules);
    if (why.empty() && as_amiga != real) report.sent_as(as_amiga);
    return why;
}

} // namespace sender
