// What a copy into the folder would do, found without writing.
#include "folder/folder_preview.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sender {

std::string preview(const FolderSettings& settings, std::string& said) {
    const std::string& folder = settings.folder;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder " + folder + ": " + std::strerror(errno);
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0)
        return "cannot see the room in " + folder + ": " + std::strerror(errno);
    said = "folder " + folder + ": " + capacity_text(std::uint64_t{fs.f_bavail} * fs.f_frsize) +
           " free";
    if (settings.drawers.empty()) return "";
    std::string at = folder, path;
    bool exists = true;
    for (const std::string& d : settings.drawers) {
        at += "/" + d;
        path += (path.empty() ? "" : "/") + d;
        struct stat st {};
        if (exists && stat(at.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return folder + ": " + path + " is a file where a drawer goes";
        exists = exists && stat(at.c_str(), &st) == 0;
    }
    said += "; drawer " + path + (exists ? " exists" : " would be made");
    return "";
}

} // namespace sender
