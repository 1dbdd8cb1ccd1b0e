// The writer process: started on the first write, given each piece through memory shared
// with it and a socket, ended when send.exe closes the socket or is gone.
#include "disk/whole_writer.hpp"

#include "common/fd.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sender {

namespace {

constexpr std::size_t piece = std::size_t{1} << 20;

struct Command {
    std::uint64_t offset;
    std::uint64_t length;
};

// All of `size` bytes through the socket `fd`, received or sent; false at its end or on an
// error (a writer gone is no SIGPIPE).
bool exchange(int fd, void* p, std::size_t size, bool out) {
    auto* bytes = static_cast<char*>(p);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = out ? send(fd, bytes + done, size - done, MSG_NOSIGNAL)
                              : recv(fd, bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The writer's life, in the child: only system calls, as after a fork. It answers each
// command with 0 or the errno of its write.
[[noreturn]] void serve(int disk, int channel, const std::uint8_t* shared) {
    setpgid(0, 0);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        signal(s, SIG_IGN); // send.exe alone answers them
    // Nothing of send.exe's but the disk is held past its end: not the channel, not the file.
    const auto low = static_cast<unsigned>(std::min(disk, channel));
    const auto high = static_cast<unsigned>(std::max(disk, channel));
    if (low > 0) close_range(0, low - 1, 0);
    if (high > low + 1) close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0U, 0);
    Command c{};
    while (exchange(channel, &c, sizeof c, false)) {
        int answer = pwrite_whole(disk, shared, c.length, c.offset) ? 0 : errno;
        if (!exchange(channel, &answer, sizeof answer, true)) break;
    }
    _exit(0);
}

} // namespace

bool WholeWriter::start(int fd) {
    void* shared = mmap(nullptr, piece, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        munmap(shared, piece);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        serve(fd, ends[1], static_cast<const std::uint8_t*>(shared));
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        munmap(shared, piece);
        return false;
    }
    pid_ = pid;
    channel_ = ends[0];
    shared_ = static_cast<std::uint8_t*>(shared);
    return true;
}

WholeWriter::~WholeWriter() {
    if (pid_ < 0) return;
    close(channel_);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    munmap(shared_, piece);
}

bool WholeWriter::write(int fd, std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (pid_ < 0 && !start(fd)) return false;
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t n = std::min(piece, data.size() - done);
        std::memcpy(shared_, data.data() + done, n);
        Command c{offset + done, n};
        int answer = EIO; // when the writer is gone
        if (!exchange(channel_, &c, sizeof c, true) ||
            !exchange(channel_, &answer, sizeof answer, false) || answer != 0) {
            errno = answer;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace sender
