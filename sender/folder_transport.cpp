// The safe copy: temporary file, fsync, rename, fsync of the folder.
#include "folder_transport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sender {

namespace {

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string write_error(const std::string& folder, int err) {
    if (err == ENOSPC || err == EDQUOT) return "no space left in " + folder;
    return "cannot write into " + folder + ": " + std::strerror(err);
}

// Copies everything from `in` to `out`; 0 or the errno of the failure.
int copy_bytes(int in, int out, bool& read_failed) {
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            read_failed = true;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
    }
}

} // namespace

std::string copy_into_folder(const std::string& name, const std::string& folder) {
    const int in = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT ? name + ": no such file"
                               : name + ": cannot read: " + std::strerror(errno);
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return name + ": not a plain file";
    }
    std::string temp = folder + "/." + base_name(name) + ".sending-XXXXXX";
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        close(in);
        return write_error(folder, err);
    }
    bool read_failed = false;
    int err = copy_bytes(in, out, read_failed);
    close(in);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && futimens(out, times) != 0) err = errno;
    if (err == 0 && fsync(out) != 0) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    const std::string target = folder + "/" + base_name(name);
    if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        return read_failed ? name + ": cannot read: " + std::strerror(err)
                           : write_error(folder, err);
    }
    // The rename itself reaches the disk only with the folder.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

} // namespace sender
