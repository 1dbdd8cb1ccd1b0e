// Why a disk, a card or a serial device could not be opened, with the way out.
#pragma once

#include <string>

namespace sender {

// "cannot open /dev/sdb: Permission denied; ...", for `err` from opening `path` (`shown` as
// messages name it): a device the user may not open names the group that may, as its owner
// gave it (disk for a card, dialout for a serial line on Debian).
std::string open_error(const std::string& path, const std::string& shown, int err);

} // namespace sender
