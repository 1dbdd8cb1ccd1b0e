// Link folders as flock-ed folders of one prefix: the lock dies with the sender that made it,
// so a folder whose lock can be taken is a killed sender's, and goes.
#include "serial/link_folder.hpp"

#include "common/folder_listing.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sender {

namespace {

constexpr std::string_view prefix = "skeinport-sz-";
constexpr std::size_t random_part = 6; // mkdtemp's XXXXXX

bool is_link_folder_name(std::string_view name) {
    return name.size() == prefix.size() + random_part && name.starts_with(prefix);
}

// Removes the folder `name` in `where` and what it holds, when its lock can be taken: a live
// sender holds its own, and another user's cannot be removed anyway.
void remove_if_abandoned(int where, const std::string& name) {
    const int dir = openat(where, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat st {};
    if (fstat(dir, &st) == 0 && st.st_uid == geteuid() && flock(dir, LOCK_EX | LOCK_NB) == 0) {
        // Only links are ever made in one, so nothing deeper is walked.
        for (const std::string& n : folder_names(dir))
            unlinkat(dir, n.c_str(), 0);
        unlinkat(where, name.c_str(), AT_REMOVEDIR);
    }
    close(dir);
}

void remove_abandoned_link_folders(const std::string& where) {
    const int fd = open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string& name : folder_names(fd))
        if (is_link_folder_name(name)) remove_if_abandoned(fd, name);
    close(fd);
}

} // namespace

LinkFolder::~LinkFolder() {
    if (!link_.empty()) unlink(link_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
    if (lock_ >= 0) close(lock_);
}

std::string LinkFolder::make(const std::string& stored) {
    // A relative TMPDIR would put it in the folder being browsed.
    const char* tmp = std::getenv("TMPDIR");
    const std::string where = tmp && tmp[0] == '/' ? tmp : "/tmp";
    remove_abandoned_link_folders(where);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dir = where + "/" + std::string(prefix) + "XXXXXX";
        if (!mkdtemp(dir.data()))
            return "cannot make a temporary folder in " + where + ": " + std::strerror(errno);
        const int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // Between the mkdtemp and the lock another sender may take this folder for abandoned
        // and remove it: then it has no links left, and another is made.
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 && fstat(lock, &st) == 0 &&
            st.st_nlink > 0) {
            dir_ = dir;
            lock_ = lock;
            break;
        }
        if (lock >= 0) close(lock);
    }
    if (dir_.empty()) return "cannot make a temporary folder in " + where;
    const std::string link = dir_ + "/" + stored;
    if (symlink("/proc/self/fd/3", link.c_str()) != 0)
        return "cannot make a link in " + dir_ + ": " + std::strerror(errno);
    link_ = link;
    return "";
}

} // namespace sender
