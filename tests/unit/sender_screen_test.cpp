// The sender's window against a bare emulator fed the same bytes whole: floods taken by their
// last screenful, in any split of reads, must leave the very picture and cursor.
#include "bindings/sender_screen.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vterm.h>

namespace skein {
namespace {

constexpr ScreenArea area{11, 5, 59, 4};
constexpr int default_fg = 15; // the sender's default colours are white on brown

// Each row's text, and where its cells are in colours other than the default ones ('c').
struct Picture {
    std::vector<std::string> rows;
    std::vector<std::string> coloured;
    int cursor_col, cursor_row; // absolute, 1-based
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& p, std::ostream* os) {
    for (std::size_t row = 0; row < p.rows.size(); ++row)
        *os << "\n|" << p.rows[row] << "| " << p.coloured[row];
    *os << "\ncursor at column " << p.cursor_col << ", row " << p.cursor_row;
}

Picture emulated_whole(const std::string& bytes) {
    VTerm* vt = vterm_new(area.rows, area.cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    Picture p;
    for (int row = 0; row < area.rows; ++row) {
        std::string text, coloured;
        for (int col = 0; col < area.cols; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
            text += c.chars[0] == 0 ? ' ' : static_cast<char>(c.chars[0]);
            coloured += VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? '.' : 'c';
        }
        p.rows.push_back(text);
        p.coloured.push_back(coloured);
    }
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &at);
    p.cursor_col = area.left + std::min(at.col, area.cols - 1);
    p.cursor_row = area.top + at.row;
    vterm_free(vt);
    return p;
}

Picture shown(const std::string& bytes, std::size_t read_size) {
    Console con;
    SenderScreen screen(con, area);
    for (std::size_t at = 0; at < bytes.size(); at += read_size)
        screen.feed(std::string_view(bytes).substr(at, read_size));
    screen.draw(true);
    Picture p;
    for (int row = 0; row < area.rows; ++row) {
        std::string text, coloured;
        for (int col = 0; col < area.cols; ++col) {
            const Cell& c = con.at(area.left + col, area.top + row);
            text += static_cast<char>(c.ch);
            coloured += c.pristine || (c.attr & 0x0f) == default_fg ? '.' : 'c';
        }
        p.rows.push_back(text);
        p.coloured.push_back(coloured);
    }
    p.cursor_col = con.cursor_col();
    p.cursor_row = con.cursor_row();
    return p;
}

std::string lines(int from, int to, const std::string& end = "\r\n") {
    std::string out;
    for (int n = from; n <= to; ++n)
        out += "line " + std::to_string(n) + " of a flood" + end;
    return out;
}

struct FloodCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.name;
}

class SenderScreenFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(SenderScreenFlood, ShowsWhatTheWholeStreamLeaves) {
    const Picture expected = emulated_whole(GetParam().bytes);
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{61},
                                        std::size_t{700}, std::size_t{4095}, std::size_t{1} << 20})
        EXPECT_EQ(shown(GetParam().bytes, read_size), expected) << "reads of " << read_size;
}

const std::string long_line(150, 'w');

INSTANTIATE_TEST_SUITE_P(
    Streams, SenderScreenFlood,
    ::testing::Values(
        FloodCase{"PlainLines", lines(1, 3000)},
        FloodCase{"StartsMidRow", "\x1b[4;30H" + lines(1, 1000)},
        FloodCase{"EndsInAPrompt", lines(1, 3000) + "Overwrite? "},
        FloodCase{"EndsMidLine", lines(1, 3000) + "abcdef\rXY\tz"},
        FloodCase{"LinesThatWrap", lines(1, 500) + long_line + "\r\n" + long_line + "\r\n" +
                                       lines(501, 502) + long_line},
        FloodCase{"LineFeedsWithoutReturns", lines(1, 2000, "\n") + "last"},
        FloodCase{"CursorMovedAmidTheFlood",
                  lines(1, 1000) + "\x1b[1;1Htop\x1b[4;1H" + lines(1001, 1002) + "\x1b[2Aup"},
        FloodCase{"ColoursAmidTheFlood",
                  lines(1, 1000) + "\x1b[31m" + lines(1001, 2000) + "\x1b[0m" + lines(2001, 2002)},
        FloodCase{"ScrollRegionAboveTheLastRow",
                  "\x1b[1;2r\x1b[2;1H" + lines(1, 1000) + "\x1b[4;1Hbottom row"},
        FloodCase{"BelowAScrollRegion",
                  "\x1b[1;2r\x1b[4;1H" + std::string(50, 'w') + "\r\n" + lines(1, 1000)},
        FloodCase{"AboveAScrollRegionEndingOnTheLastRow", "\x1b[2r\x1b[1;1H" + lines(1, 1000)},
        FloodCase{"ScrollRegionSetBackToTheWholeScreen",
                  "\x1b[1;2r" + lines(1, 100) + "\x1b[r\x1b[4;1H" + lines(101, 2000)},
        FloodCase{"SequenceBeforeTheFlood", lines(1, 1000) + "\x1b[31m" + lines(1001, 2000)},
        FloodCase{"SequenceAbandonedByCancel", lines(1, 1000) + "\x1b[3\x18" + lines(1001, 2000)},
        FloodCase{"ATitleAmidTheFlood",
                  lines(1, 1000) + "\x1b]0;a title\x07" + lines(1001, 2000) + "end"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

} // namespace
} // namespace skein
