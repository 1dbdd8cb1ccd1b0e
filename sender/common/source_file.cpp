// Opening the file to send and telling whether it changed since.
#include "common/source_file.hpp"

#include "common/fnv1a.hpp"
#include "common/folder_listing.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace sender {

namespace {

std::string not_opened(const std::string& name) {
    return errno == ENOENT ? name + ": no such file"
                           : name + ": cannot read: " + std::strerror(errno);
}

} // namespace

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_case_twin(const std::string& path, const NameRules& rules) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return false;
    const std::string real = base_name(path);
    for (const std::string& name : folder_names(dir.fd)) {
        struct stat st {};
        if (case_twins(real, name, rules) && fstatat(dir.fd, name.c_str(), &st, 0) == 0 &&
            S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

std::string source_amiga_name(const std::string& path, const NameRules& rules) {
    return amiga_name(base_name(path), rules, has_case_twin(path, rules));
}

std::string open_source(const std::string& name, Fd& in, struct stat& st) {
    if (stat(name.c_str(), &st) != 0) return not_opened(name);
    if (!S_ISREG(st.st_mode)) return name + ": not a plain file";
    in.fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0) return not_opened(name);
    if (fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return name + ": not a plain file";
    return "";
}

bool unchanged(const struct stat& before, int fd) {
    struct stat now {};
    // A byte past the size means the file holds more than it said, as /proc's files do, and
    // was not read whole.
    char past = 0;
    return fstat(fd, &now) == 0 && now.st_size == before.st_size &&
           pread(fd, &past, 1, before.st_size) == 0 &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

std::optional<std::uint64_t> contents_digest(int fd, std::uint64_t size) {
    std::uint64_t digest = fnv1a_start;
    std::vector<unsigned char> buf(1 << 16);
    for (std::uint64_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, buf.size()));
        const ssize_t n = pread(fd, buf.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        for (ssize_t i = 0; i < n; ++i)
            digest = fnv1a_add(digest, buf[static_cast<std::size_t>(i)]);
        at += static_cast<std::uint64_t>(n);
    }
    return digest;
}

} // namespace sender
