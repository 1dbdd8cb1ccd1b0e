// What sz (lrzsz, run with -vv) says on its standard error, read as it comes: how far the file
// has gone, and whether sz called it complete or the receiver skipped it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sender {

class SzOutput {
  public:
    // Takes the next piece of output, cut anywhere; true when the bytes sent went further.
    bool feed(std::string_view piece);

    // The most bytes sz has said it sent: a resend from an earlier offset does not count.
    std::uint64_t bytes_sent() const { return bytes_; }
    bool complete() const { return complete_; }
    bool skipped() const { return skipped_; }

  private:
    bool take_line(std::string_view line);

    std::string pending_; // a line not yet ended by \r or \n
    std::uint64_t bytes_ = 0;
    bool complete_ = false;
    bool skipped_ = false;
};

} // namespace sender
