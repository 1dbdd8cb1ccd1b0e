// The names in a folder open as a descriptor, read through a copy of it.
#pragma once

#include <string>
#include <vector>

namespace sender {

// Every name in the folder open as `dir` but "." and "..", in the folder's order; none when
// it cannot be read. `dir` stays open, and is read from its start whatever read it before.
std::vector<std::string> folder_names(int dir);

} // namespace sender
