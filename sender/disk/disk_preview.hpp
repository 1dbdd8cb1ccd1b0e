// What a send onto a disk image, a hardfile or a card would do there, without writing.
#pragma once

#include "disk/disk_transport.hpp"

#include <string>

namespace sender {

// Reads the disk `settings` names as a send would and says in `said` what it is and what a
// send would do there: "RDB disk /dev/sdb: partition DH1 'Work', FFS, 512-byte blocks, 1.2 GB
// free; drawer Drop exists". Returns the refusal a send would meet, or an empty string.
std::string preview(const DiskSettings& settings, std::string& said);

} // namespace sender
