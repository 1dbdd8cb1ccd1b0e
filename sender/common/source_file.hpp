// The file being sent, as every destination takes it: a plain file, opened once without
// waiting, and watched for changes while it goes.
#pragma once

#include "common/fd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace sender {

// The last part of `path`: the name a file goes by in its folder.
std::string base_name(const std::string& path);

// Opens `name` into `in` with its fstat in `st`; an error line when it is missing, unreadable
// or not a plain file. It is looked at before it is opened, since opening a device can already
// do something, and opened without waiting and without becoming a controlling terminal, in case
// it has become a FIFO or a terminal meanwhile.
std::string open_source(const std::string& name, Fd& in, struct stat& st);

// Whether the open file `fd` is still as `before` (its fstat when it was opened) found it:
// size, modification and change times. A file rewritten in place, even with its old
// modification time put back, changes its change time.
bool unchanged(const struct stat& before, int fd);

// A digest of the first `size` bytes of the open file `fd`, to tell whether its contents
// changed when its times did; nothing when they cannot be read whole.
std::optional<std::uint64_t> contents_digest(int fd, std::uint64_t size);

} // namespace sender
