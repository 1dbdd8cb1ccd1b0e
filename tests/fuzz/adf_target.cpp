// Damaged disk images through the reader and the writer: whatever the damage, no crash, and a
// write that is accepted leaves a disk the reader accepts, holding the file written.
#include "disk/adf_volume.hpp"
#include "fuzz_targets.hpp"

#include <cstdlib>
#include <string>

namespace skein::fuzz {

namespace {

using namespace sender::adf;

void require(bool ok) {
    if (!ok) std::abort();
}

std::vector<std::uint8_t> filler(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return v;
}

// Puts a file as a send does: the disk read and checked, then written when nothing is in the
// way. False when something is.
bool checked_put(Image& img, std::string_view name, const std::vector<std::uint8_t>& contents) {
    std::string error;
    const auto entries = read_root(img, error);
    if (!entries) return require(!error.empty()), false;
    if (!obstacle(img, *entries, name, contents.size()).empty()) return false;
    put_file(img, *entries, name, "", contents, {}, {}, nullptr);
    return true;
}

// A disk of the kind `kind` picks, with files in the root, one with an extension block, and a
// replaced one, so that damage has every kind of block to land on.
Image base_disk(std::uint8_t kind) {
    Image img = Image::format(kind & 4 ? hd_blocks : dd_blocks, kind & 3, "Fuzz", {1, 2, 3});
    require(checked_put(img, "one", filler(600, 1)) && checked_put(img, "two", filler(40000, 2)) &&
            checked_put(img, "three", filler(3, 3)) && checked_put(img, "ONE", filler(1200, 4)));
    return img;
}

} // namespace

void adf_image(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // Made once per kind: the fuzzer's time goes to the damage.
    static std::vector<std::uint8_t> bases[8];
    std::vector<std::uint8_t>& base = bases[data[0] & 7];
    if (base.empty()) base = base_disk(data[0] & 7).bytes();
    std::vector<std::uint8_t> bytes = base;
    // Then patches of four bytes: where (three bytes, wrapped to the image) and what.
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const std::size_t where =
            (std::size_t{data[at]} << 16 | std::size_t{data[at + 1]} << 8 | data[at + 2]) %
            bytes.size();
        bytes[where] = data[at + 3];
    }
    if (size % 4 == 2) bytes.resize(bytes.size() - data[size - 1]); // a wrong size, at times

    std::string error;
    auto img = Image::open(std::move(bytes), error);
    if (!img) return require(!error.empty());
    const auto entries = read_root(*img, error);
    if (!entries) return require(!error.empty());
    for (const Entry& e : *entries)
        if (e.type == st_file)
            if (const auto contents = read_file(*img, e, error))
                require(contents->size() == e.size);

    const auto file = filler(5000, data[0]);
    if (!checked_put(*img, "two", file)) return;
    const auto after = read_root(*img, error);
    require(after.has_value());
    int found = 0;
    for (const Entry& e : *after) {
        if (e.name != "two") continue;
        ++found;
        const auto back = read_file(*img, e, error);
        require(back && *back == file);
    }
    require(found == 1);
}

} // namespace skein::fuzz
