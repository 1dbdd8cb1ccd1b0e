// Block writes that a kill of send.exe cannot cut short: a process of its own makes them.
#pragma once

#include <cstdint>
#include <span>
#include <sys/types.h>

namespace sender {

// The kernel may end a write to a file between two pages when a fatal signal comes (tmpfs
// does at 8 KiB and more), which would leave a block of 8 KiB or more half old, half new.
// A kill -9 of send.exe, or of its process group as Skeinport sends it, does not reach a
// writer process in a group of its own: it finishes the write it has begun, then ends as
// it finds send.exe gone. It holds only the disk's descriptor (and so its lock).
class WholeWriter {
  public:
    WholeWriter() = default;
    ~WholeWriter();
    WholeWriter(const WholeWriter&) = delete;
    WholeWriter& operator=(const WholeWriter&) = delete;

    // `data` at `offset` of the open file `fd`, by the writer (started at the first write),
    // in pieces of 1 MiB: a whole number of blocks of any size. False with errno set.
    bool write(int fd, std::uint64_t offset, std::span<const std::uint8_t> data);

  private:
    bool start(int fd);

    pid_t pid_ = -1;
    int channel_ = -1;               // commands out, answers in
    std::uint8_t* shared_ = nullptr; // the bytes of the write under way
};

} // namespace sender
