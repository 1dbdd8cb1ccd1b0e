// Whether a program waits to read a terminal, as Linux's /proc tells of its processes.
#pragma once

#include <string>
#include <sys/types.h>

namespace skein {

// Whether a process of group `foreground`, `leader` or one of its descendants, is blocked
// reading the terminal `tty` (its device path) or waiting for it to be readable (read,
// readv, pread, poll, ppoll, select, pselect). False when /proc cannot tell.
bool waits_to_read(pid_t leader, pid_t foreground, const std::string& tty);

} // namespace skein
