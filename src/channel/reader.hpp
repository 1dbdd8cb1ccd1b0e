// The reading end of the status channel (its lines are in channel/protocol.hpp): a sender's
// lines, fed in as bytes, kept as its latest word.
//
// The sender is outside input: memory stays bounded whatever it writes, a line that breaks
// the rules is ignored, and nothing of it is trusted to be text.
#pragma once

#include "channel/protocol.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skein::channel {

class Reader {
  public:
    // Any split of the bytes gives the same result; a line without its newline is not read.
    void feed(std::string_view bytes);
    // The sender has ended: a last line it left without its newline (`printf 'error %s'`) is
    // read all the same.
    void finish();

    bool has_progress() const { return has_progress_; }
    // Never more than total().
    std::uint64_t done() const { return done_; }
    std::uint64_t total() const { return total_; }
    // Grows with every progress line taken, so a reader can tell a new one from an old one.
    unsigned long progress_lines() const { return progress_lines_; }

    // The latest of each; empty when none came. As the sender wrote them: not yet safe to show.
    const std::string& sent_as() const { return sent_as_; }
    const std::string& reason() const { return reason_; }
    const std::string& note() const { return note_; }

  private:
    void take_line(std::string_view line);
    void take_progress(std::string_view args);

    std::array<char, channel::max_line> line_{};
    std::size_t length_ = 0;
    bool overlong_ = false; // the current line passed the bound: skip to its newline
    bool first_line_ = true;
    bool foreign_version_ = false;

    bool has_progress_ = false;
    std::uint64_t done_ = 0, total_ = 0;
    unsigned long progress_lines_ = 0;
    std::string sent_as_, reason_, note_;
};

} // namespace skein::channel
