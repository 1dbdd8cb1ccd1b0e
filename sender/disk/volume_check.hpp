// The whole of an AmigaDOS volume checked, as the Amiga would see it: every drawer and file,
// every block it reaches.
#pragma once

#include "disk/volume_entries.hpp"

#include <optional>
#include <string>
#include <vector>

namespace sender::amigados {

// Every entry on the volume, after a walk of every directory and file that checks each
// block it meets (checksum, type, pointers in range, hash slot, no block reached twice, none
// in use but marked free, OFS data blocks). With `exact`, a block marked used that nothing
// uses is an error too. Nothing, with `error` set, when something is wrong.
std::optional<std::vector<Entry>> check_volume(const Volume& img, std::string& error, bool exact);

} // namespace sender::amigados
