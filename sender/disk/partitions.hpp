// The volumes a hard disk holds: the partitions of a Rigid Disk Block (RDSK in one of the
// first 16 blocks, PART blocks with their DosEnvVec), those of the RDB disks in a PC partition
// table's Amiga partitions, or one volume from block 0, told apart by what the disk holds,
// not by its name.
#pragma once

#include "disk/block_device.hpp"
#include "disk/volume_blocks.hpp"

#include <optional>
#include <string>
#include <vector>

namespace sender {

struct DiskVolume {
    std::string device;     // the partition's device name, Latin-1 ("DH0"); empty without an RDB
    std::string name;       // the volume's name in its root block, Latin-1; empty if unreadable
    std::uint32_t dos_type; // as the partition or the boot block gives it
    amigados::Geometry geometry;
};

// Which of the first 16 blocks of 512 bytes of `device` is a Rigid Disk Block's, if one is;
// `error` says why when they cannot be read, and is empty otherwise.
std::optional<std::uint32_t> rdsk_block(BlockDevice& device, std::string& error);

// The volumes on `device`, or nothing with `error` saying what is damaged: a checksum, a
// loop in a chain, a partition beyond the disk, two things the RDB places that overlap.
std::optional<std::vector<DiskVolume>> find_volumes(BlockDevice& device, std::string& error);

// A volume as a person picks it: "DH1 (Work, DOS3, 100 MB)".
std::string describe(const DiskVolume& v);

// The volume `wanted` names by device or volume name (UTF-8, case ignored as AmigaDOS ignores
// it, with or without the colon AmigaDOS puts after one); with `wanted` empty, the only one.
// Nothing, with `error` listing the candidates, when that is not exactly one volume.
std::optional<DiskVolume> choose_volume(const std::vector<DiskVolume>& volumes,
                                        const std::string& wanted, std::string& error);

} // namespace sender
