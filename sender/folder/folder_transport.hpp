// Copying a file into the folder an emulator mounts as a drive, all or nothing.
#pragma once

#include "common/report.hpp"

#include <string>
#include <vector>

namespace sender {

struct FolderSettings {
    std::string folder;
    std::vector<std::string> drawers; // a sub-folder path, each name one the Amiga holds
};

// The entry of the folder open as `dir` that the Amiga takes for `name` (whatever its case),
// or `name` itself where there is none.
std::string spelling_in(int dir, const std::string& name);

// Copies `name` into the folder (into its sub-folder `drawers`, made where missing) under a name the Amiga can open: its own, or one derived from it
// (told through `report`). Written to a locked temporary file there, flushed, then renamed
// over the entry the Amiga takes for the same name (whatever its case), so the folder holds
// the old copy or the whole new one. The copy has the file's modification time and its
// permission bits within the umask, the holes of a sparse file, and exactly the bytes it had
// when the copy began: a file that changed meanwhile is not delivered. A stop signal ends the
// copy with its temporary file removed. Returns an error line, or an empty string on success.
std::string send(const std::string& name, const FolderSettings& settings, Report& report);

} // namespace sender
