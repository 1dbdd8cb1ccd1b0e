// File descriptors as every destination holds them: closed when they go, compared by the file
// they name.
#pragma once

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

} // namespace sender
