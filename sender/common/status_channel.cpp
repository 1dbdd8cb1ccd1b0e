// Writing status lines: never blocking beyond a bound, never killing send.exe when the reader is
// gone.
#include "common/status_channel.hpp"

#include "common/clock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace sender {

namespace {

// How long a line that says what became of the file waits for a reader that is behind.
constexpr int telling_wait_ms = 2000;

// One line of text: newlines in a reason would start a line of their own.
std::string one_line(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

} // namespace

StatusChannel StatusChannel::from_environment() {
    const char* v = std::getenv("SKEINPORT_STATUS_FD");
    if (!v || !*v) return StatusChannel(-1);
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 0 || n > 1 << 20) return StatusChannel(-1);
    const int fd = static_cast<int>(n);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return StatusChannel(-1);
    // Programs send.exe starts (sz) have no business on the channel; a full pipe drops a
    // progress line rather than stalling the transfer.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return StatusChannel(fd);
}

void StatusChannel::progress(std::uint64_t done, std::uint64_t total) {
    if (fd_ < 0) return;
    const std::int64_t now = now_ms();
    if (done < total && now - last_progress_ms_ < 100) return;
    last_progress_ms_ = now;
    line("progress", std::to_string(done) + " " + std::to_string(total), 0);
}

bool StatusChannel::sent_as(std::string_view name) {
    return line("sent-as", one_line(name), telling_wait_ms);
}

bool StatusChannel::error(std::string_view reason) {
    return line("error", one_line(reason), telling_wait_ms);
}

bool StatusChannel::line(std::string_view keyword, std::string_view text, int wait_ms) {
    if (fd_ < 0) return false;
    // Readers take lines of up to 1 KiB (Skeinport drops a longer one whole), and a line
    // within PIPE_BUF is written in one piece: a long reason loses its tail, not itself.
    constexpr std::size_t longest_text = 1000;
    if (text.size() > longest_text) text = text.substr(0, longest_text);
    std::string l;
    l.reserve(keyword.size() + text.size() + 2);
    l.append(keyword).append(" ").append(text).append("\n");
    // A pipe takes a line of up to PIPE_BUF bytes whole or not at all; a longer one may go
    // in pieces, the rest following as room is made.
    const std::int64_t deadline = now_ms() + wait_ms;
    std::string_view rest = l;
    while (!rest.empty()) {
        const ssize_t n = write(fd_, rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EPIPE: the reader is gone (SIGPIPE is ignored by send.exe's main).
        if (n < 0 && errno != EAGAIN) return false;
        const std::int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

} // namespace sender
