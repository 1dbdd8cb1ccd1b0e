// The file being sent, as every destination takes it: a plain file, opened once without
// waiting, and watched for changes while it goes.
#pragma once

#include "common/amiga_names.hpp"
#include "common/fd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace sender {

// The last part of `path`: the name a file goes by in its folder.
std::string base_name(const std::string& path);

// Whether another plain file of the folder `path` is in would go under a name the Amiga takes
// for this one's (case_twins): send.exe sends one file at a time, so it looks for itself.
bool has_case_twin(const std::string& path, const NameRules& rules);

// The name the file at `path` is stored under by `rules`, its case twins considered.
std::string source_amiga_name(const std::string& path, const NameRules& rules);

// Opens `name` into `in` with its fstat in `st`; an error line when it is missing, unreadable
// or not a plain file. It is looked at before it is opened, since opening a device can already
// do something, and opened without waiting and without becoming a controlling terminal, in case
// it has become a FIFO or a terminal meanwhile.
std::string open_source(const std::string& name, Fd& in, struct stat& st);

// Whether the open file `fd` is still as `before` (its fstat when it was opened) found it:
// size, modification and change times, and nothing past its size. A file rewritten in place,
// even with its old modification time put back, changes its change time.
bool unchanged(const struct stat& before, int fd);

// A digest of the first `size` bytes of the open file `fd`, to tell whether its contents
// changed when its times did; nothing when they cannot be read whole.
std::optional<std::uint64_t> contents_digest(int fd, std::uint64_t size);

} // namespace sender
