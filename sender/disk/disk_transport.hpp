// Sending a file into an Amiga floppy image, all or nothing.
#pragma once

#include "common/report.hpp"

#include <cstdint>
#include <string>

namespace sender {

// Whether SKEINPORT_DEST's `path` names a disk image: an existing regular file, or a missing
// one whose name ends in ".adf" (any case), to be made.
bool is_disk_image_path(const std::string& path);

// The kind of disk a missing image is made as.
struct NewDisk {
    std::uint32_t blocks = 1760; // double density; 3520 for high density
    std::uint8_t dos_flags = 1;  // after "DOS": 1 the fast file system, 2 international mode
};

struct DiskSettings {
    std::string image;
    std::string label; // Latin-1, for an image made new
    NewDisk format;
};

// Puts the file `name` into the root directory of `settings.image`, under a name the Amiga can
// hold (a derived one told through `report`), replacing the file the Amiga takes for the same
// name. A missing image is first formatted as an empty disk of `settings.format` named
// `settings.label`. The image is locked while it is changed and replaced whole by a flushed
// new copy with its owner, group and mode, so it holds the old disk or the new one, never a
// mix. Returns an error line, or an empty string on success.
std::string send(const std::string& name, const DiskSettings& settings, Report& report);

} // namespace sender
