// Reading the Rigid Disk Block and its partition chain, every block checked before it is
// believed, and finding the one volume of a disk without one.
#include "disk/partitions.hpp"

#include "common/amiga_names.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace sender {

namespace {

constexpr std::uint32_t rdb_sector = 512;
constexpr std::uint32_t rdb_search = 16;
constexpr std::uint32_t id_rdsk = 0x5244534B, id_part = 0x50415254;
constexpr std::uint32_t end_of_list = 0xFFFFFFFF;
constexpr std::uint32_t max_partitions = 128;

std::uint32_t long_at(const std::vector<std::uint8_t>& b, std::uint32_t index) {
    const std::uint8_t* p = b.data() + std::size_t{4} * index;
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The RDB's blocks sum to zero over their first SummedLongs longs.
bool summed_ok(const std::vector<std::uint8_t>& b) {
    const std::uint32_t n = long_at(b, 1);
    if (n < 2 || n > b.size() / 4) return false;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        sum += long_at(b, i);
    return sum == 0;
}

bool read_block(BlockDevice& device, std::uint64_t at, std::vector<std::uint8_t>& out,
                std::uint32_t size, std::string& error) {
    out.assign(size, 0);
    if (device.read(at, out)) return true;
    error = "cannot read byte " + std::to_string(at) + " of the disk: " + std::strerror(errno);
    return false;
}

// The volume's name in its root block, or empty when the block is not a root.
std::string volume_name(BlockDevice& device, const amigados::Geometry& g) {
    std::vector<std::uint8_t> root;
    std::string ignored;
    const std::uint64_t at = g.first_byte + std::uint64_t{amigados::root_block(g)} * g.block_size;
    if (!read_block(device, at, root, g.block_size, ignored)) return "";
    if (!amigados::root_problem(root).empty()) return "";
    const std::uint32_t name = amigados::tail_at(g.block_size, amigados::Tail::name);
    return std::string(reinterpret_cast<const char*>(root.data() + name + 1), root[name]);
}

bool power_of_two_block(std::uint64_t n) {
    return n >= amigados::min_block_size && n <= amigados::max_block_size && (n & (n - 1)) == 0;
}

// One PART block's partition, checked against the disk's size.
std::optional<DiskVolume> partition(BlockDevice& device, const std::vector<std::uint8_t>& b,
                                    std::uint32_t at, std::string& error) {
    DiskVolume v;
    const std::uint8_t len = std::min<std::uint8_t>(b[36], 31);
    v.device.assign(reinterpret_cast<const char*>(b.data() + 37), len);
    const std::string who =
        "partition " + (v.device.empty() ? "at block " + std::to_string(at) : v.device);
    constexpr std::uint32_t env = 32; // the DosEnvVec, in longs
    const std::uint32_t table = long_at(b, env);
    const auto field = [&](std::uint32_t i, std::uint32_t fallback) {
        return table >= i ? long_at(b, env + i) : fallback;
    };
    const std::uint64_t sector = std::uint64_t{field(1, 128)} * 4;
    const std::uint64_t surfaces = field(3, 0), per_block = std::max(field(4, 1), 1u),
                        per_track = field(5, 0), low = field(9, 0), high = field(10, 0);
    v.dos_type = field(16, 0x444F5300);
    v.geometry.reserved = field(6, 2);
    const std::uint64_t cylinder = surfaces * per_track * sector;
    const std::uint64_t block = sector * per_block;
    if (table < 10 || cylinder == 0 || high < low || !power_of_two_block(block) ||
        v.geometry.reserved < 1) {
        error = who + " has a DosEnvVec that describes no partition";
        return std::nullopt;
    }
    const std::uint64_t first = low * cylinder, bytes = (high - low + 1) * cylinder;
    if (first + bytes > device.size()) {
        error = who + " lies beyond the end of the disk (it ends at byte " +
                std::to_string(first + bytes) + " of " + std::to_string(device.size()) + ")";
        return std::nullopt;
    }
    if (bytes / block > 0xFFFFFFF0u || bytes / block <= v.geometry.reserved + 2) {
        error =
            who + " has " + std::to_string(bytes / block) + " blocks, which no AmigaDOS volume has";
        return std::nullopt;
    }
    v.geometry.first_byte = first;
    v.geometry.block_size = static_cast<std::uint32_t>(block);
    v.geometry.blocks = static_cast<std::uint32_t>(bytes / block);
    if (amigados::file_system_problem(v.dos_type, "").empty())
        v.name = volume_name(device, v.geometry);
    return v;
}

std::optional<std::vector<DiskVolume>> rdb_volumes(BlockDevice& device,
                                                   const std::vector<std::uint8_t>& rdsk,
                                                   std::uint32_t at, std::string& error) {
    if (!summed_ok(rdsk)) {
        error = "its Rigid Disk Block (block " + std::to_string(at) + ") has a bad checksum";
        return std::nullopt;
    }
    const std::uint32_t size = long_at(rdsk, 4);
    if (!power_of_two_block(size) && size != 256) {
        error = "its Rigid Disk Block gives blocks of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    std::vector<DiskVolume> volumes;
    std::set<std::uint32_t> seen;
    std::vector<std::uint8_t> b;
    for (std::uint32_t p = long_at(rdsk, 7); p != end_of_list;) {
        const std::string where = "partition block " + std::to_string(p);
        if (!seen.insert(p).second || seen.size() > max_partitions) {
            error = "its partition chain loops back to block " + std::to_string(p);
            return std::nullopt;
        }
        if (std::uint64_t{p} * size + size > device.size()) {
            error = where + " lies beyond the end of the disk";
            return std::nullopt;
        }
        if (!read_block(device, std::uint64_t{p} * size, b, size, error)) return std::nullopt;
        if (long_at(b, 0) != id_part) {
            error = where + " is not a PART block";
            return std::nullopt;
        }
        if (!summed_ok(b)) {
            error = where + " has a bad checksum";
            return std::nullopt;
        }
        auto v = partition(device, b, p, error);
        if (!v) return std::nullopt;
        volumes.push_back(std::move(*v));
        p = long_at(b, 4);
    }
    if (volumes.empty()) error = "its Rigid Disk Block lists no partitions";
    if (volumes.empty()) return std::nullopt;
    return volumes;
}

// A disk without an RDB: one volume from block 0, its block size the one whose middle block
// is a root block.
std::optional<std::vector<DiskVolume>>
whole_disk(BlockDevice& device, const std::vector<std::uint8_t>& boot, std::string& error) {
    DiskVolume v;
    v.dos_type = long_at(boot, 0);
    error =
        amigados::file_system_problem(v.dos_type, "no Rigid Disk Block, and its first block says");
    if (!error.empty()) return std::nullopt;
    for (std::uint32_t size = amigados::min_block_size; size <= amigados::max_block_size;
         size *= 2) {
        const std::uint64_t blocks = device.size() / size;
        if (blocks < 8 || blocks > 0xFFFFFFF0u) continue;
        v.geometry = {0, static_cast<std::uint32_t>(blocks), size, 2};
        v.name = volume_name(device, v.geometry);
        std::vector<std::uint8_t> root;
        const std::uint64_t at = std::uint64_t{amigados::root_block(v.geometry)} * size;
        if (!read_block(device, at, root, size, error)) return std::nullopt;
        if (amigados::root_shaped(root)) return std::vector<DiskVolume>{v};
    }
    error = "an AmigaDOS volume (" + amigados::describe_disk_type(v.dos_type) +
            ") whose root block is not where any block size puts it";
    return std::nullopt;
}

std::string size_text(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (std::uint64_t{10} << 30))
        std::snprintf(text, sizeof text, "%llu GB", static_cast<unsigned long long>(bytes >> 30));
    else if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
    else if (bytes >= (std::uint64_t{10} << 20))
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    else if (bytes >= (std::uint64_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes >> 10));
    return text;
}

std::string utf8(const std::string& latin1) {
    return amiga_name_in_utf8(latin1, amigados_rules(false));
}

} // namespace

std::optional<std::vector<DiskVolume>> find_volumes(BlockDevice& device, std::string& error) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t at = 0; at < rdb_search; ++at) {
        if (std::uint64_t{at + 1} * rdb_sector > device.size()) break;
        if (!read_block(device, std::uint64_t{at} * rdb_sector, b, rdb_sector, error))
            return std::nullopt;
        if (long_at(b, 0) == id_rdsk) return rdb_volumes(device, b, at, error);
    }
    if (device.size() < rdb_sector) {
        error = "too small for an Amiga disk (" + std::to_string(device.size()) + " bytes)";
        return std::nullopt;
    }
    if (!read_block(device, 0, b, rdb_sector, error)) return std::nullopt;
    return whole_disk(device, b, error);
}

