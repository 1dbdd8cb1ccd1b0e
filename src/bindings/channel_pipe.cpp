// Making the status pipe and reading it without blocking, bounded by bytes or by time.
#include "bindings/channel_pipe.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace skein::channel {

namespace {

// A pipe's worth is read a frame: a flood then costs about 1.5% of a core in parsing, and its
// writer waits on the full pipe in between; the default 64 KiB would slow it down fourfold.
constexpr std::size_t read_per_wake = std::size_t{256} * 1024;

} // namespace

Pipe::Pipe(int child_fd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
    fcntl(read_, F_SETFL, O_NONBLOCK);
    fcntl(read_, F_SETPIPE_SZ, static_cast<int>(read_per_wake)); // the default where refused
    if (write_ == child_fd) {
        write_ = fcntl(child_fd, F_DUPFD_CLOEXEC, child_fd + 1);
        close(child_fd);
    }
}

Pipe::~Pipe() {
    close_read();
    close_write();
}

void Pipe::close_write() {
    if (write_ >= 0) close(write_);
    write_ = -1;
}

void Pipe::close_read() {
    if (read_ >= 0) close(read_);
    read_ = -1;
}

bool Pipe::read_once(const std::function<void(std::string_view)>& heard) {
    char buf[8192];
    for (;;) {
        if (read_ < 0) return false;
        const ssize_t n = read(read_, buf, sizeof buf);
        if (n > 0) {
            heard(std::string_view(buf, static_cast<std::size_t>(n)));
            read_total_ += static_cast<std::uint64_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) close_read();
        return false;
    }
}

bool Pipe::drain(const std::function<void(std::string_view)>& heard) {
    const std::uint64_t before = read_total_;
    while (read_total_ - before < read_per_wake && read_once(heard)) {
    }
    return read_total_ != before;
}

bool Pipe::drain_for(int ms, const std::function<void(std::string_view)>& heard) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const std::uint64_t before = read_total_;
    while (std::chrono::steady_clock::now() < deadline && read_once(heard)) {
    }
    return read_total_ != before;
}

} // namespace skein::channel
