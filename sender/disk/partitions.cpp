// Reading the Rigid Disk Block and its chains, every block checked before it is believed and
// nothing the RDB places allowed to overlap; the RDB disks inside a PC partition table's
// Amiga partitions; and finding the one volume of a disk without an RDB.
#include "disk/partitions.hpp"

#include "common/amiga_names.hpp"
#include "common/checked.hpp"
#include "common/report.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace sender {

namespace {

constexpr std::uint32_t rdb_sector = 512;
constexpr std::uint32_t rdb_search = 16;
constexpr std::uint32_t id_rdsk = 0x5244534B, id_part = 0x50415254, id_fshd = 0x46534844,
                        id_lseg = 0x4C534547, id_badb = 0x42414442;
constexpr std::uint32_t end_of_list = 0xFFFFFFFF;
// Every RDB chain is read block by block, so each is bounded: partitions by more than any
// Amiga has, and the file systems' headers, code and bad-block lists together by the code of
// several file systems.
constexpr std::size_t max_partitions = 128;
constexpr std::size_t max_rdb_blocks = 16384;
// A PART block's DriveName: a length byte and at most 31 characters in its 32 bytes.
constexpr std::uint8_t max_drive_name = 31;
// A PC partition table's entry for a partition that holds a whole RDB disk.
constexpr std::uint8_t mbr_amiga = 0x76;

std::uint32_t long_at(const std::vector<std::uint8_t>& b, std::uint32_t index) {
    return amigados::long_at(b.data() + std::size_t{4} * index);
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

// Whether bytes up to `end` lie on the device; an overflowed end does not.
bool on_device(const BlockDevice& device, Checked end) {
    const auto e = end.value();
    return e && *e <= device.size();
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

bool power_of_two_block(Checked size) {
    const std::uint64_t n = size.value().value_or(0);
    return n >= amigados::min_block_size && n <= amigados::max_block_size && (n & (n - 1)) == 0;
}

// A stretch of the disk in bytes, and what has it, for messages.
struct Extent {
    std::uint64_t first, end;
    std::string what;
};

// The first two of `extents` found to share a byte: "partition WK and partition DH2 overlap";
// empty when none do.
std::string overlap(std::vector<Extent> extents) {
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    std::size_t widest = 0; // of those so far, the one reaching furthest
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].first < extents[widest].end)
            return extents[widest].what + " and " + extents[i].what + " overlap";
        if (extents[i].end > extents[widest].end) widest = i;
    }
    return "";
}

// One partition's geometry from its PART block, checked against the disk's size; every
// product of its fields checked for overflow.
std::optional<DiskVolume> partition(BlockDevice& device, const std::vector<std::uint8_t>& b,
                                    std::uint32_t at, std::string& error) {
    DiskVolume v;
    const std::string here = "partition at block " + std::to_string(at);
    if (b[36] > max_drive_name) {
        error = here + " has a drive name of " + std::to_string(b[36]) +
                " characters, more than its PART block holds (" + std::to_string(max_drive_name) +
                ")";
        return std::nullopt;
    }
    v.device.assign(reinterpret_cast<const char*>(b.data() + 37), b[36]);
    const std::string who = v.device.empty() ? here : "partition " + v.device;
    constexpr std::uint32_t env = 32; // the DosEnvVec, in longs
    const std::uint32_t table = long_at(b, env);
    const auto field = [&](std::uint32_t i, std::uint32_t fallback) {
        return table >= i ? long_at(b, env + i) : fallback;
    };
    const Checked sector = Checked(field(1, 128)) * 4;
    const std::uint32_t surfaces = field(3, 0), per_block = field(4, 1), per_track = field(5, 0);
    const std::uint32_t low = field(9, 0), high = field(10, 0);
    v.dos_type = field(16, 0x444F5300);
    v.geometry.reserved = field(6, 2);
    const Checked cylinder = Checked(surfaces) * per_track * sector;
    const Checked block = sector * per_block;
    if (table < 10 || cylinder.value() == 0 || high < low || block.value().value_or(0) == 0 ||
        v.geometry.reserved < 1) {
        error = who + " has a DosEnvVec that describes no partition";
        return std::nullopt;
    }
    if (!power_of_two_block(block)) {
        error = who + " has blocks of " + std::to_string(*block.value()) +
                " bytes; send.exe writes blocks of 512 to 32768 bytes, a power of two";
        return std::nullopt;
    }
    const Checked first = cylinder * low, bytes = cylinder * (Checked(high) - low + 1);
    if (!on_device(device, first + bytes)) {
        const auto end = (first + bytes).value();
        error = who + " lies beyond the end of the disk (it ends at byte " +
                (end ? std::to_string(*end) : "2^64 or more") + " of " +
                std::to_string(device.size()) + ")";
        return std::nullopt;
    }
    const std::uint64_t blocks = *bytes.value() / *block.value();
    // The root lies halfway between the reserved blocks and the end, counted in 32 bits.
    if (blocks > 0xFFFFFFF0u || blocks <= std::uint64_t{v.geometry.reserved} + 2 ||
        blocks + v.geometry.reserved > 0xFFFFFFFFu) {
        error = who + " has " + std::to_string(blocks) + " blocks and " +
                std::to_string(v.geometry.reserved) + " reserved, which no AmigaDOS volume has";
        return std::nullopt;
    }
    v.geometry.first_byte = *first.value();
    v.geometry.block_size = static_cast<std::uint32_t>(*block.value());
    v.geometry.blocks = static_cast<std::uint32_t>(blocks);
    if (amigados::file_system_problem(v.dos_type, "").empty())
        v.name = volume_name(device, v.geometry);
    return v;
}

