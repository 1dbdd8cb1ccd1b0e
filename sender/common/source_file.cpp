// Opening the file to send and telling whether it changed since.
#include "common/source_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace sender {

std::string open_source(const std::string& name, Fd& in, struct stat& st) {
    in.fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0)
        return errno == ENOENT ? name + ": no such file"
                               : name + ": cannot read: " + std::strerror(errno);
    if (fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return name + ": not a plain file";
    return "";
}

bool unchanged(const struct stat& before, int fd) {
    struct stat now {};
    return fstat(fd, &now) == 0 && now.st_size == before.st_size &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

} // namespace sender
