// Sending a file into an Amiga floppy image, all or nothing.
#pragma once

#include "common/report.hpp"

#include <string>

namespace sender {

// Whether SKEINPORT_DEST's `path` names a disk image: an existing regular file, or a missing
// one whose name ends in ".adf" (any case), to be made.
bool is_disk_image_path(const std::string& path);

struct DiskSettings {
    std::string image;
    std::string label; // Latin-1, for an image made new
};

// Puts the file `name` into the root directory of `settings.image`, under a name the Amiga can
// hold (a derived one told through `report`), replacing the file the Amiga takes for the same
// name. A missing image is first formatted as an empty FFS double-density disk named
// `settings.label`. The image is locked while it is changed and replaced whole by a flushed
// new copy, so it holds the old disk or the new one, never a mix. Returns an error line, or an
// empty string on success.
std::string send(const std::string& name, const DiskSettings& settings, Report& report);

} // namespace sender
