// Entering the folder named on the command line, before anything else runs.
#include "bindings/start_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skein {

namespace {

std::string refusal(const std::string& folder, const std::string& why) {
    return "skeinport: cannot start in '" + folder + "': " + why;
}

std::string reason(int err) {
    if (err == ENOENT) return "no such folder";
    if (err == ENOTDIR) return "not a folder";
    if (err == EACCES) return "permission denied";
    return std::strerror(err);
}

} // namespace

std::optional<std::string> enter_start_folder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return refusal(folder, reason(errno));
    if (!S_ISDIR(st.st_mode)) return refusal(folder, reason(ENOTDIR));
    if (chdir(folder.c_str()) != 0) return refusal(folder, reason(errno));
    // The list is read only after the title screen: an unreadable folder is refused now,
    // while the message can still go to a plain standard error.
    DIR* dir = opendir(".");
    if (dir == nullptr) return refusal(folder, "cannot be read: " + reason(errno));
    closedir(dir);
    // A shell started there would say so in PWD, and the sender may look.
    if (char* here = getcwd(nullptr, 0)) {
        setenv("PWD", here, 1);
        std::free(here);
    }
    return std::nullopt;
}

} // namespace skein
