// Sending a file onto a hard disk in place: a hardfile, an RDB image or a card.
#pragma once

#include "common/fd.hpp"
#include "common/report.hpp"
#include "disk/block_device.hpp"
#include "disk/disk_transport.hpp"
#include "disk/partitions.hpp"
#include "disk/volume_blocks.hpp"

#include <optional>

#include <string>
#include <sys/stat.h>

namespace sender {

// A hard disk open as a send opens it, with the volume chosen on it.
struct HardDisk {
    Fd fd{-1};
    std::optional<FileDevice> device;
    DiskVolume volume{};
    std::optional<amigados::Volume> img;
    std::string where; // the disk, and the partition when it has several, as messages name it
};

// Opens the disk at `path` for this sender alone (read only, and not locked, unless `write`)
// and the volume `settings` picks on it; an error line naming the disk, or empty. A disk
// another program has open, or that the kernel has mounted, is refused.
std::string open_hard_disk(const std::string& path, const DiskSettings& settings, bool write,
                           HardDisk& disk);

// Puts the open file `in` (fstat `st`), sent as `name`, on the volume `settings` picks on the
// disk at `path`, changed in place and in an order that a stop at any moment leaves safe.
// A disk another program has open, or that the kernel has mounted, is refused. Returns an
// error line, or an empty string.
std::string send_in_place(const std::string& name, int in, const struct stat& st,
                          const std::string& path, const DiskSettings& settings, Report& report);

} // namespace sender
