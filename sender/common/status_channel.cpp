// Writing status lines: never blocking beyond a bound, never killing send.exe when the reader is
// gone.
#include "common/status_channel.hpp"

#include "channel/protocol.hpp"
#include "common/clock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace sender {

namespace {

namespace channel = skein::channel;

// How long a line that says what became of the file waits for a reader that is behind.
constexpr int telling_wait_ms = 2000;

} // namespace

StatusChannel StatusChannel::from_environment() {
    const char* v = std::getenv(channel::variable);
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
    if (done < total && now - last_progress_ms_ < channel::progress_interval_ms) return;
    last_progress_ms_ = now;
    write_line(channel::line_of(channel::keyword::progress,
                                std::to_string(done) + " " + std::to_string(total)),
               0);
}

bool StatusChannel::sent_as(std::string_view name) {
    return write_line(channel::line_of(channel::keyword::sent_as, name), telling_wait_ms);
}

bool StatusChannel::note(std::string_view text) {
    return write_line(channel::line_of(channel::keyword::note, text), telling_wait_ms);
}

bool StatusChannel::error(std::string_view reason) {
    return write_line(channel::line_of(channel::keyword::error, reason), telling_wait_ms);
}

bool StatusChannel::write_line(const std::string& line, int wait_ms) {
    if (fd_ < 0) return false;
    // A line within PIPE_BUF goes into a pipe whole or not at all: wait for room, within the
    // bound.
    const std::int64_t deadline = now_ms() + wait_ms;
    std::string_view rest = line;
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
