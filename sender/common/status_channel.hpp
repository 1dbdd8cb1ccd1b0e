// The lines send.exe reports to Skeinport on the status channel, when Skeinport opened one.
//
// The channel, version 1: Skeinport names the write end of a pipe in SKEINPORT_STATUS_FD (a
// file descriptor number; Skeinport always passes 3). A sender writes text lines to it, each
// a keyword, one blank and its arguments, ended by a newline:
//   progress DONE TOTAL   bytes of the current file delivered so far, and in all (decimal)
//   sent-as NAME          the name the file was delivered under, when it differs from its own
//   error REASON          why the file did not arrive, one line of text
//   version N             optional, first: the version of the lines that follow (1 here)
// Lines of other keywords are ignored, so later versions may add some.
#pragma once

#include <cstdint>
#include <string_view>

namespace sender {

class StatusChannel {
  public:
    // The channel named by SKEINPORT_STATUS_FD, or a closed one when none is named or the
    // number is not a descriptor open for writing.
    static StatusChannel from_environment();

    bool open() const { return fd_ >= 0; }

    // At most ten lines a second, and always the last one (done == total): the reader shows a
    // bar, not a log. Dropped when the pipe is full: the next one says as much.
    void progress(std::uint64_t done, std::uint64_t total);

    // These say what became of the file, so a full pipe is waited on, up to about two seconds.
    // False when the line did not reach the reader (full all along, or the reader gone): the
    // caller then tells it elsewhere.
    bool sent_as(std::string_view name);
    bool error(std::string_view reason);

  private:
    explicit StatusChannel(int fd) : fd_(fd) {}
    // Whether the whole line was written; `wait_ms` bounds the wait for room in the pipe.
    bool line(std::string_view keyword, std::string_view text, int wait_ms);

    int fd_ = -1;
    std::int64_t last_progress_ms_ = -1000;
};

} // namespace sender
