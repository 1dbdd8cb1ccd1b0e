// The console's output rules: line feed, carriage return, backspace, bell, wrap, scroll.
#include "screen/console.hpp"
#include "screen_text.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace skein {
namespace {

using test::row_text;

struct OutputCase {
    const char* name;
    std::function<void(Console&)> steps;
    int row;                    // screen row to read
    int col;                    // from this screen column
    const char* text;           // what it must show
    int cursor_col, cursor_row; // absolute cursor afterwards
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ConsoleOutput, ShowsTextAndLeavesCursor) {
    const OutputCase& c = GetParam();
    Console con;
    c.steps(con);
    int cells = 0; // code points, not bytes
    for (const char* p = c.text; *p; ++p)
        cells += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    EXPECT_EQ(row_text(con, c.row, c.col, cells), c.text);
    EXPECT_EQ(con.cursor_col(), c.cursor_col);
    EXPECT_EQ(con.cursor_row(), c.cursor_row);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleOutput,
    ::testing::Values(OutputCase{"LineFeedKeepsColumn",
                                 [](Console& c) {
                                     c.gotoxy(5, 3);
                                     c.cputs("ab\ncd");
                                 },
                                 4, 5, "  cd", 9, 4},
                      OutputCase{"CarriageReturnGoesToWindowLeft",
                                 [](Console& c) {
                                     c.window(10, 5, 20, 10);
                                     c.gotoxy(5, 2);
                                     c.cputs("x\ry");
                                 },
                                 6, 10, "y   x", 11, 6},
                      OutputCase{"BackspaceStopsAtLeftAndErasesNothing",
                                 [](Console& c) { c.cputs("ab\b\b\bc"); }, 1, 1, "cb", 2, 1},
                      OutputCase{"WrapsAtWindowRightEdge",
                                 [](Console& c) {
                                     c.window(11, 5, 69, 19);
                                     c.gotoxy(58, 1);
                                     c.cputs("abc");
                                 },
                                 6, 11, "c", 12, 6},
                      OutputCase{"TabAndOtherCodesAreGlyphs",
                                 [](Console& c) { c.cputs("\t\x1b\x01"); }, 1, 1, "○←☺", 4, 1},
                      OutputCase{"GotoOutsideWindowIgnored",
                                 [](Console& c) {
                                     c.window(11, 5, 69, 19);
                                     c.gotoxy(3, 2);
                                     c.gotoxy(60, 1);
                                     c.gotoxy(1, 16);
                                     c.gotoxy(0, 1);
                                     c.cputs("z");
                                 },
                                 6, 13, "z", 14, 6},
                      OutputCase{"InvalidWindowsIgnored",
                                 [](Console& c) {
                                     c.window(10, 5, 20, 10);
                                     c.gotoxy(3, 3);
                                     c.window(0, 1, 10, 10);
                                     c.window(5, 5, 4, 10);
                                     c.window(1, 1, 81, 25);
                                     c.window(1, 1, 80, 26);
                                     c.cputs("w");
                                 },
                                 7, 12, "w", 13, 7}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(ConsoleScroll, LineFeedOnLastRowScrollsOnlyTheWindow) {
    Console con;
    con.textbackground(1);
    con.cputs(std::string(80, '#').c_str()); // row 1 outside the window below
    con.window(11, 5, 13, 7);
    con.textbackground(4);
    con.cputs("111222333"); // the ninth character fills the bottom-right cell and scrolls
    EXPECT_EQ(row_text(con, 5, 11, 3), "222");
    EXPECT_EQ(row_text(con, 6, 11, 3), "333");
    EXPECT_EQ(row_text(con, 7, 11, 3), "   ");
    EXPECT_EQ(test::colour_at(con, 11, 7), "7 on 4");
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 3);
    con.cputs("\n");
    EXPECT_EQ(row_text(con, 5, 11, 3), "333");
    EXPECT_EQ(row_text(con, 1, 1, 80), std::string(80, '#'));
    EXPECT_TRUE(con.at(10, 5).pristine);
    EXPECT_TRUE(con.at(14, 5).pristine);
}

TEST(ConsoleAttributes, ColourAndBackgroundCombine) {
    Console con;
    con.textcolor(143);
    con.textbackground(3);
    EXPECT_EQ(test::colour_name(con.attribute()), "143 on 3");
    con.textcolor(14);
    EXPECT_EQ(test::colour_name(con.attribute()), "14 on 3");
    con.textbackground(6);
    EXPECT_EQ(test::colour_name(con.attribute()), "14 on 6");
}

TEST(ConsoleClear, BlanksOnlyTheWindowInTheCurrentAttribute) {
    Console con;
    con.window(11, 5, 69, 18);
    con.textbackground(1);
    con.gotoxy(5, 5);
    con.clrscr();
    EXPECT_EQ(test::colour_at(con, 11, 5), "7 on 1");
    EXPECT_EQ(test::colour_at(con, 69, 18), "7 on 1");
    EXPECT_TRUE(con.at(10, 5).pristine);
    EXPECT_TRUE(con.at(11, 19).pristine);
    EXPECT_EQ(con.cursor_col(), 11);
    EXPECT_EQ(con.cursor_row(), 5);
}

TEST(ConsoleBell, RingsWithoutTouchingCells) {
    Console con;
    con.cputs("\a\a");
    EXPECT_EQ(con.take_bells(), 2);
    EXPECT_EQ(con.take_bells(), 0);
    EXPECT_TRUE(con.at(1, 1).pristine);
    EXPECT_EQ(con.cursor_col(), 1);
}

TEST(ConsoleFormat, PrintsNameCellsAndNumbers) {
    Console con;
    con.cprintf("%s\n", "AB.TXT      ");
    con.cprintf("%i", 399);
    EXPECT_EQ(row_text(con, 1, 1, 12), "AB.TXT      ");
    EXPECT_EQ(row_text(con, 2, 13, 3), "399");
}

} // namespace
} // namespace skein
