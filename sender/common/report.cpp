// Reporting to Skeinport or to a person at a terminal, never both: under Skeinport the
// terminal shows Skeinport's screen.
#include "common/report.hpp"

#include "common/clock.hpp"
#include "common/shown_text.hpp"

#include <cstdio>
#include <unistd.h>

namespace sender {

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string capacity_text(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (std::uint64_t{10} << 30))
        std::snprintf(text, sizeof text, "%llu GB", static_cast<unsigned long long>(bytes >> 30));
    else if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
    else if (bytes >= (std::uint64_t{10} << 20))
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    else if (bytes >= (std::uint64_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes >> 10));
    return text;
}

Report::Report(skein::channel::Writer channel, std::string_view file)
    : channel_(channel), name_(file), file_(shown(file)), tty_(!channel.open() && isatty(2)) {}

Report::~Report() {
    end_progress_line();
}

void Report::progress(std::uint64_t done, std::uint64_t total) {
    if (channel_.open()) {
        channel_.progress(done, total);
        return;
    }
    if (!tty_) return;
    const std::int64_t now = now_ms();
    if (done < total && now - last_line_ms_ < 200) return;
    last_line_ms_ = now;
    const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
    std::fprintf(stderr, "\rsend.exe: %s: %3u%% %s of %s bytes\033[K", file_.c_str(), percent,
                 grouped(done).c_str(), grouped(total).c_str());
    std::fflush(stderr);
    line_open_ = true;
}

void Report::sent_as(std::string_view name) {
    // A line the channel could not take is told on standard error rather than lost.
    if (channel_.open() && channel_.sent_as(name)) return;
    end_progress_line();
    std::fprintf(stderr, "send.exe: %s: sent as %s\n", file_.c_str(), shown(name).c_str());
}

void Report::note(std::string_view text) {
    if (channel_.open() && channel_.note(text)) return;
    end_progress_line();
    std::fprintf(stderr, "send.exe: %s: %s\n", file_.c_str(), shown(text).c_str());
}

int Report::fail(std::string_view reason) {
    // Skeinport shows the file's name beside the reason: the channel carries the reason alone.
    const std::string prefix = name_ + ": ";
    std::string_view alone = reason;
    if (alone.starts_with(prefix)) alone.remove_prefix(prefix.size());
    if (channel_.open() && channel_.error(alone)) return 1;
    end_progress_line();
    std::fprintf(stderr, "send.exe: %s\n", shown(reason).c_str());
    return 1;
}

void Report::end_progress_line() {
    if (!line_open_) return;
    std::fputc('\n', stderr);
    line_open_ = false;
}

} // namespace sender
