// File descriptors as every destination holds them: closed when they go, compared by the file
// they name, read and written whole at a position.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace sender {

// An open file descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Whether `a` and `b` are one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// All `size` bytes at `offset` by `call` (pread or pwrite), across short transfers and
// interruptions; false with errno set, EIO where the file ended first.
template <typename Byte, typename Call>
bool transfer_whole(Call call, int fd, Byte* data, std::size_t size, std::uint64_t offset) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = call(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

inline bool pread_whole(int fd, void* data, std::size_t size, std::uint64_t offset) {
    return transfer_whole(::pread, fd, static_cast<unsigned char*>(data), size, offset);
}

inline bool pwrite_whole(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    return transfer_whole(::pwrite, fd, static_cast<const unsigned char*>(data), size, offset);
}

// Whether the file now ends before byte `end`: a whole read that failed so was cut short by
// a file that shrank while it was read.
inline bool ends_before(int fd, std::uint64_t end) {
    struct stat st {};
    return fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < end;
}

} // namespace sender