// One Rigid Disk Block read whole: its chains followed block by block, each block checked,
// and the stretches of the disk that its blocks and its partitions take, which must not meet.
class RdbReader {
  public:
    RdbReader(BlockDevice& device, std::uint32_t block_size, std::string& error)
        : device_(device), size_(block_size), error_(error) {}

    // Follows the chain of `id` blocks from `first` through each one's Next long, every block
    // within the disk, of its kind, summed right and met once; `each` sees each one and may
    // refuse it. Longer than `limit` blocks, `too_long` is the error.
    template <typename Each>
    bool follow(std::uint32_t first, std::uint32_t id, const std::string& kind,
                const std::string& chain, std::size_t limit, const std::string& too_long,
                Each each) {
        std::set<std::uint32_t> seen;
        std::vector<std::uint8_t> b;
        for (std::uint32_t p = first; p != end_of_list; p = long_at(b, 4)) {
            const std::string where = kind + " block " + std::to_string(p);
            if (!seen.insert(p).second)
                return fail("its " + chain + " loops back to block " + std::to_string(p));
            if (seen.size() > limit || ++read_ > max_rdb_blocks) return fail(too_long);
            const Checked at = Checked(p) * size_;
            if (!on_device(device_, at + size_))
                return fail(where + " lies beyond the end of the disk");
            if (!read_block(device_, *at.value(), b, size_, error_)) return false;
            if (long_at(b, 0) != id) return fail(where + " is not a " + id_text(id) + " block");
            if (!summed_ok(b)) return fail(where + " has a bad checksum");
            taken(*at.value(), size_, where);
            if (!each(p, b)) return false;
        }
        return true;
    }

    void taken(std::uint64_t first, std::uint64_t bytes, std::string what) {
        extents_.push_back({first, first + bytes, std::move(what)});
    }
    // Whether no two stretches taken meet; else the error names both.
    bool apart() {
        const std::string both = overlap(extents_);
        return both.empty() || fail("its " + both);
    }
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

  private:
    static std::string id_text(std::uint32_t id) {
        return {static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                static_cast<char>(id >> 8), static_cast<char>(id)};
    }

    BlockDevice& device_;
    const std::uint32_t size_;
    std::string& error_;
    std::size_t read_ = 0; // the RDB's blocks read so far, over every chain
    std::vector<Extent> extents_;
};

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
    RdbReader rdb(device, size, error);
    rdb.taken(std::uint64_t{at} * rdb_sector, size,
              "Rigid Disk Block (block " + std::to_string(at) + ")");
    std::vector<DiskVolume> volumes;
    const auto part = [&](std::uint32_t p, const std::vector<std::uint8_t>& b) {
        auto v = partition(device, b, p, error);
        if (!v) return false;
        rdb.taken(v->geometry.first_byte,
                  std::uint64_t{v->geometry.blocks} * v->geometry.block_size,
                  v->device.empty() ? "partition at block " + std::to_string(p)
                                    : "partition " + v->device);
        volumes.push_back(std::move(*v));
        return true;
    };
    const std::string too_many = "it lists more than " + std::to_string(max_partitions) +
                                 " partitions, more than send.exe reads";
    const std::string too_long = "its file systems and bad-block lists run to more than " +
                                 std::to_string(max_rdb_blocks) + " blocks";
    // Each file system's header, and the chain of its code's blocks.
    const auto header = [&](std::uint32_t, const std::vector<std::uint8_t>& b) {
        return rdb.follow(long_at(b, 18), id_lseg, "file-system code", "file-system code chain",
                          max_rdb_blocks, too_long,
                          [](std::uint32_t, const std::vector<std::uint8_t>&) { return true; });
    };
    // The drive's own bad blocks, each remapped to a spare that the Amiga's driver reads
    // instead: a write to one here would not be seen there.
    const auto bad_blocks = [&](std::uint32_t p, const std::vector<std::uint8_t>& b) {
        return long_at(b, 1) <= 6 || rdb.fail("its bad-block list (block " + std::to_string(p) +
                                              ") remaps blocks, which send.exe does not follow");
    };
    if (!rdb.follow(long_at(rdsk, 7), id_part, "partition", "partition chain", max_partitions,
                    too_many, part) ||
        !rdb.follow(long_at(rdsk, 8), id_fshd, "file-system header", "file-system header chain",
                    max_rdb_blocks, too_long, header) ||
        !rdb.follow(long_at(rdsk, 6), id_badb, "bad-block list", "bad-block list", max_rdb_blocks,
                    too_long, bad_blocks) ||
        !rdb.apart())
        return std::nullopt;
    if (volumes.empty()) error = "its Rigid Disk Block lists no partitions";
    if (volumes.empty()) return std::nullopt;
    return volumes;
}

