// The file being sent, as every destination takes it: a plain file, opened once without
// waiting, and watched for changes while it goes.
#pragma once

#include "common/fd.hpp"

#include <string>
#include <sys/stat.h>

namespace sender {

// Opens `name` into `in` with its fstat in `st`; an error line when it is missing, unreadable
// or not a plain file (a FIFO is refused at once: it is opened without waiting for a writer).
std::string open_source(const std::string& name, Fd& in, struct stat& st);

// Whether the open file `fd` is still as `before` (its fstat when it was opened) found it:
// size, modification and change times. A file rewritten in place, even with its old
// modification time put back, changes its change time.
bool unchanged(const struct stat& before, int fd);

} // namespace sender
