// The system's own records of who uses a file: the open descriptors under /proc and the
// mount table.
#include "disk/disk_busy.hpp"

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

// A program other than a sender that has the file open: "NAME (pid N)", or empty.
std::string other_holder(const struct stat& st) {
    const std::string self = std::to_string(getpid());
    const std::string own_exe = link_target("/proc/self/exe");
    DIR* procs = opendir("/proc");
    if (!procs) return "";
    std::string holder;
    while (const dirent* p = readdir(procs)) {
        if (!std::isdigit(static_cast<unsigned char>(p->d_name[0])) || self == p->d_name) continue;
        const std::string dir = std::string("/proc/") + p->d_name;
        DIR* fds = opendir((dir + "/fd").c_str());
        if (!fds) continue; // gone, or not ours to look into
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
        if (has && link_target(dir + "/exe") != own_exe) {
            holder = first_line(dir + "/comm") + " (pid " + p->d_name + ")";
            break;
        }
    }
    closedir(procs);
    return holder;
}

} // namespace

std::string mount_reason(const struct stat& st) {
    if (!S_ISBLK(st.st_mode)) return "";
    std::ifstream in("/proc/self/mountinfo");
    const std::string disk = numbers(st.st_rdev);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        if (fields >> id >> parent >> dev >> root >> point && on_disk(dev, disk))
            return "it is mounted at " + point + "; unmount it first";
    }
    return "";
}

std::string busy_reason(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "";
    if (std::string why = mount_reason(st); !why.empty()) return why;
    if (const std::string holder = other_holder(st); !holder.empty())
        return "it is open in " + holder + "; close it there first";
    return "";
}

} // namespace sender
