// Where send.exe tells how a transfer goes: the status channel when Skeinport opened one,
// else standard error (a progress line only when that is a terminal). What became of the file
// goes to standard error too when the channel cannot take it.
#pragma once

#include "common/channel_writer.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace sender {

// A count of bytes as a person reads it: 1234567 as "1,234,567".
std::string grouped(std::uint64_t n);
// A size as partitioning tools show it ("1.2 GB", "100 MB"): whole units from ten of them,
// binary units.
std::string capacity_text(std::uint64_t bytes);

class Report {
  public:
    // `file` is the name being sent, as given; it is shown escaped.
    Report(skein::channel::Writer channel, std::string_view file);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void progress(std::uint64_t done, std::uint64_t total);
    // The file went under another name than its own.
    void sent_as(std::string_view name);
    // Something else the user should know of the file that arrived ("made a new disk ...").
    void note(std::string_view text);
    // Why the file did not arrive, as "NAME: what happened" when it is about the file; the
    // channel takes what happened alone. Returns send.exe's exit status for a failure, 1.
    int fail(std::string_view reason);

  private:
    void end_progress_line();

    skein::channel::Writer channel_;
    std::string name_; // as given
    std::string file_; // as shown
    bool tty_ = false;
    bool line_open_ = false; // a progress line stands on the terminal, unfinished
    std::int64_t last_line_ms_ = -1000;
};

} // namespace sender
