// A disk with a write-back cache that stops after a chosen number of block writes, as a kill,
// a crash or a power cut stops the writer; it counts what it took.
#pragma once

#include "disk/block_device.hpp"

#include <cerrno>
#include <cstdint>
#include <vector>

namespace test {

// Writes wait in the cache until a flush takes them to the medium (`inner`). Once `allowed`
// block writes are taken, the next write or flush is the stop: of the writes still in the
// cache every one reaches the medium but the one numbered `lost` (none when it is `keep`),
// as a cache writes back in any order; every call after it fails.
class StoppingDevice final : public sender::BlockDevice {
  public:
    static constexpr std::size_t keep = SIZE_MAX;

    StoppingDevice(sender::BlockDevice& inner, std::uint32_t block_size, std::uint64_t allowed,
                   std::size_t lost = keep)
        : inner_(inner), block_size_(block_size), allowed_(allowed), lost_(lost) {}

    std::uint64_t size() const override { return inner_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // What waits in the cache is what a read finds.
        if (!inner_.read(offset, out)) return false;
        for (const Write& w : cached_)
            for (std::uint64_t i = 0; i < w.bytes.size(); ++i)
                if (w.offset + i >= offset && w.offset + i < offset + out.size())
                    out[w.offset + i - offset] = w.bytes[i];
        return true;
    }
    // A run of blocks is cut where the allowance ends, as a crash would cut it.
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        if (stopped_ || written_ == allowed_) return stop();
        const std::uint64_t blocks = in.size() / block_size_;
        const std::uint64_t take = std::min(blocks, allowed_ - written_);
        if (take > 0)
            cached_.push_back(
                {offset, {in.begin(), in.begin() + static_cast<long>(take * block_size_)}});
        written_ += take;
        return take == blocks || stop();
    }
    bool flush() override {
        if (stopped_ || written_ == allowed_) return stop();
        for (const Write& w : cached_)
            if (!inner_.write(w.offset, w.bytes)) return false;
        cached_.clear();
        return true;
    }

    std::uint64_t written() const { return written_; }
    // How many writes wait in the cache; at the stop, how many waited.
    std::size_t cached() const { return stopped_ ? waited_ : cached_.size(); }

  private:
    struct Write {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };

    bool stop() {
        if (!stopped_) {
            for (std::size_t i = 0; i < cached_.size(); ++i)
                if (i != lost_) inner_.write(cached_[i].offset, cached_[i].bytes);
            waited_ = cached_.size();
            cached_.clear();
            stopped_ = true;
        }
        errno = EIO;
        return false;
    }

    sender::BlockDevice& inner_;
    std::uint32_t block_size_;
    std::uint64_t allowed_;
    std::size_t lost_;
    std::uint64_t written_ = 0;
    std::vector<Write> cached_;
    std::size_t waited_ = 0;
    bool stopped_ = false;
};

} // namespace test
