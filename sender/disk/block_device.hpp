// Where a disk's blocks live: an image file or a card read and written in whole blocks and
// flushed on demand, or memory for a floppy changed before it is copied out and for tests.
#pragma once

#include "disk/whole_writer.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sender {

class BlockDevice {
  public:
    virtual ~BlockDevice() = default;
    virtual std::uint64_t size() const = 0;
    // `out.size()` bytes from `offset`; false, with errno set, on a failure or past the end.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual bool write(std::uint64_t offset, std::span<const std::uint8_t> in) = 0;
    // What was written reaches the medium before this returns true.
    virtual bool flush() = 0;
    // Makes sure the host has room to write `length` bytes at `offset` later, so that a full
    // host file system refuses a send before its first write rather than cutting a block
    // short; false with errno set (ENOSPC) when it has not. Memory and a disk need none.
    virtual bool reserve(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return true; }
};

class MemoryDevice final : public BlockDevice {
  public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override;
    bool flush() override { return true; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// An open image file or block device; the descriptor stays its owner's. Its writes are made
// by a writer process, which a kill of send.exe cannot stop in the middle of a block.
class FileDevice final : public BlockDevice {
  public:
    FileDevice(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    bool write(std::uint64_t offset, std::span<const std::uint8_t> in) override;
    bool flush() override;
    bool reserve(std::uint64_t offset, std::uint64_t length) override;

  private:
    int fd_;
    std::uint64_t size_;
    WholeWriter writer_;
};

// The file behind the loop device `rdev` and the byte of it where the device starts; false
// when `rdev` is no loop device or has no file behind it.
bool loop_backing(dev_t rdev, std::string& file, std::uint64_t& offset);

// The size of the open image file or block device `fd`; false with errno set.
bool device_size(int fd, std::uint64_t& size);

} // namespace sender
