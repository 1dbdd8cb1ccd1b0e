// Putting a file held in memory onto a disk, for the tests, fuzzers and benchmarks that make
// their disks with send.exe's own volume code.
#pragma once

#include "disk/volume_write.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test {

// `bytes` as the file `name` in the drawers `drawers` (made where missing); an error line, or
// empty. `reuse_replaced` as for a disk that is copied out whole afterwards.
inline std::string put_bytes(sender::amigados::Volume& img, const std::vector<std::string>& drawers,
                             const std::string& name, const std::vector<std::uint8_t>& bytes,
                             bool reuse_replaced = false) {
    sender::amigados::Placement where;
    where.drawers = drawers;
    where.name = name;
    where.size = bytes.size();
    where.contents = [&](std::uint64_t at, std::span<std::uint8_t> out) {
        std::copy_n(bytes.begin() + static_cast<long>(at), out.size(), out.begin());
        return std::string();
    };
    where.reuse_replaced = reuse_replaced;
    return put_file(img, where);
}

} // namespace test
