// Damaged disk images through the reader and the writer: whatever the damage, no crash, and a
// write that is accepted leaves a disk the reader accepts, holding the file written.
#include "disk/volume_check.hpp"
#include "disk/volume_lookup.hpp"
#include "fuzz_support.hpp"
#include "fuzz_targets.hpp"
#include "put_bytes.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace skein::fuzz {

namespace {

using namespace sender::amigados;

// A disk of the kind `kind` picks, with files in the root and a drawer, one with an extension
// block, and a replaced one, so that damage has every kind of block to land on.
std::vector<std::uint8_t> base_disk(std::uint8_t kind) {
    Geometry g;
    g.blocks = kind & 4 ? hd_blocks : dd_blocks;
    g.block_size = kind & 8 ? 1024 : 512;
    if (kind & 8) g.blocks /= 2;
    sender::MemoryDevice device(std::vector<std::uint8_t>(std::size_t{g.blocks} * g.block_size));
    Volume img = Volume::format(device, g, kind & 3, "Fuzz", {1, 2, 3});
    test::put_bytes(img, {}, "one", filler(600, 1, 31));
    test::put_bytes(img, {}, "two", filler(40000, 2, 31));
    test::put_bytes(img, {"Drawer"}, "three", filler(3, 3, 31));
    test::put_bytes(img, {}, "ONE", filler(1200, 4, 31));
    return device.bytes();
}

} // namespace

void adf_image(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // Made once per kind: the fuzzer's time goes to the damage.
    static std::vector<std::uint8_t> bases[16];
    std::vector<std::uint8_t>& base = bases[data[0] & 15];
    if (base.empty()) base = base_disk(data[0] & 15);
    std::vector<std::uint8_t> bytes = base;
    damage(bytes, data, size);
    if (size % 4 == 2) bytes.resize(bytes.size() - data[size - 1]); // a wrong size, at times

    std::string error;
    sender::MemoryDevice device(std::move(bytes));
    Geometry g;
    g.block_size = data[0] & 8 ? 1024 : 512;
    g.blocks = static_cast<std::uint32_t>(device.size() / g.block_size);
    if (g.blocks < 8) return;
    auto img = Volume::open(device, g, error);
    if (!img) return require(!error.empty());
    const auto entries = check_volume(*img, error, false);
    if (!entries) return require(!error.empty());
    for (const Entry& e : *entries)
        if (e.type == st_file)
            if (const auto contents = read_file(*img, e, error))
                require(contents->size() == e.size);

    const auto file = filler(5000, data[0], 31);
    const std::string drawer = data[0] & 16 ? "Drawer" : "";
    const std::vector<std::string> drawers =
        drawer.empty() ? std::vector<std::string>{} : std::vector<std::string>{drawer};
    if (!test::put_bytes(*img, drawers, "two", file).empty()) return;
    const auto after = check_volume(*img, error, false);
    require(after.has_value());
    int found = 0;
    for (const Entry& e : *after) {
        if (e.path != (drawer.empty() ? "two" : drawer + "/two")) continue;
        ++found;
        const auto back = read_file(*img, e, error);
        require(back && *back == file);
    }
    require(found == 1);
}

} // namespace skein::fuzz
