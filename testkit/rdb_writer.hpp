// The Rigid Disk Block writer of the tests and the fuzzers: a disk laid out field by field
// from the public description of RigidDiskBlock, PartitionBlock, FileSysHeaderBlock and
// LoadSegBlock, each partition formatted empty.
#pragma once

#include "disk/volume_blocks.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct PartitionSpec {
    std::string device; // "DH0"
    std::uint32_t cylinders;
    std::uint32_t block_size = 512;
    std::uint32_t dos_type = 0x444F5301;
    std::string label = "Work";
};

// A disk of `heads` x `sectors` 512-byte sectors a cylinder with an RDB at `rdsk_at` and
// the partitions after its two reserved cylinders, each formatted empty; `spare` cylinders
// are left at the end. The geometry of partition `i` in `geometries`.
std::vector<std::uint8_t> rdb_disk(const std::vector<PartitionSpec>& parts,
                                   std::vector<sender::amigados::Geometry>& geometries,
                                   std::uint32_t rdsk_at = 0, std::uint32_t spare = 0);

constexpr std::uint32_t rdb_heads = 4, rdb_sectors = 32;

// Offsets of the RDB fields the tests damage, in longs.
constexpr std::uint32_t rdsk_partition_list = 7, part_next = 4, part_env = 32;

// Puts the RDB checksum right on the block at byte `at` after a change.
void reseal_rdb(std::vector<std::uint8_t>& disk, std::size_t at);
void put_long(std::vector<std::uint8_t>& disk, std::size_t at, std::uint32_t v);
// Sets the bitmap flag of the root block at byte `root` to `value` and puts the block's
// checksum right: 0xFFFFFFFF as validating the disk would leave it, so the tree behind a
// stopped write can be read.
void set_bitmap_flag(std::vector<std::uint8_t>& disk, std::size_t root, std::uint32_t value,
                     std::uint32_t block_size = 512);
std::uint32_t get_long(const std::vector<std::uint8_t>& disk, std::size_t at);

} // namespace test
