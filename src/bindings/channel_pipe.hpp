// The pipe of one sender run's status channel: its write end for the child, its read end
// drained without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace skein::channel {

class Pipe {
  public:
    // The write end is never the channel's own descriptor number, so that the child's
    // dup2 onto it clears close-on-exec; both ends are -1 when no pipe could be made.
    explicit Pipe(int child_fd);
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return read_; }
    int write_end() const { return write_; }
    void close_write();

    // Reads what is there, up to a pipe's worth, so that a flood still lets other events
    // through; closes the read end at its end. True when something came.
    bool drain(const std::function<void(std::string_view)>& heard);
    // Reads until the pipe is empty or at its end, however much that is, for `ms` at most.
    bool drain_for(int ms, const std::function<void(std::string_view)>& heard);

  private:
    // One read of what is there: false when it is empty, or at its end (then closed).
    bool read_once(const std::function<void(std::string_view)>& heard);
    void close_read();

    int read_ = -1, write_ = -1;
    std::uint64_t read_total_ = 0;
};

} // namespace skein::channel
