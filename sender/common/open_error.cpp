// The line for a device that would not open, naming the group that may open it.
#include "common/open_error.hpp"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace sender {

std::string open_error(const std::string& path, const std::string& shown, int err) {
    std::string line = "cannot open " + shown + ": " + std::strerror(err);
    struct stat st {};
    if ((err != EACCES && err != EPERM) || stat(path.c_str(), &st) != 0 ||
        !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) || !(st.st_mode & S_IWGRP))
        return line;
    const group* g = getgrgid(st.st_gid);
    if (!g || st.st_gid == 0) return line;
    const std::string name = g->gr_name;
    return line + "; its group " + name + " may write it: add yourself to it (sudo adduser $USER " +
           name + ") and log in again";
}

} // namespace sender
