// Listing the directory with the type it gives, asking the file system only when it must.
#include "bindings/directory.hpp"

#include <dirent.h>
#include <sys/stat.h>

namespace skein::directory {

void for_each_plain_file(const std::function<void(std::string_view)>& visit) {
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        bool plain = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            plain = stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode);
        }
        if (plain) visit(entry->d_name);
    }
    closedir(dir);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace skein::directory