// The RDB disk's volumes when `device` has a Rigid Disk Block; nothing and no error when it
// has none.
std::optional<std::vector<DiskVolume>> rdb_disk_volumes(BlockDevice& device, std::string& error) {
    const auto at = rdsk_block(device, error);
    std::vector<std::uint8_t> b;
    if (!at || !read_block(device, std::uint64_t{*at} * rdb_sector, b, rdb_sector, error))
        return std::nullopt;
    return rdb_volumes(device, b, *at, error);
}

// A stretch of a device as a device of its own: a PC partition that holds a whole RDB disk.
class WindowDevice final : public BlockDevice {
  public:
    WindowDevice(BlockDevice& whole, std::uint64_t first, std::uint64_t size)
        : whole_(whole), first_(first), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return inside(offset, out.size()) && whole_.read(first_ + offset, out);
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        return inside(offset, in.size()) && whole_.write(first_ + offset, in);
    }
    bool flush() override { return whole_.flush(); }

  private:
    bool inside(std::uint64_t offset, std::size_t n) const {
        if (offset <= size_ && n <= size_ - offset) return true;
        errno = EINVAL;
        return false;
    }
    BlockDevice& whole_;
    std::uint64_t first_, size_;
};

// A PC partition table's four entries, as the cards of some accelerators carry one.
struct PcPartition {
    std::uint8_t type;
    std::uint64_t first, bytes;
};

std::vector<PcPartition> pc_partitions(const std::vector<std::uint8_t>& mbr) {
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return {};
    const auto le = [&](std::size_t at) {
        return std::uint32_t{mbr[at]} | std::uint32_t{mbr[at + 1]} << 8 |
               std::uint32_t{mbr[at + 2]} << 16 | std::uint32_t{mbr[at + 3]} << 24;
    };
    std::vector<PcPartition> parts;
    for (std::size_t e = 446; e < 510; e += 16)
        parts.push_back(
            {mbr[e + 4], std::uint64_t{le(e + 8)} * 512, std::uint64_t{le(e + 12)} * 512});
    return parts;
}

// The volumes of every Amiga partition (type 0x76) of a PC partition table, each a whole RDB
// disk; the other partitions (a FAT one to boot from) are not Amiga volumes.
std::optional<std::vector<DiskVolume>>
pc_volumes(BlockDevice& device, const std::vector<PcPartition>& parts, std::string& error) {
    std::vector<Extent> extents = {{0, rdb_sector, "PC partition table"}};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PcPartition& p = parts[i];
        char type[8];
        std::snprintf(type, sizeof type, "0x%02x", p.type);
        names.push_back("PC partition " + std::to_string(i + 1) + " (type " + type + ")");
        if (p.type == 0 || p.bytes == 0) continue;
        if (!on_device(device, Checked(p.first) + p.bytes)) {
            error = "its " + names[i] + " lies beyond the end of the disk";
            return std::nullopt;
        }
        extents.push_back({p.first, p.first + p.bytes, names[i]});
    }
    if (const std::string both = overlap(extents); !both.empty()) {
        error = "its " + both;
        return std::nullopt;
    }
    std::vector<DiskVolume> volumes;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PcPartition& p = parts[i];
        if (p.type != mbr_amiga || p.bytes == 0) continue;
        WindowDevice inside(device, p.first, p.bytes);
        auto found = rdb_disk_volumes(inside, error);
        if (!found) {
            error = error.empty() ? "its " + names[i] + " holds no Rigid Disk Block"
                                  : "in its " + names[i] + ", " + error;
            return std::nullopt;
        }
        for (DiskVolume& v : *found) {
            v.geometry.first_byte += p.first;
            volumes.push_back(std::move(v));
        }
    }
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

