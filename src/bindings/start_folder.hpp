// Entering the folder named on the command line, before anything else runs.
#pragma once

#include <optional>
#include <string>

namespace skein {

// Makes `folder` the current directory, as if the program had been started there, and
// checks that its list can be read. On failure, the one line to print, naming the folder
// and why; the current directory may have changed, as the program then ends.
std::optional<std::string> enter_start_folder(const std::string& folder);

} // namespace skein
