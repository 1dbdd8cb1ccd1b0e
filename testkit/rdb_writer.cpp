// Writing an RDB dump in memory, long by long, and a PC partition table around such dumps.
#include "rdb_writer.hpp"

#include "disk/block_device.hpp"

#include <cstdlib>
#include <cstring>

namespace test {

using namespace sender::amigados;

void put_long(std::vector<std::uint8_t>& disk, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        disk[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

std::uint32_t get_long(const std::vector<std::uint8_t>& disk, std::size_t at) {
    return static_cast<std::uint32_t>(disk[at]) << 24 |
           static_cast<std::uint32_t>(disk[at + 1]) << 16 |
           static_cast<std::uint32_t>(disk[at + 2]) << 8 | disk[at + 3];
}

void set_bitmap_flag(std::vector<std::uint8_t>& disk, std::size_t root, std::uint32_t value,
                     std::uint32_t block_size) {
    put_long(disk, root + block_size - 200, value);
    put_long(disk, root + 20, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < block_size; i += 4)
        sum += get_long(disk, root + i);
    put_long(disk, root + 20, 0u - sum);
}

void reseal_rdb(std::vector<std::uint8_t>& disk, std::size_t at) {
    put_long(disk, at + 8, 0);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < get_long(disk, at + 4); ++i)
        sum += get_long(disk, at + std::size_t{4} * i);
    put_long(disk, at + 8, 0u - sum);
}

namespace {

// The PartitionBlock at block `b` for `p`, from cylinder `low`, with `next` after it.
void write_part(std::vector<std::uint8_t>& disk, std::uint32_t b, std::uint32_t next,
                const PartitionSpec& p, const RdbLayout& layout, std::uint32_t low) {
    constexpr std::uint32_t sector = 512;
    const auto longs = [&](std::uint32_t block, std::uint32_t index, std::uint32_t v) {
        put_long(disk, std::size_t{block} * sector + std::size_t{4} * index, v);
    };
    // PartitionBlock: ID, SummedLongs, ChkSum, HostID, Next, Flags, 2 reserved, DevFlags,
    // DriveName (a BCPL string), then the DosEnvVec at long 32.
    longs(b, 0, 0x50415254);
    longs(b, 1, 64);
    longs(b, 3, 7);
    longs(b, 4, next);
    disk[std::size_t{b} * sector + 36] = static_cast<std::uint8_t>(p.device.size());
    std::memcpy(disk.data() + std::size_t{b} * sector + 37, p.device.data(), p.device.size());
    // DosEnvVec: TableSize, SizeBlock (longs), SecOrg, Surfaces, SectorPerBlock,
    // BlocksPerTrack, Reserved, PreAlloc, Interleave, LowCyl, HighCyl, NumBuffers,
    // BufMemType, MaxTransfer, Mask, BootPri, DosType.
    const std::uint32_t e = part_env;
    const std::uint32_t high = low + p.cylinders - 1;
    // A track holds the same bytes whatever the sector size the partition counts in.
    const std::uint32_t sector_bytes = p.size_block * 4;
    const std::uint32_t values[] = {16,
                                    p.size_block,
                                    0,
                                    layout.heads,
                                    p.block_size / sector_bytes,
                                    layout.sectors * sector / sector_bytes,
                                    p.reserved,
                                    0,
                                    0,
                                    low,
                                    high,
                                    30,
                                    0,
                                    0x7FFFFFFF,
                                    0xFFFFFFFE,
                                    0,
                                    p.dos_type};
    for (std::uint32_t k = 0; k < 17; ++k)
        longs(b, e + k, values[k]);
    reseal_rdb(disk, std::size_t{b} * sector);
}

} // namespace

std::vector<std::uint8_t> rdb_disk(const std::vector<PartitionSpec>& parts,
                                   std::vector<Geometry>& geometries, const RdbLayout& layout) {
    constexpr std::uint32_t sector = 512, reserved_cylinders = 2;
    const std::uint32_t rdsk_at = layout.rdsk_at;
    const std::uint32_t cylinder = layout.heads * layout.sectors;
    std::uint32_t cylinders = reserved_cylinders + layout.spare;
    for (const PartitionSpec& p : parts)
        cylinders += p.cylinders;
    std::vector<std::uint8_t> disk(std::size_t{cylinders} * cylinder * sector);
    const auto longs = [&](std::uint32_t block, std::uint32_t index, std::uint32_t v) {
        put_long(disk, std::size_t{block} * sector + std::size_t{4} * index, v);
    };
    // RigidDiskBlock: ID, SummedLongs, ChkSum, HostID, BlockBytes, Flags, BadBlockList,
    // PartitionList, FileSysHeaderList, DriveInit, then the geometry.
    const std::uint32_t r = rdsk_at;
    longs(r, 0, 0x5244534B);
    longs(r, 1, 64);
    longs(r, 3, 7);
    longs(r, 4, sector);
    longs(r, 6, 0xFFFFFFFF);
    longs(r, 7, rdsk_at + 1);
    // The file system's own header and its code's one LoadSeg block, as a disk prepared on
    // the Amiga carries them (the code left out: only the chain is read here).
    const std::uint32_t fshd = rdsk_at + 1 + static_cast<std::uint32_t>(parts.size());
    longs(r, 8, fshd);
    longs(r, 9, 0xFFFFFFFF);
    for (std::uint32_t i = 10; i < 16; ++i)
        longs(r, i, 0xFFFFFFFF);
    longs(r, 16, cylinders);
    longs(r, 17, layout.sectors);
    longs(r, 18, layout.heads);
    longs(r, 19, 1);
    longs(r, 20, cylinders);
    longs(r, 32, 0);
    longs(r, 33, reserved_cylinders * cylinder - 1);
    longs(r, 34, reserved_cylinders);
    longs(r, 35, cylinders - 1);
    longs(r, 36, cylinder);
    longs(r, 38, fshd + 1);
    reseal_rdb(disk, std::size_t{r} * sector);
    // FileSysHeaderBlock: ID, SummedLongs, ChkSum, HostID, Next, Flags, 2 reserved, DosType,
    // Version, PatchFlags, then the DeviceNode's fields, SegListBlock at 18, GlobalVec at 19.
    longs(fshd, 0, 0x46534844);
    longs(fshd, 1, 64);
    longs(fshd, 4, 0xFFFFFFFF);
    longs(fshd, 8, 0x444F5301);
    longs(fshd, 18, fshd + 1);
    longs(fshd, 19, 0xFFFFFFFF);
    reseal_rdb(disk, std::size_t{fshd} * sector);
    // LoadSegBlock: ID, SummedLongs, ChkSum, HostID, Next, then the code.
    longs(fshd + 1, 0, 0x4C534547);
    longs(fshd + 1, 1, 128);
    longs(fshd + 1, 4, 0xFFFFFFFF);
    reseal_rdb(disk, std::size_t{fshd + 1} * sector);

    std::uint32_t low = reserved_cylinders;
    geometries.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartitionSpec& p = parts[i];
        const std::uint32_t b = rdsk_at + 1 + static_cast<std::uint32_t>(i);
        write_part(disk, b, i + 1 < parts.size() ? b + 1 : 0xFFFFFFFF, p, layout, low);

        Geometry g;
        g.first_byte = std::uint64_t{low} * cylinder * sector;
        g.block_size = p.block_size;
        g.reserved = p.reserved;
        g.blocks = static_cast<std::uint32_t>(std::uint64_t{p.cylinders} * cylinder * sector /
                                              p.block_size);
        geometries.push_back(g);
        low += p.cylinders;
    }
    sender::MemoryDevice device(std::move(disk));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Volume img = Volume::format(device, geometries[i],
                                    static_cast<std::uint8_t>(parts[i].dos_type & 0xFF),
                                    parts[i].label, {17000, 600, 25});
        if (!img.write_changed()) std::abort(); // memory takes every write
    }
    return device.bytes();
}

std::vector<std::uint8_t> pc_disk(const std::vector<PcPartitionSpec>& parts,
                                  std::vector<std::uint64_t>& starts) {
    constexpr std::size_t sector = 512, first = 2048;
    std::size_t sectors = first;
    for (const PcPartitionSpec& p : parts)
        sectors += p.contents.size() / sector;
    std::vector<std::uint8_t> disk(sectors * sector);
    const auto le = [&](std::size_t at, std::size_t v) {
        for (std::size_t k = 0; k < 4; ++k)
            disk[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    starts.clear();
    std::size_t at = first;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t e = pc_entry(i), n = parts[i].contents.size() / sector;
        disk[e + 4] = parts[i].type;
        le(e + 8, at);
        le(e + 12, n);
        std::memcpy(disk.data() + at * sector, parts[i].contents.data(), n * sector);
        starts.push_back(std::uint64_t{at} * sector);
        at += n;
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    return disk;
}

} // namespace test
