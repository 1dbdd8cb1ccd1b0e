// The tests' disks: formatted in memory and read back through the full check.
#include "test_disks.hpp"

#include "disk_check.hpp"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace test {

using namespace sender::amigados;

const std::vector<std::uint8_t>& Disk::bytes() {
    // Written out first, so the bytes include changes the volume had not yet put on the device. A
    // failed write fails the test but still returns what is there.
    EXPECT_TRUE(img.write_changed());
    return device->bytes();
}

Disk formatted(std::uint32_t blocks, std::uint8_t flags, std::uint32_t block_size,
               const std::string& label) {
    // On the heap, so the device keeps its address when the pointer is moved into the result
    // beside the volume made on it.
    auto device = std::make_unique<sender::MemoryDevice>(
        std::vector<std::uint8_t>(std::size_t{blocks} * block_size));
    Geometry g;
    g.blocks = blocks;
    g.block_size = block_size;
    Volume img = Volume::format(*device, g, flags, label, when);
    return {std::move(device), img};
}

std::optional<Disk> reopen(const std::vector<std::uint8_t>& bytes, Geometry geometry,
                           std::string& error) {
    auto device = std::make_unique<sender::MemoryDevice>(bytes);
    auto img = Volume::open(*device, geometry, error);
    if (!img) return std::nullopt;
    return Disk{std::move(device), *img};
}

std::string put(Volume& img, const std::string& path, const std::string& contents,
                bool reuse_replaced) {
    Placement where;
    std::size_t at = 0;
    // Each part before a slash is a drawer and the rest is the name: "a/b/c" gives drawers a and b
    // and file c. A path without a slash has no drawers.
    for (std::size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1)
        where.drawers.push_back(path.substr(at, slash - at));
    where.name = path.substr(at);
    where.size = contents.size();
    where.contents = [&](std::uint64_t from, std::span<std::uint8_t> out) {
        std::memcpy(out.data(), contents.data() + from, out.size());
        return std::string();
    };
    where.date = where.now = when;
    where.reuse_replaced = reuse_replaced;
    return put_file(img, where);
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The same size and seed give the same bytes. The generator treats a seed of 0 as 1, so adding
    // 1 keeps seeds 0 and 1 apart.
    std::minstd_rand r(seed + 1);
    for (auto& c : s)
        c = static_cast<char>(r());
    return s;
}

Files own_read(const Volume& img) {
    std::string error;
    const auto entries = check_volume(img, error, true);
    EXPECT_TRUE(entries) << error;
    // EXPECT_TRUE does not leave the function, so the missing list has to be caught here.
    if (!entries) return {};
    Files files;
    for (const Entry& e : *entries) {
        // Drawers are skipped, so an empty one leaves no trace in the result.
        if (e.type != st_file) continue;
        const auto data = read_file(img, e, error);
        EXPECT_TRUE(data) << e.path << ": " << error;
        if (data) files[e.path] = std::string(data->begin(), data->end());
    }
    return files;
}

void expect_sound(const std::vector<std::uint8_t>& bytes, const Geometry& geometry) {
    for (const std::string& fault :
         volume_faults(bytes, geometry.first_byte, geometry.blocks, geometry.block_size))
        ADD_FAILURE() << fault;
}

std::string write_temp(const std::vector<std::uint8_t>& bytes) {
    // An array, since mkstemp writes the chosen name over the Xs.
    char name[] = "/tmp/skein-disk-XXXXXX";
    close(mkstemp(name));
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before its name is returned. The caller has to delete it.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return name;
}

} // namespace test
