// Page drawing and the highlight, on a catalogue built from a fake directory.
#include "app/main_frame.hpp"
#include "catalogue/page_display.hpp"
#include "catalogue/send_list.hpp"
#include "golden.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;

struct Drawn {
    test::Session s;
    explicit Drawn(int names) {
        s.numbered_files(names);
        int page = 0;
        dir_routine(s.program->catalogue, page, s.os);
        draw_main_frame(s.con);
    }
    Catalogue& cat() { return s.program->catalogue; }
    void print(int page) { print_out(s.con, cat(), cat().k, page, cat().pages); }
};

TEST(PageDisplay, ShortLastPageFillsFromTopLeftAndLeavesTheRestBlue) {
    Drawn d(62); // page 2: 6 names, a full row and two more
    d.print(2);
    EXPECT_EQ(row_text(d.s.con, 5, 12, 57),
              "F057.TXT       F058.TXT       F059.TXT       F060.TXT    ");
    EXPECT_EQ(row_text(d.s.con, 6, 12, 27), "F061.TXT       F062.TXT    ");
    EXPECT_EQ(row_text(d.s.con, 6, 42, 12), "            ");
    EXPECT_EQ(colour_at(d.s.con, 12, 5), "15 on 3");
    EXPECT_EQ(colour_at(d.s.con, 27, 5), "14 on 1");
    EXPECT_EQ(colour_at(d.s.con, 27, 6), "14 on 1");
    for (int row = 7; row <= 18; ++row)
        EXPECT_EQ(row_text(d.s.con, row, 11, 59), std::string(59, ' '));
    EXPECT_EQ(d.s.con.cursor_col(), 12);
    EXPECT_EQ(d.s.con.cursor_row(), 5);
}

TEST(PageDisplay, MarkedCellsBlinkWhiteOnEveryPage) {
    Drawn d(120);
    add_file(d.cat(), 0, 0, 1);  // first cell of page 1
    add_file(d.cat(), 1, 2, 2);  // elsewhere on page 1
    add_file(d.cat(), 28, 0, 3); // first cell of the last page
    d.cat().marks.total_send = 3;
    d.print(1);
    EXPECT_EQ(colour_at(d.s.con, 12, 5), "143 on 3");
    EXPECT_EQ(colour_at(d.s.con, 42, 6), "143 on 1");
    EXPECT_EQ(colour_at(d.s.con, 57, 6), "14 on 1");
    d.print(3);
    EXPECT_EQ(row_text(d.s.con, 5, 12, 8), "F113.TXT");
    EXPECT_EQ(colour_at(d.s.con, 12, 5), "143 on 3");
    remove_file(d.cat(), 28, 0, 3);
    d.cat().marks.total_send = 2;
    d.print(3);
    EXPECT_EQ(colour_at(d.s.con, 12, 5), "15 on 3");
}

TEST(PageDisplay, SingleNameIsDrawnAndHighlighted) {
    Drawn d(1);
    d.print(1);
    EXPECT_EQ(row_text(d.s.con, 5, 12, 12), "F001.TXT    ");
    EXPECT_EQ(colour_at(d.s.con, 12, 5), "15 on 3");
    EXPECT_EQ(colour_at(d.s.con, 27, 5), "1 on 1");
}

TEST(PageDisplay, EmptyCatalogueShowsOnlyTheCyanBar) {
    Drawn d(0);
    d.print(1);
    EXPECT_TRUE(test::matches_golden(d.s.con, "empty_catalogue"));
    for (int col = 12; col <= 23; ++col)
        EXPECT_EQ(colour_at(d.s.con, col, 5), "15 on 3") << col;
    EXPECT_EQ(colour_at(d.s.con, 24, 5), "1 on 1");
    EXPECT_EQ(row_text(d.s.con, 5, 11, 59), std::string(59, ' '));
}

TEST(PageDisplay, PageRowsLeadToCatalogueRowsAndMarksAreReadBack) {
    EXPECT_EQ(find_a(0, 1), 0);
    EXPECT_EQ(find_a(13, 1), 13);
    EXPECT_EQ(find_a(0, 2), 14);
    EXPECT_EQ(find_a(5, 8), 103);
    EXPECT_EQ(find_a(3, 0), 3);
    Catalogue cat;
    add_file(cat, 7, 3, ++cat.marks.total_send);
    EXPECT_EQ(search(cat, 7, 3), 1);
    EXPECT_EQ(search(cat, 7, 2), 0);
    EXPECT_EQ(search(cat, 3, 7), 0);
}

} // namespace
} // namespace skein
