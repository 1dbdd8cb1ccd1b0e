// Whether a disk is someone else's right now: an image another program has open or mapped (an
// emulator with it mounted) or that is attached to a loop device, or a block device the
// kernel has mounted.
#pragma once

#include <string>
#include <sys/stat.h>

namespace sender {

// Where the kernel has the block device `st`, or a partition of it, mounted: "it is mounted
// at /media/card; unmount it first", or empty.
std::string mount_reason(const struct stat& st);

// Why the image or block device open as `fd` must not be written now, naming who has it: a
// program with it open or mapped into memory, a loop device it is attached to, or for a loop
// device a program with its backing file open; empty when nothing else is seen using it.
// Other send.exe processes, which wait for the lock instead, do not count as programs.
std::string busy_reason(int fd);

} // namespace sender
