// The progress bar: its cells at the edges of the range, its sizes, rate and time left.
#include "screen_text.hpp"
#include "transfer/progress_bar.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;
using test::repeat;
using test::row_text;

// The list area as the progress screen leaves it: brown, cursor on the name, blinking colours.
Console progress_screen() {
    Console con;
    con.window(11, 5, 69, 18);
    con.textcolor(15);
    con.textbackground(6);
    con.clrscr();
    con.textcolor(143);
    con.gotoxy(9, 6);
    return con;
}

struct BarCase {
    std::uint64_t done, total;
    std::string cells; // screen columns 17 to 63 of row 13
};

TEST(ProgressBar, CellsAtTheEdgesOfTheRange) {
    constexpr std::uint64_t gb4 = 4ull << 30;
    const BarCase cases[] = {
        {0, 1000, repeat("░", 42) + "   0%"},
        {10, 1000, repeat("░", 42) + "   1%"},
        {500, 1000, repeat("█", 21) + repeat("░", 21) + "  50%"},
        {990, 1000, repeat("█", 41) + "▌" + "  99%"},
        {1000, 1000, repeat("█", 42) + " 100%"},
        {gb4 - 1, gb4, repeat("█", 41) + "▌" + "  99%"}, // not full until the last byte
        {0, 0, repeat("█", 42) + " 100%"},               // an empty file is all there
        {UINT64_MAX - 1, UINT64_MAX, repeat("█", 41) + "▌" + "  99%"},
    };
    for (const BarCase& c : cases) {
        Console con = progress_screen();
        draw_progress_bar(con, {c.done, c.total, std::nullopt});
        EXPECT_EQ(row_text(con, 13, 17, 47), c.cells) << c.done << " of " << c.total;
        EXPECT_EQ(row_text(con, 13, 11, 6), "      "); // nothing left of the bar's columns
        EXPECT_EQ(row_text(con, 13, 64, 6), "      ");
        EXPECT_EQ(colour_at(con, 17, 13), "14 on 6");
        EXPECT_EQ(colour_at(con, 58, 13), "14 on 6");
        EXPECT_EQ(colour_at(con, 63, 13), "15 on 6");
        EXPECT_EQ(row_text(con, 12, 11, 59), std::string(59, ' ')); // row 12 stays free
        // The progress screen's own cursor and colours are kept.
        EXPECT_EQ(con.cursor_col(), 19);
        EXPECT_EQ(con.cursor_row(), 10);
        EXPECT_EQ(test::colour_name(con.attribute()), "143 on 6");
    }
}

TEST(ProgressBar, SizesFromNothingToBeyondFourGigabytes) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1536, "1.5 KB"},
        {102348, "99.9 KB"},
        {102349, "100 KB"},
        {901120, "880 KB"},
        {1023 * 1024, "1.0 MB"},
        {1258291, "1.2 MB"},
        {4ull << 30, "4.0 GB"},
        {5ull << 40, "5.0 TB"},
        {UINT64_MAX, "16.0 EB"},
    };
    for (auto [bytes, text] : sizes)
        EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(ProgressBar, FiguresRowShowsSizesRateAndTimeLeft) {
    struct Case {
        ProgressFigures figures;
        std::string left, right; // from screen column 17, and ending at column 63
    };
    const Case cases[] = {
        {{1258291, 4ull << 30, std::nullopt}, "1.2 MB of 4.0 GB", ""},
        {{0, 0, std::nullopt}, "0 B of 0 B", ""},
        {{500, 1000, 100.0}, "500 B of 1.0 KB", "100 B/s  0:05 left"},
        {{0, 901120, 1920.0}, "0 B of 880 KB", "1.9 KB/s  7:49 left"},
        {{0, 4ull << 30, 1e6}, "0 B of 4.0 GB", "977 KB/s  1:11:35 left"},
        {{0, UINT64_MAX, 1.0}, "0 B of 16.0 EB", "1 B/s  over 99 h left"},
        {{1000, 1000, 100.0}, "1.0 KB of 1.0 KB", "100 B/s"}, // nothing left to wait for
        {{10, 1000, 0.0}, "10 B of 1.0 KB", ""},              // a stalled sender
        // Once it is a stall, for how long instead of a rate that no longer holds.
        {{10, 1000, 100.0, 2000}, "10 B of 1.0 KB", "stalled for 0:02"},
        {{10, 1000, std::nullopt, 3999}, "10 B of 1.0 KB", "stalled for 0:03"},
        {{10, 1000, 100.0, 3725000}, "10 B of 1.0 KB", "stalled for 1:02:05"},
    };
    for (const Case& c : cases) {
        Console con = progress_screen();
        draw_progress_bar(con, c.figures);
        const std::string blanks(47 - c.left.size() - c.right.size(), ' ');
        EXPECT_EQ(row_text(con, 14, 17, 47), c.left + blanks + c.right);
        EXPECT_EQ(colour_at(con, 17, 14), "15 on 6");
    }
}

