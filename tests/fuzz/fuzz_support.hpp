// What the fuzz targets share: the check that makes a broken promise a crash the fuzzer sees,
// file contents of a recognisable pattern, and the damage done to a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace skein::fuzz {

inline void require(bool ok) {
    if (!ok) std::abort();
}

// `n` bytes counting up by `step` from `seed`, so each file's bytes differ from another's.
inline std::vector<std::uint8_t> filler(std::size_t n, std::uint8_t seed, std::size_t step) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * step + seed);
    return v;
}

// Patches of four bytes from `data[1]` on: where (three bytes, wrapped to `bytes`) and what.
inline void damage(std::vector<std::uint8_t>& bytes, const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        const std::size_t where =
            (std::size_t{data[at]} << 16 | std::size_t{data[at + 1]} << 8 | data[at + 2]) %
            bytes.size();
        bytes[where] = data[at + 3];
    }
}

} // namespace skein::fuzz
