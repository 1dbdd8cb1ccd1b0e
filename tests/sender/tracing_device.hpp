// A device that passes every call on and counts the reads, so that a test can bound what an
// operation costs in blocks read, whatever the machine's speed.
#pragma once

#include "disk/block_device.hpp"

#include <cstdint>

namespace test {

class TracingDevice final : public sender::BlockDevice {
  public:
    explicit TracingDevice(sender::BlockDevice& inner) : inner_(inner) {}

    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        ++reads_;
        return inner_.read(offset, out);
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        return inner_.write(offset, in);
    }
    bool flush() override { return inner_.flush(); }
    // The reads so far: the volume reads one block a call.
    std::uint64_t reads() const { return reads_; }

  private:
    sender::BlockDevice& inner_;
    std::uint64_t reads_ = 0;
};

} // namespace test
