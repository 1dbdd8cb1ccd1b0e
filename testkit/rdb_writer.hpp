// The Rigid Disk Block writer of the tests and the fuzzers: a disk laid out field by field
// from the public description of RigidDiskBlock, PartitionBlock, FileSysHeaderBlock and
// LoadSegBlock, each partition formatted empty; and the PC partition table that the cards of
// some accelerators put around such disks.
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
    std::uint32_t reserved = 2;     // the DosEnvVec's Reserved: boot blocks
    std::uint32_t size_block = 128; // its SizeBlock: the longs of a sector
};

// How the disk around the partitions is laid out: `heads` x `sectors` 512-byte sectors a
// cylinder, the RDSK block at block `rdsk_at`, `spare` cylinders left at the end.
struct RdbLayout {
    std::uint32_t rdsk_at = 0;
    std::uint32_t spare = 0;
    std::uint32_t heads = 4, sectors = 32;
};

// A disk with an RDB and the partitions after its two reserved cylinders, each formatted
// empty. The geometry of partition `i` in `geometries`.
std::vector<std::uint8_t> rdb_disk(const std::vector<PartitionSpec>& parts,
                                   std::vector<sender::amigados::Geometry>& geometries,
                                   const RdbLayout& layout = {});

// A disk with a PC partition table of primary partitions, each of `type` holding
// `contents` (whole sectors), laid one after another from 1 MiB; the byte where each starts
// in `starts`.
struct PcPartitionSpec {
    std::uint8_t type;
    std::vector<std::uint8_t> contents;
};
std::vector<std::uint8_t> pc_disk(const std::vector<PcPartitionSpec>& parts,
                                  std::vector<std::uint64_t>& starts);
// The byte where entry `i` (from 0) of a PC partition table starts.
constexpr std::size_t pc_entry(std::size_t i) {
    return 446 + 16 * i;
}

// Offsets of the RDB fields the tests damage, in longs.
constexpr std::uint32_t rdsk_bad_blocks = 6, rdsk_partition_list = 7, rdsk_file_systems = 8;
constexpr std::uint32_t part_next = 4, part_env = 32, fshd_seglist = 18;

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
