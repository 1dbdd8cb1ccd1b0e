// Listing a folder through a duplicate of its descriptor, which closedir then closes.
#include "common/folder_listing.hpp"

#include <dirent.h>
#include <string_view>
#include <unistd.h>

namespace sender {

std::vector<std::string> folder_names(int dir) {
    std::vector<std::string> names;
    const int listing = dup(dir);
    if (listing < 0) return names;
    DIR* d = fdopendir(listing);
    if (!d) {
        close(listing);
        return names;
    }
    rewinddir(d); // a dup shares its offset with every other reading of `dir`
    while (const dirent* e = readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    closedir(d);
    return names;
}

} // namespace sender
