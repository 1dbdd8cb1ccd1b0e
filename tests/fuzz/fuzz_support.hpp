// What the fuzz targets share: the check that makes a broken promise a crash the fuzzer sees,
// and file contents of a recognisable pattern.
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

} // namespace skein::fuzz
