// What a copy into a folder would do there, without writing.
#pragma once

#include "folder/folder_transport.hpp"

#include <string>

namespace sender {

// Says in `said` how much room the folder has and whether the drawer is there; returns the
// refusal a copy would meet (a folder that may not be written), or an empty string.
std::string preview(const FolderSettings& settings, std::string& said);

} // namespace sender
