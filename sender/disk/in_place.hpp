// Sending a file onto a hard disk in place: a hardfile, an RDB image or a card.
#pragma once

#include "common/report.hpp"
#include "disk/disk_transport.hpp"

#include <string>
#include <sys/stat.h>

namespace sender {

// Puts the open file `in` (fstat `st`), sent as `name`, on the volume `settings` picks on the
// disk at `path`, changed in place and in an order that a stop at any moment leaves safe.
// A disk another program has open, or that the kernel has mounted, is refused. Returns an
// error line, or an empty string.
std::string send_in_place(const std::string& name, int in, const struct stat& st,
                          const std::string& path, const DiskSettings& settings, Report& report);

} // namespace sender
