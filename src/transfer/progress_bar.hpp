// The current file's progress bar in the progress screen's free rows, and the rate it goes at.
#pragma once

#include "channel/reader.hpp"
#include "screen/console.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace skein {

// What one picture of the bar shows.
struct ProgressFigures {
    std::uint64_t done = 0, total = 0;        // done never above total
    std::optional<double> bytes_per_second;   // none until it can be told
    std::optional<std::int64_t> stalled_ms{}; // how long done has not moved, once that is a stall
};

// "0 B", "880 KB", "1.2 MB", "4.0 GB": units of 1024, three figures at most.
std::string size_text(std::uint64_t bytes);

// Draws the bar into screen rows 13 and 14 of the list area, which must be the current
// window, as the progress screen leaves it; its cursor and colours are left as they were.
void draw_progress_bar(Console& con, const ProgressFigures& figures);

// One file's bar: the rate from the first progress line to the latest, and a stall once
// the count has not moved for `stall_ms`. A stall before the count first moves is a wait
// for the receiver: the rate is then measured from the first move.
class ProgressBar {
  public:
    static constexpr std::int64_t stall_ms = 2000;

    // Draws nothing until a progress line has come. Returns the milliseconds until the
    // picture would change with no new line (the stall begins, or its length ticks on a
    // second), or -1 when it would not.
    int draw(Console& con, const channel::Reader& status, std::int64_t now_ms);

  private:
    unsigned long seen_lines_ = 0;
    std::int64_t first_ms_ = 0, latest_ms_ = 0, moved_ms_ = 0;
    std::uint64_t first_done_ = 0, latest_done_ = 0;
};

} // namespace skein
