// Whole-block reads and writes on memory and on a file or device, retried where the system
// call was cut short.
#include "disk/block_device.hpp"

#include "common/fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sender {

namespace {

bool within(std::uint64_t offset, std::size_t n, std::uint64_t size) {
    if (offset <= size && n <= size - offset) return true;
    errno = EINVAL;
    return false;
}

} // namespace

bool MemoryDevice::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!within(offset, out.size(), bytes_.size())) return false;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

bool MemoryDevice::write(std::uint64_t offset, std::span<const std::uint8_t> in) {
    if (!within(offset, in.size(), bytes_.size())) return false;
    std::memcpy(bytes_.data() + offset, in.data(), in.size());
    return true;
}

bool FileDevice::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    return within(offset, out.size(), size_) && pread_whole(fd_, out.data(), out.size(), offset);
}

bool FileDevice::write(std::uint64_t offset, std::span<const std::uint8_t> in) {
    return within(offset, in.size(), size_) && writer_.write(fd_, offset, in);
}

bool FileDevice::flush() {
    while (fdatasync(fd_) != 0)
        if (errno != EINTR) return false;
    return true;
}

namespace {

// The holes of a sparse file get their room now; what is there already keeps it.
bool allocate_range(int fd, std::uint64_t offset, std::uint64_t length) {
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) != 0) {
        if (errno == EOPNOTSUPP) return true; // a file system that keeps no holes, as FAT
        if (errno != EINTR) return false;
    }
    return true;
}

// The first line of the file at `path`, without its newline; empty when it cannot be read.
std::string first_line(const std::string& path) {
    std::string line(4096, '\0');
    const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const ssize_t n = fd.fd < 0 ? -1 : read(fd.fd, line.data(), line.size());
    line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return line.substr(0, line.find('\n'));
}

} // namespace

bool loop_backing(dev_t rdev, std::string& file, std::uint64_t& offset) {
    const std::string sys = "/sys/dev/block/" + std::to_string(major(rdev)) + ":" +
                            std::to_string(minor(rdev)) + "/loop/";
    file = first_line(sys + "backing_file");
    const std::string start = first_line(sys + "offset");
    if (file.empty() || start.empty()) return false;
    offset = std::strtoull(start.c_str(), nullptr, 10);
    return true;
}

bool FileDevice::reserve(std::uint64_t offset, std::uint64_t length) {
    struct stat st {};
    if (!within(offset, length, size_) || fstat(fd_, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return allocate_range(fd_, offset, length);
    // A loop device writes into a file, whose room is taken there; a disk has its own.
    std::string file;
    std::uint64_t start = 0;
    if (!S_ISBLK(st.st_mode) || !loop_backing(st.st_rdev, file, start)) return true;
    const Fd backing(open(file.c_str(), O_WRONLY | O_CLOEXEC));
    return backing.fd < 0 || allocate_range(backing.fd, start + offset, length);
}

bool device_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISBLK(st.st_mode)) return ioctl(fd, BLKGETSIZE64, &size) == 0;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

} // namespace sender
