// The lines send.exe reports to Skeinport on the status channel (channel/protocol.hpp), when
// Skeinport opened one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skein::channel {

class Writer {
  public:
    // The channel named by SKEINPORT_STATUS_FD, or a closed one when none is named or the
    // number is not a descriptor open for writing.
    static Writer from_environment();

    bool open() const { return fd_ >= 0; }

    // At most one line every channel::progress_interval_ms, and always the last one. Dropped
    // when the pipe is full: the next one says as much.
    void progress(std::uint64_t done, std::uint64_t total);

    // These say what became of the file, so a full pipe is waited on, up to about two seconds.
    // False when the line did not reach the reader (full all along, or the reader gone): the
    // caller then tells it elsewhere.
    bool sent_as(std::string_view name);
    bool error(std::string_view reason);
    bool note(std::string_view text);

  private:
    explicit Writer(int open_fd) : fd_(open_fd) {}
    // Whether the whole line was written; `wait_ms` bounds the wait for room in the pipe.
    bool write_line(const std::string& line, int wait_ms);

    int fd_ = -1;
    std::int64_t last_progress_ms_ = -1000;
};

} // namespace skein::channel
