// Writing status lines: never blocking beyond a bound, never killing send.exe when the reader is
// gone.
#include "common/channel_writer.hpp"

#include "channel/protocol.hpp"
#include "common/clock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace skein::channel {

namespace {

// How long a line that says what became of the file waits for a reader that is behind.
constexpr int telling_wait_ms = 2000;

} // namespace

Writer Writer::from_environment() {
    const char* v = std::getenv(variable);
    if (!v || !*v) return Writer(-1);
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 0 || n > 1 << 20) return Writer(-1);
    const int named = static_cast<int>(n);
    const int flags = fcntl(named, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return Writer(-1);
    // Programs send.exe starts (sz) have no business on the channel; a full pipe drops a
    // progress line rather than stalling the transfer.
    fcntl(named, F_SETFD, FD_CLOEXEC);
    fcntl(named, F_SETFL, flags | O_NONBLOCK);
    return Writer(named);
}

void Writer::progress(std::uint64_t done, std::uint64_t total) {
    if (fd_ < 0) return;
    const std::int64_t now = sender::now_ms();
    if (done < total && now - last_progress_ms_ < progress_interval_ms) return;
    last_progress_ms_ = now;
    write_line(line_of(keyword::progress, std::to_string(done) + " " + std::to_string(total)), 0);
}

bool Writer::sent_as(std::string_view name) {
    return write_line(line_of(keyword::sent_as, name), telling_wait_ms);
}

bool Writer::note(std::string_view text) {
    return write_line(line_of(keyword::note, text), telling_wait_ms);
}

bool Writer::error(std::string_view reason) {
    return write_line(line_of(keyword::error, reason), telling_wait_ms);
}

bool Writer::write_line(const std::string& line, int wait_ms) {
    if (fd_ < 0) return false;
    // A line within PIPE_BUF goes into a pipe whole or not at all: wait for room, within the
    // bound.
    const std::int64_t deadline = sender::now_ms() + wait_ms;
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
        const std::int64_t left = deadline - sender::now_ms();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

} // namespace skein::channel
