// A device that takes only so many block writes and fails every one after, as a crash stops
// the writer between two writes; it counts what it took.
#pragma once

#include "disk/block_device.hpp"

#include <cerrno>
#include <cstdint>

namespace test {

class StoppingDevice final : public sender::BlockDevice {
  public:
    StoppingDevice(sender::BlockDevice& inner, std::uint32_t block_size, std::uint64_t allowed)
        : inner_(inner), block_size_(block_size), allowed_(allowed) {}

    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return inner_.read(offset, out);
    }
    // A run of blocks is cut where the allowance ends, as a crash would cut it.
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        const std::uint64_t blocks = in.size() / block_size_;
        const std::uint64_t take = std::min(blocks, allowed_ - written_);
        if (take > 0 && !inner_.write(offset, in.first(take * block_size_))) return false;
        written_ += take;
        if (take == blocks) return true;
        errno = EIO;
        return false;
    }
    bool flush() override { return inner_.flush(); }
    std::uint64_t written() const { return written_; }

  private:
    sender::BlockDevice& inner_;
    std::uint32_t block_size_;
    std::uint64_t allowed_;
    std::uint64_t written_ = 0;
};

} // namespace test