TEST(ProgressBar, NothingIsDrawnBeforeTheFirstProgressLine) {
    Console con = progress_screen();
    const unsigned long before = con.changes();
    channel::Reader status;
    status.feed("sent-as X\nprogress 1 2"); // not yet a whole line
    ProgressBar bar;
    bar.draw(con, status, 0);
    EXPECT_EQ(con.changes(), before);
}

TEST(ProgressBar, RateIsMeasuredFromTheFirstLineToTheLatest) {
    Console con = progress_screen();
    channel::Reader status;
    ProgressBar bar;
    status.feed("progress 1000 21000\n");
    bar.draw(con, status, 5000);
    EXPECT_EQ(row_text(con, 14, 17, 47), "1.0 KB of 20.5 KB" + std::string(30, ' '));
    status.feed("progress 3000 21000\n");
    bar.draw(con, status, 6000);
    EXPECT_EQ(row_text(con, 14, 45, 19), "2.0 KB/s  0:09 left");
    bar.draw(con, status, 7000); // later redraws without a new line keep the measured rate
    EXPECT_EQ(row_text(con, 14, 45, 19), "2.0 KB/s  0:09 left");
}

// A serial receiver may take half a minute to answer: the rate is that of the bytes moving
// once it has, not an average over the wait.
TEST(ProgressBar, AWaitBeforeTheCountFirstMovesIsLeftOutOfTheRate) {
    Console con = progress_screen();
    channel::Reader status;
    ProgressBar bar;
    const auto pace = [&] { return row_text(con, 14, 40, 24); };
    status.feed("progress 0 100000\n");
    bar.draw(con, status, 0);
    EXPECT_EQ(bar.draw(con, status, 30000), 1000);
    EXPECT_EQ(pace(), "        stalled for 0:30");
    status.feed("progress 1024 100000\n");
    bar.draw(con, status, 30000);
    status.feed("progress 2944 100000\n");
    bar.draw(con, status, 31000);
    status.feed("progress 4864 100000\n");
    bar.draw(con, status, 32000);
    EXPECT_EQ(pace(), "     1.9 KB/s  0:50 left"); // 1,920 bytes a second, as at 19200 baud
}

TEST(ProgressBar, TwoSecondsWithoutProgressAreAStallThatCountsOn) {
    Console con = progress_screen();
    channel::Reader status;
    ProgressBar bar;
    const auto pace = [&] { return row_text(con, 14, 40, 24); };
    status.feed("progress 1000 21000\n");
    EXPECT_EQ(bar.draw(con, status, 5000), 2000); // when a stall would begin
    status.feed("progress 3000 21000\n");
    EXPECT_EQ(bar.draw(con, status, 6000), 2000);
    EXPECT_EQ(bar.draw(con, status, 7999), 1);
    EXPECT_EQ(pace(), "     2.0 KB/s  0:09 left");
    EXPECT_EQ(bar.draw(con, status, 8000), 1000); // then each second on
    EXPECT_EQ(pace(), "        stalled for 0:02");
    // Lines that repeat the count are no progress.
    status.feed("progress 3000 21000\n");
    EXPECT_EQ(bar.draw(con, status, 9500), 500);
    EXPECT_EQ(pace(), "        stalled for 0:03");
    // Moving again: a rate over the whole time, the stall in it.
    status.feed("progress 5000 21000\n");
    EXPECT_EQ(bar.draw(con, status, 10000), 2000);
    EXPECT_EQ(pace(), "      800 B/s  0:20 left");
    // All there: nothing more to wait for, whatever the sender does until it ends.
    status.feed("progress 21000 21000\n");
    EXPECT_EQ(bar.draw(con, status, 11000), -1);
    bar.draw(con, status, 20000);
    EXPECT_EQ(pace().find("stalled"), std::string::npos);
}

} // namespace
} // namespace skein
