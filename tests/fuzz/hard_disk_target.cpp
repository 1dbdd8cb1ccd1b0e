// Damaged hard disks through the RDB reader, the volume reader and the writer: whatever the
// damage, no crash, and a write that is accepted leaves its file where a reader finds it.
#include "disk/partitions.hpp"
#include "disk/volume_lookup.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"
#include "put_bytes.hpp"
#include "rdb_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace skein::fuzz {

namespace {

using namespace sender::amigados;

// Two small partitions, FFS at 512 bytes and OFS intl at 1024, with files in drawers.
std::vector<std::uint8_t> base_disk() {
    std::vector<Geometry> g;
    std::vector<std::uint8_t> disk = test::rdb_disk(
        {{"DH0", 3, 512, 0x444F5301, "Work"}, {"DH1", 3, 1024, 0x444F5302, "Data"}}, g);
    sender::MemoryDevice device(std::move(disk));
    for (std::size_t i = 0; i < g.size(); ++i) {
        std::string error;
        auto img = Volume::open(device, g[i], error);
        require(img.has_value());
        test::put_bytes(*img, {"A"}, "one", filler(900, 1, 17));
        test::put_bytes(*img, {"A", "B"}, "two", filler(70000, 2, 17));
        test::put_bytes(*img, {}, "three", filler(5, 3, 17));
    }
    return device.bytes();
}

} // namespace

void hard_disk(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    static const std::vector<std::uint8_t> base = base_disk();
    std::vector<std::uint8_t> bytes = base;
    damage(bytes, data, size); // over the first 16 MB
    sender::MemoryDevice device(std::move(bytes));
    std::string error;
    const auto volumes = sender::find_volumes(device, error);
    if (!volumes) return require(!error.empty());
    const auto chosen = sender::choose_volume(*volumes, data[0] & 1 ? "DH1" : "work", error);
    if (!chosen) return require(!error.empty());
    auto img = Volume::open(device, chosen->geometry, error);
    if (!img) return require(!error.empty());
    std::optional<Entry> found;
    std::uint32_t dir = 0;
    std::size_t depth = 0;
    const std::vector<std::string> drawers = {"A", "B"};
    if (find_drawer(*img, drawers, dir, depth, error) && depth == 2 &&
        lookup(*img, dir, "two", found, error) && found)
        read_file(*img, *found, error);

    const auto file = filler(3000 + data[0], data[0], 17);
    if (!test::put_bytes(*img, drawers, "Two", file).empty()) return;
    require(find_drawer(*img, drawers, dir, depth, error) && depth == 2);
    require(lookup(*img, dir, "TWO", found, error) && found);
    const auto back = read_file(*img, *found, error);
    require(back && *back == file);
}

} // namespace skein::fuzz
