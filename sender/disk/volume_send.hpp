// The send on top of a volume: the name the file gets in its drawer and its bytes read as
// they are written.
#pragma once

#include "common/report.hpp"
#include "disk/volume_blocks.hpp"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace sender {

// Puts the open file `in` (fstat `st`), sent as `name`, into the drawer `drawers` (UTF-8
// names from the root, made where missing) of `img`, under a name the Amiga can hold: when
// that is not its own, `shown_name` says it (UTF-8), else it is left empty. `image` names the
// disk in messages. Returns an error line, or an empty string.
std::string send_to_volume(amigados::Volume& img, const std::string& name, int in,
                           const struct stat& st, const std::vector<std::string>& drawers,
                           bool reuse_replaced, const std::string& image, Report& report,
                           std::string& shown_name);

} // namespace sender
