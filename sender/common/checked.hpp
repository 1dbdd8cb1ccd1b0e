// Arithmetic on sizes and offsets read from a disk, which a crafted disk can choose to wrap
// past 2^64 back to a plausible value: every step says whether the result still fits.
#pragma once

#include <cstdint>
#include <optional>

namespace sender {

// An unsigned 64-bit value that remembers whether any step that made it overflowed.
class Checked {
  public:
    constexpr Checked(std::uint64_t value) : value_(value) {} // NOLINT: a number is one

    constexpr Checked operator*(Checked b) const {
        std::uint64_t r = 0;
        const bool over = __builtin_mul_overflow(value_, b.value_, &r);
        return {r, over || !fits_ || !b.fits_};
    }
    constexpr Checked operator+(Checked b) const {
        std::uint64_t r = 0;
        const bool over = __builtin_add_overflow(value_, b.value_, &r);
        return {r, over || !fits_ || !b.fits_};
    }
    // Below zero counts as overflow too.
    constexpr Checked operator-(Checked b) const {
        std::uint64_t r = 0;
        const bool over = __builtin_sub_overflow(value_, b.value_, &r);
        return {r, over || !fits_ || !b.fits_};
    }

    constexpr bool fits() const { return fits_; }
    // The value, or nothing when a step overflowed.
    constexpr std::optional<std::uint64_t> value() const {
        return fits_ ? std::optional<std::uint64_t>(value_) : std::nullopt;
    }

  private:
    constexpr Checked(std::uint64_t value, bool overflowed) : value_(value), fits_(!overflowed) {}
    std::uint64_t value_;
    bool fits_ = true;
};

} // namespace sender
