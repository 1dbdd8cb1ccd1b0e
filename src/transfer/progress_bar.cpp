// Layout of the bar, its figures, and the rate measured from the progress lines' arrival.
#include "transfer/progress_bar.hpp"

#include "screen/dos_colours.hpp"
#include "screen/kept_cursor.hpp"
#include "screen/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skein {

namespace {

// Window positions in the list area (11,5)-(69,18): the bar spans from under the name box's
// left edge to the end of "is now porting to your AMIGA!", screen columns 17 to 63.
constexpr int left_col = 7, right_col = 53;
constexpr int bar_row = 9, figures_row = 10;
constexpr int bar_cells = 42; // then a blank and the percentage, right-aligned in four cells
constexpr int text_colour = dos::white, bar_colour = dos::yellow; // they read well on brown

constexpr char full_block = '\xDB', left_half = '\xDD', light_shade = '\xB0';

// Parts of `steps` done, rounded down: the last step only when all is done.
int steps_done(const ProgressFigures& f, int steps) {
    if (f.done >= f.total) return steps;
    const auto share = static_cast<long double>(f.done) / static_cast<long double>(f.total);
    return std::min(steps - 1, static_cast<int>(share * steps));
}

// "0:05", "1:11:35", "over 99 h".
std::string clock_text(double seconds) {
    if (seconds >= 100 * 3600) return "over 99 h";
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

void draw_row(Console& con, int row, int colour, const std::string& cells) {
    con.textcolor(colour);
    text_at(con, left_col, row, cells.c_str());
}

} // namespace

std::string size_text(std::uint64_t bytes) {
    static constexpr const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) return std::to_string(bytes) + " B";
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 999.5 and up would print as four figures; it is the next unit's 1.0.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, value < 99.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return buf;
}

void draw_progress_bar(Console& con, const ProgressFigures& f) {
    const KeptCursor kept(con);
    con.textbackground(dos::brown);

    const int halves = steps_done(f, 2 * bar_cells);
    std::string bar(bar_cells, light_shade);
    std::fill_n(bar.begin(), halves / 2, full_block);
    if (halves % 2) bar[static_cast<std::size_t>(halves / 2)] = left_half;
    draw_row(con, bar_row, bar_colour, bar);
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", steps_done(f, 100));
    con.textcolor(text_colour);
    con.cputs(percent);

    const int width = right_col - left_col + 1;
    std::string figures = size_text(f.done) + " of " + size_text(f.total);
    std::string pace;
    if (f.stalled_ms) {
        // A rate from before the stall would promise what is not happening.
        const auto whole_seconds = *f.stalled_ms / 1000; // counted up, not rounded
        pace = "stalled for " + clock_text(static_cast<double>(whole_seconds));
    } else if (f.bytes_per_second && *f.bytes_per_second > 0) {
        pace = size_text(static_cast<std::uint64_t>(*f.bytes_per_second)) + "/s";
        if (f.done < f.total)
            pace += "  " + clock_text(static_cast<double>(f.total - f.done) / *f.bytes_per_second) +
                    " left";
    }
    figures.resize(static_cast<std::size_t>(width) - pace.size(), ' ');
    draw_row(con, figures_row, text_colour, figures + pace);
}

int ProgressBar::draw(Console& con, const channel::Reader& status, std::int64_t now_ms) {
    if (!status.has_progress()) return -1;
    if (seen_lines_ == 0) {
        first_ms_ = moved_ms_ = now_ms;
        first_done_ = latest_done_ = status.done();
    }
    if (status.progress_lines() != seen_lines_) {
        seen_lines_ = status.progress_lines();
        // A count that first moves after a stall moves from here: the time before was spent
        // waiting for the receiver, not moving bytes.
        if (latest_done_ == first_done_ && status.done() != first_done_ &&
            now_ms - moved_ms_ >= stall_ms) {
            first_ms_ = now_ms;
            first_done_ = status.done();
        }
        latest_ms_ = now_ms;
        // Lines that repeat the count are no progress.
        if (status.done() != latest_done_) moved_ms_ = now_ms;
        latest_done_ = status.done();
    }
    ProgressFigures f{status.done(), status.total(), std::nullopt, std::nullopt};
    // Half a second of lines before a rate means anything; a restart from a lower count
    // gives none.
    const std::int64_t span = latest_ms_ - first_ms_;
    if (span >= 500 && f.done > first_done_)
        f.bytes_per_second =
            static_cast<double>(f.done - first_done_) * 1000.0 / static_cast<double>(span);
    const std::int64_t still = now_ms - moved_ms_;
    if (f.done < f.total && still >= stall_ms) f.stalled_ms = still;
    draw_progress_bar(con, f);
    if (f.done >= f.total) return -1;
    return static_cast<int>(f.stalled_ms ? 1000 - still % 1000 : stall_ms - still);
}

} // namespace skein
