// Copying a file into the folder an emulator mounts as a drive, all or nothing.
#pragma once

#include <string>

namespace sender {

// Copies `name` into `folder` under its own name: written to a temporary file there, flushed,
// then renamed over any older copy, its modification time kept. Returns an error line, or
// an empty string on success.
std::string copy_into_folder(const std::string& name, const std::string& folder);

} // namespace sender