std::string utf8(const std::string& latin1) {
    return amiga_name_in_utf8(latin1, amigados_rules(false));
}

} // namespace

std::optional<std::uint32_t> rdsk_block(BlockDevice& device, std::string& error) {
    error.clear();
    std::vector<std::uint8_t> b;
    for (std::uint32_t at = 0; at < rdb_search; ++at) {
        if (std::uint64_t{at + 1} * rdb_sector > device.size()) break;
        if (!read_block(device, std::uint64_t{at} * rdb_sector, b, rdb_sector, error))
            return std::nullopt;
        if (long_at(b, 0) == id_rdsk) return at;
    }
    return std::nullopt;
}

std::optional<std::vector<DiskVolume>> find_volumes(BlockDevice& device, std::string& error) {
    if (auto volumes = rdb_disk_volumes(device, error); volumes || !error.empty()) return volumes;
    std::vector<std::uint8_t> b;
    if (device.size() < rdb_sector) {
        error = "too small for an Amiga disk (" + std::to_string(device.size()) + " bytes)";
        return std::nullopt;
    }
    if (!read_block(device, 0, b, rdb_sector, error)) return std::nullopt;
    const std::vector<PcPartition> pc = pc_partitions(b);
    if (std::any_of(pc.begin(), pc.end(), [](const PcPartition& p) { return p.type == mbr_amiga; }))
        return pc_volumes(device, pc, error);
    auto volume = whole_disk(device, b, error);
    if (!volume && !pc.empty())
        error = "it has a PC partition table without an Amiga partition (type 0x76)";
    return volume;
}

std::string describe(const DiskVolume& v) {
    const std::string size =
        capacity_text(std::uint64_t{v.geometry.blocks} * v.geometry.block_size);
    const std::string inside = (v.name.empty() ? "" : utf8(v.name) + ", ") +
                               amigados::describe_disk_type(v.dos_type) + ", " + size;
    return v.device.empty() ? inside : utf8(v.device) + " (" + inside + ")";
}

std::optional<DiskVolume> choose_volume(const std::vector<DiskVolume>& volumes,
                                        const std::string& wanted, std::string& error) {
    const auto listed = [](const std::vector<const DiskVolume*>& which) {
        std::string all;
        for (const DiskVolume* v : which)
            all += (all.empty() ? "" : ", ") + describe(*v);
        return all;
    };
    std::vector<const DiskVolume*> every;
    every.reserve(volumes.size());
    for (const DiskVolume& v : volumes)
        every.push_back(&v);
    if (wanted.empty()) {
        if (volumes.size() == 1) return volumes.front();
        error = "it has " + std::to_string(volumes.size()) +
                " partitions; set SKEINPORT_VOLUME to one of " + listed(every);
        return std::nullopt;
    }
    // "DH1:" and "Work:" as AmigaDOS spells a device or a volume.
    const std::string name = wanted.back() == ':' ? wanted.substr(0, wanted.size() - 1) : wanted;
    // "Work:Incoming", as AmigaDOS spells a drawer of a volume: the drawer has its own setting.
    if (const auto colon = name.find(':');
        colon != std::string::npos && colon > 0 && colon + 1 < name.size()) {
        error = "SKEINPORT_VOLUME=" + wanted +
                " names a drawer too; set SKEINPORT_VOLUME=" + name.substr(0, colon) +
                " and SKEINPORT_DRAWER=" + name.substr(colon + 1);
        return std::nullopt;
    }
    // A drive name may be one character longer than a volume's.
    const NameRules rules{max_drive_name, Charset::latin1, true};
    const auto latin1 = held_as_is(name, {max_drive_name, Charset::latin1, false});
    const auto named = [&](const std::string& held) {
        return latin1 && !held.empty() && same_amiga_name(held, *latin1, rules);
    };
    std::vector<const DiskVolume*> matches;
    for (const DiskVolume& v : volumes)
        if (named(v.device) || named(v.name)) matches.push_back(&v);
    if (matches.size() == 1) return *matches.front();
    error = matches.empty()
                ? "it has no partition or volume named " + wanted + "; it has " + listed(every)
                : "SKEINPORT_VOLUME=" + wanted +
                      " names more than one partition: " + listed(matches) +
                      "; set it to a name only one of them has";
    return std::nullopt;
}

} // namespace sender
