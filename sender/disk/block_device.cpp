// Whole-block reads and writes on memory and on a file or device, retried where the system
// call was cut short.
#include "disk/block_device.hpp"

#include "common/fd.hpp"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
    return within(offset, in.size(), size_) && pwrite_whole(fd_, in.data(), in.size(), offset);
}

bool FileDevice::flush() {
    while (fdatasync(fd_) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool device_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISBLK(st.st_mode)) return ioctl(fd, BLKGETSIZE64, &size) == 0;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

} // namespace sender
