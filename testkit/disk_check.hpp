// A full check of an AmigaDOS volume for the tests, written from the public description
// of the disk format and sharing no code with send.exe's own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// What is wrong with the disk in `bytes`, one line a fault, empty when it is sound: the boot
// and root blocks, every block the tree reaches (checksum, type, own key, parent, pointers),
// each entry on its name's hash chain and no name twice on one, each file's blocks against
// its size, on the old file system every data block's header, number, size and successor,
// and the bitmap against the tree in both directions.
std::vector<std::string> disk_faults(const std::vector<std::uint8_t>& bytes);

// The same for the volume of `blocks` blocks of `block_size` bytes from `first_byte` of the
// disk in `bytes`: a hardfile, or a partition; with its bitmap extension blocks.
std::vector<std::string> volume_faults(const std::vector<std::uint8_t>& bytes,
                                       std::uint64_t first_byte, std::uint32_t blocks,
                                       std::uint32_t block_size);

} // namespace test