std::string describe(const DiskVolume& v) {
    const std::string size = size_text(std::uint64_t{v.geometry.blocks} * v.geometry.block_size);
    const std::string inside = (v.name.empty() ? "" : utf8(v.name) + ", ") +
                               amigados::describe_disk_type(v.dos_type) + ", " + size;
    return v.device.empty() ? inside : utf8(v.device) + " (" + inside + ")";
}

std::optional<DiskVolume> choose_volume(const std::vector<DiskVolume>& volumes,
                                        const std::string& wanted, std::string& error) {
    std::string all;
    for (const DiskVolume& v : volumes)
        all += (all.empty() ? "" : ", ") + describe(v);
    if (wanted.empty()) {
        if (volumes.size() == 1) return volumes.front();
        error = "it has " + std::to_string(volumes.size()) +
                " partitions; set SKEINPORT_VOLUME to one of " + all;
        return std::nullopt;
    }
    const NameRules rules = amigados_rules(true);
    const auto latin1 = held_as_is(wanted, amigados_rules(false));
    for (const DiskVolume& v : volumes)
        if (latin1 && (same_amiga_name(v.device, *latin1, rules) ||
                       (!v.name.empty() && same_amiga_name(v.name, *latin1, rules))))
            return v;
    error = "it has no partition or volume named " + wanted + "; it has " + all;
    return std::nullopt;
}

} // namespace sender
