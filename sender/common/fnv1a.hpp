// FNV-1a, 64 bits: a hash to notice a change or spread names by, never a secret.
#pragma once

#include <cstdint>

namespace sender {

constexpr std::uint64_t fnv1a_start = 14695981039346656037ULL;

// The hash `h` with one more byte.
constexpr std::uint64_t fnv1a_add(std::uint64_t h, unsigned char byte) {
    return (h ^ byte) * 1099511628211ULL;
}

} // namespace sender
