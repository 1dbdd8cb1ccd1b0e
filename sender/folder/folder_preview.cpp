// What a copy into the folder would do, found without writing.
#include "folder/folder_preview.hpp"

#include "common/fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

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
    // Each name is looked for as the copy looks for it, whatever its case.
    std::string shown = folder, path;
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& d : settings.drawers) {
        path += (path.empty() ? "" : "/") + d;
        if (dir.fd < 0) continue; // missing: made by the copy, with what follows
        const std::string there = spelling_in(dir.fd, d);
        shown += "/" + there;
        Fd next(openat(dir.fd, there.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (next.fd < 0 && errno == ENOTDIR) return shown + " is a file, not a folder";
        if (next.fd < 0 && errno != ENOENT)
            return "cannot open " + shown + ": " + std::strerror(errno);
        std::swap(dir.fd, next.fd);
    }
    said += "; drawer " + path + (dir.fd >= 0 ? " exists" : " would be made");
    return "";
}

} // namespace sender
