// Putting a file into a drawer of an AmigaDOS volume, in an order that a stop at any write
// leaves safe.
#pragma once

#include "disk/volume_blocks.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sender::amigados {

// The blocks a file of `size` bytes takes on this volume.
std::uint32_t blocks_for(std::uint64_t size, const Volume& img);

using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Fills `out` with the file's bytes from `at`; an error line, or empty.
using Contents = std::function<std::string(std::uint64_t at, std::span<std::uint8_t> out)>;

struct Placement {
    std::vector<std::string> drawers; // Latin-1 names from the root, made where missing
    std::string name;                 // Latin-1, 1 to 30 characters, no ':' or '/'
    std::string comment;              // Latin-1, kept with the file; cut at 79 characters
    std::uint64_t size = 0;
    Contents contents;
    // Asked once every byte is read, before the file is linked: an error line, or empty.
    std::function<std::string()> still_same;
    Date date, now;
    Progress progress;
    // On a disk copied out whole afterwards, a replaced file's blocks may take the new one.
    bool reuse_replaced = false;
};

// Stores the file as `where` says, with `date` and the protection bits of a new file; a file
// AmigaDOS takes for the same name is replaced. The volume is changed on its device in
// steps, in this order: the root marked as having its bitmap out of date and the new blocks
// written into free ones (flushed), the bitmap (flushed), the one directory block that
// links the file, unlinking the replaced one (flushed), the replaced file's blocks freed and
// the drawer's date (flushed), the root marked up to date (flushed). Each flush is one the
// order needs: without it a power cut could leave a block in use marked free, or a root that
// calls its bitmap up to date when it is not. Returns an error line, or an empty string; a
// refusal before the first write leaves the device untouched.
std::string put_file(Volume& img, const Placement& where);

} // namespace sender::amigados
