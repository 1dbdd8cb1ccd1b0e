// The system's own records of who uses a file: the open descriptors and memory maps under
// /proc, the mount table, and the loop devices' backing files under /sys.
#include "disk/disk_busy.hpp"

#include "disk/block_device.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace sender {

namespace {

bool same(const struct stat& a, const struct stat& b) {
    if (S_ISBLK(a.st_mode)) return S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    return !S_ISBLK(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string link_target(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The device numbers "MAJOR:MINOR" of `st`, as the mount table and sysfs spell them.
std::string numbers(dev_t dev) {
    return std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

// Whether the block device `numbers` is `disk` itself or one of its partitions, whose sysfs
// entries sit inside the disk's.
bool on_disk(const std::string& numbers, const std::string& disk) {
    if (numbers == disk) return true;
    char* part = realpath(("/sys/dev/block/" + numbers).c_str(), nullptr);
    char* whole = realpath(("/sys/dev/block/" + disk).c_str(), nullptr);
    const bool inside = part && whole && std::string(part).rfind(std::string(whole) + "/", 0) == 0;
    std::free(part);
    std::free(whole);
    return inside;
}

// Whether the process whose /proc folder is `dir` has the regular file `st` mapped into its
// memory, as a program has that mapped an image and closed its descriptor: its maps name the
// file by device ("fe:00", in hex) and inode.
bool maps_file(const std::string& dir, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return false;
    std::ifstream in(dir + "/maps");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev;
        unsigned long long inode = 0;
        unsigned high = 0, low = 0;
        if (fields >> range >> perms >> offset >> dev >> inode && inode == st.st_ino &&
            std::sscanf(dev.c_str(), "%x:%x", &high, &low) == 2 && makedev(high, low) == st.st_dev)
            return true;
    }
    return false;
}

bool has_open(const std::string& dir, const struct stat& st) {
    DIR* fds = opendir((dir + "/fd").c_str());
    if (!fds) return false; // gone, or not ours to look into
    bool has = false;
    while (const dirent* f = readdir(fds)) {
        struct stat there {};
        if (f->d_name[0] != '.' && stat((dir + "/fd/" + f->d_name).c_str(), &there) == 0 &&
            same(st, there)) {
            has = true;
            break;
        }
    }
    closedir(fds);
    return has;
}

// A program other than a sender that has the file open or mapped: "open in NAME (pid N)",
// "mapped into memory by NAME (pid N)", or empty.
std::string other_holder(const struct stat& st) {
    const std::string self = std::to_string(getpid());
    const std::string own_exe = link_target("/proc/self/exe");
    DIR* procs = opendir("/proc");
    if (!procs) return "";
    std::string holder;
    while (const dirent* p = readdir(procs)) {
        if (!std::isdigit(static_cast<unsigned char>(p->d_name[0])) || self == p->d_name) continue;
        const std::string dir = std::string("/proc/") + p->d_name;
        const char* how = has_open(dir, st)    ? "open in "
                          : maps_file(dir, st) ? "mapped into memory by "
                                               : nullptr;
        if (how && link_target(dir + "/exe") != own_exe) {
            holder = how + first_line(dir + "/comm") + " (pid " + p->d_name + ")";
            break;
        }
    }
    closedir(procs);
    return holder;
}

// Where the kernel has the block device `st`, or a partition of it, mounted; empty if nowhere.
std::string mount_point(const struct stat& st) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string disk = numbers(st.st_rdev);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        if (fields >> id >> parent >> dev >> root >> point && on_disk(dev, disk)) return point;
    }
    return "";
}

// The loop devices the image file `st` is attached to ("/dev/loop3"), as sysfs tells.
std::vector<std::string> loops_of(const struct stat& st) {
    std::vector<std::string> loops;
    DIR* blocks = opendir("/sys/block");
    if (!blocks) return loops;
    while (const dirent* b = readdir(blocks)) {
        const std::string name = b->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        const std::string backing = first_line("/sys/block/" + name + "/loop/backing_file");
        struct stat there {};
        if (!backing.empty() && stat(backing.c_str(), &there) == 0 && same(st, there))
            loops.push_back("/dev/" + name);
    }
    closedir(blocks);
    return loops;
}

// Why the image file `st` must not be written while attached to a loop device: whoever holds
// that device reads the image through it, and the kernel keeps blocks of it in memory that a
// write to the file itself would leave stale.
std::string loop_reason(const struct stat& st) {
    for (const std::string& loop : loops_of(st)) {
        struct stat dev {};
        if (stat(loop.c_str(), &dev) != 0) continue;
        const std::string detach = "detach it first (losetup -d " + loop + ")";
        if (const std::string point = mount_point(dev); !point.empty())
            return "it is attached to " + loop + ", which is mounted at " + point +
                   "; unmount it and " + detach;
        if (const std::string holder = other_holder(dev); !holder.empty())
            return "it is attached to " + loop + ", which is " + holder + "; close it there and " +
                   detach;
        return "it is attached to " + loop + "; " + detach;
    }
    return "";
}

// For a loop device, why its backing file is busy: an emulator may have the image open
// while the card stand-in is written.
std::string backing_reason(const struct stat& st) {
    std::string backing;
    std::uint64_t offset = 0;
    struct stat file {};
    if (!loop_backing(st.st_rdev, backing, offset) || stat(backing.c_str(), &file) != 0) return "";
    const std::string holder = other_holder(file);
    return holder.empty()
               ? ""
               : "its backing file " + backing + " is " + holder + "; close it there first";
}

} // namespace

std::string mount_reason(const struct stat& st) {
    if (!S_ISBLK(st.st_mode)) return "";
    const std::string point = mount_point(st);
    return point.empty() ? "" : "it is mounted at " + point + "; unmount it first";
}

std::string busy_reason(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "";
    if (std::string why = mount_reason(st); !why.empty()) return why;
    if (const std::string holder = other_holder(st); !holder.empty())
        return "it is " + holder + "; close it there first";
    return S_ISBLK(st.st_mode) ? backing_reason(st) : loop_reason(st);
}

} // namespace sender
