// Temporary files as flock-ed files of a fixed-length name: the lock dies with its writer.
#include "common/temporary.hpp"

#include "common/amiga_names.hpp"
#include "common/fd.hpp"
#include "common/folder_listing.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sender {

namespace {

// No file is delivered under a name of this beginning, so the clean-up meets only its own.
constexpr std::string_view prefix = shared_folder_rules.reserved_prefix;
constexpr std::size_t random_digits = 16;

} // namespace

bool is_temporary_name(std::string_view name) {
    if (name.size() != prefix.size() + random_digits || name.substr(0, prefix.size()) != prefix)
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

int create_temporary(int dir, std::string& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[random_digits + 1];
        const unsigned long long r = (static_cast<unsigned long long>(random()) << 32) | random();
        std::snprintf(digits, sizeof digits, "%016llx", r);
        name = std::string(prefix) + digits;
        const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Between the create and the lock a cleaner may take the lock of this unlocked file
        // and remove it: then it is no longer linked, and another name is tried.
        struct stat st {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

void remove_abandoned_temporaries(int dir) {
    std::vector<std::string> found = folder_names(dir);
    std::erase_if(found, [](const std::string& n) { return !is_temporary_name(n); });
    for (const std::string& name : found) {
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {
        }, there{};
        // Taken lock: its writer is gone. The name must still be that file: a writer that
        // finished meanwhile renamed it away, and the name may have been made anew.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, there))
            unlinkat(dir, name.c_str(), 0);
        close(fd);
    }
}

} // namespace sender
