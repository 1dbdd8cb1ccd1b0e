// Whether a disk is someone else's right now: an image another program has open (an emulator
// with it mounted), or a block device the kernel has mounted.
#pragma once

#include <string>
#include <sys/stat.h>

namespace sender {

// Where the kernel has the block device `st`, or a partition of it, mounted: "it is mounted
// at /media/card; unmount it first", or empty.
std::string mount_reason(const struct stat& st);

// Why the image or block device open as `fd` must not be written now, naming who has it;
// empty when nothing else is seen using it. Other send.exe processes, which wait for the
// lock instead, do not count.
std::string busy_reason(int fd);

} // namespace sender
