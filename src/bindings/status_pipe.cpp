// Making the status pipe and reading it in bounded, non-blocking gulps.
#include "bindings/status_pipe.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace skein::process {

namespace {

constexpr std::size_t read_per_wake = std::size_t{64} * 1024;

} // namespace

StatusPipe::StatusPipe(int child_fd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
    fcntl(read_, F_SETFL, O_NONBLOCK);
    if (write_ == child_fd) {
        write_ = fcntl(child_fd, F_DUPFD_CLOEXEC, child_fd + 1);
        close(child_fd);
    }
}

StatusPipe::~StatusPipe() {
    close_read();
    close_write();
}

void StatusPipe::close_write() {
    if (write_ >= 0) close(write_);
    write_ = -1;
}

void StatusPipe::close_read() {
    if (read_ >= 0) close(read_);
    read_ = -1;
}

bool StatusPipe::drain(const std::function<void(std::string_view)>& heard) {
    char buf[8192];
    std::size_t got = 0;
    while (read_ >= 0 && got < read_per_wake) {
        const ssize_t n = read(read_, buf, sizeof buf);
        if (n > 0) {
            heard(std::string_view(buf, static_cast<std::size_t>(n)));
            got += static_cast<std::size_t>(n);
            read_total_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) close_read();
        break;
    }
    return got > 0;
}

} // namespace skein::process
