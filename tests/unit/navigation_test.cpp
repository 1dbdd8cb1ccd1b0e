// Cursor navigation: the wrap rules, page changes and what a move redraws.
#include "app/main_frame.hpp"
#include "catalogue/navigation.hpp"
#include "catalogue/page_display.hpp"
#include "catalogue/send_list.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;

// A catalogue of `names` files on the main screen, showing `page` with the cursor at (x, y).
struct Board {
    test::Session s;
    CursorState cur;
    Board(int names, int page, int x, int y) {
        s.numbered_files(names);
        int p = 0;
        dir_routine(cat(), p, s.os);
        draw_main_frame(s.con);
        print_out(s.con, cat(), cat().k, page, cat().pages);
        cur = {2, 1, page};
        navigate_to(x, y);
    }
    Catalogue& cat() { return s.program->catalogue; }
    void navigate_to(int x, int y) {
        draw_cell(s.con, cat(), cur.x, cur.y, cur.page, false);
        cur.x = x;
        cur.y = y;
        draw_cell(s.con, cat(), x, y, cur.page, true);
    }
    void key(int scan) { navigate(s.con, cat(), cur, scan); }
};

struct Move {
    int names, page, x, y, key;
    int to_x, to_y, to_page;
    bool draws_page;
};

void PrintTo(const Move& m, std::ostream* os) {
    *os << "scan code " << m.key << " at (" << m.x << ", " << m.y << ") of page " << m.page
        << " of " << m.names << " names";
}

class Navigation : public ::testing::TestWithParam<Move> {};

TEST_P(Navigation, MovesByTheWrapRules) {
    const Move& m = GetParam();
    Board b(m.names, m.page, m.x, m.y);
    // A mark in the list area's last column, where no name reaches: only a page draw clears it.
    b.s.con.window(1, 1, 80, 25);
    b.s.con.gotoxy(69, 18);
    b.s.con.cputs("#");
    b.s.con.window(11, 5, 69, 19);
    b.s.con.gotoxy(b.cur.x, b.cur.y);
    b.key(m.key);
    EXPECT_EQ(b.cur.x, m.to_x);
    EXPECT_EQ(b.cur.y, m.to_y);
    EXPECT_EQ(b.cur.page, m.to_page);
    EXPECT_EQ(test::row_text(b.s.con, 18, 69, 1) != "#", m.draws_page);
    // Exactly one highlighted cell, the cursor's, with the console cursor on it; a cell that
    // holds an empty text (the empty catalogue) shows no highlight at all.
    const bool visible = b.cat().files[find_a(b.cur.y - 1, b.cur.page)][b.cur.x / 15][0] != '\0';
    EXPECT_EQ(colour_at(b.s.con, 10 + b.cur.x, 4 + b.cur.y) == "15 on 3", visible);
    int highlighted = 0;
    for (int row = 5; row <= 18; ++row)
        for (int col = 12; col <= 57; col += 15)
            highlighted += colour_at(b.s.con, col, row) == "15 on 3";
    EXPECT_EQ(highlighted, visible ? 1 : 0);
    EXPECT_EQ(b.s.con.cursor_col(), 10 + b.cur.x);
    EXPECT_EQ(b.s.con.cursor_row(), 4 + b.cur.y);
}

using namespace scan;
INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(
        // Five names: row 1 full, row 2 holds one name.
        Move{5, 1, 2, 2, right, 2, 2, 1, false}, Move{5, 1, 2, 2, left, 2, 2, 1, false},
        Move{5, 1, 47, 1, right, 2, 1, 1, false}, Move{5, 1, 2, 1, left, 47, 1, 1, false},
        Move{5, 1, 2, 1, down, 2, 2, 1, false}, Move{5, 1, 2, 2, down, 2, 1, 1, false},
        Move{5, 1, 2, 1, up, 2, 2, 1, false}, Move{5, 1, 17, 1, down, 17, 1, 1, false},
        Move{5, 1, 17, 1, up, 17, 1, 1, false}, Move{5, 1, 32, 1, end, 2, 2, 1, false},
        Move{5, 1, 17, 1, home, 2, 1, 1, false},
        // 57 names: page 2 holds one name.
        Move{57, 1, 2, 1, page_down, 2, 1, 2, true}, Move{57, 2, 2, 1, right, 2, 1, 2, false},
        Move{57, 2, 2, 1, left, 2, 1, 2, false}, Move{57, 2, 2, 1, up, 2, 1, 2, false},
        Move{57, 2, 2, 1, down, 2, 1, 2, false}, Move{57, 2, 2, 1, end, 2, 1, 2, false},
        Move{57, 2, 2, 1, page_down, 2, 1, 1, true}, Move{57, 1, 32, 5, page_up, 2, 1, 2, true},
        Move{57, 2, 2, 1, home, 2, 1, 1, true},
        // 62 names: page 2 holds a full row and two names.
        Move{62, 2, 32, 1, down, 32, 1, 2, false}, Move{62, 2, 32, 1, up, 32, 1, 2, false},
        Move{62, 2, 17, 1, down, 17, 2, 2, false}, Move{62, 2, 17, 2, right, 2, 2, 2, false},
        Move{62, 2, 2, 2, left, 17, 2, 2, false}, Move{62, 2, 2, 1, up, 2, 2, 2, false},
        // 120 names: page 3 holds two full rows.
        Move{120, 1, 2, 1, end, 47, 14, 1, false}, Move{120, 1, 17, 1, up, 17, 14, 1, false},
        Move{120, 1, 17, 14, down, 17, 1, 1, false}, Move{120, 3, 32, 1, up, 32, 2, 3, false},
        Move{120, 3, 32, 2, down, 32, 1, 3, false}, Move{120, 3, 2, 1, end, 47, 2, 3, false},
        Move{120, 2, 47, 7, home, 2, 1, 1, true}, Move{120, 3, 2, 2, page_down, 2, 1, 1, true},
        // 400 names: eight pages, the last with two rows.
        Move{400, 8, 2, 1, end, 47, 2, 8, false}, Move{400, 8, 2, 2, down, 2, 1, 8, false},
        Move{400, 8, 2, 1, up, 2, 2, 8, false}, Move{400, 8, 47, 2, right, 2, 2, 8, false},
        Move{400, 1, 2, 1, page_up, 2, 1, 8, true}, Move{400, 8, 2, 1, page_down, 2, 1, 1, true},
        Move{400, 4, 2, 1, page_up, 2, 1, 3, true},
        // The empty catalogue: page 1 is never the last page, PgUp keeps it.
        Move{0, 1, 2, 1, right, 17, 1, 1, false}, Move{0, 1, 2, 1, up, 2, 14, 1, false},
        Move{0, 1, 2, 14, down, 2, 1, 1, false}, Move{0, 1, 2, 1, end, 47, 14, 1, false},
        Move{0, 1, 47, 14, home, 2, 1, 1, false}, Move{0, 1, 2, 1, page_down, 2, 1, 1, true},
        Move{0, 1, 2, 1, page_up, 2, 1, 1, true}));

TEST(Navigation, MoveWithinPageRewritesExactlyTheTwoCells) {
    Board b(120, 1, 2, 1);
    const std::pair<int, int> moves[] = {{right, 0}, {down, 0}, {end, 0},
                                         {left, 0},  {up, 0},   {home, 0}};
    for (auto [key, unused] : moves) {
        (void)unused;
        Console before = b.s.con;
        const CursorState from = b.cur;
        b.key(key);
        std::set<std::pair<int, int>> expected;
        for (const CursorState& c : {from, b.cur})
            for (int i = 0; i < 12; ++i)
                expected.insert({10 + c.x + i, 4 + c.y});
        std::set<std::pair<int, int>> changed;
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                if (!(before.at(col, row) == b.s.con.at(col, row))) changed.insert({col, row});
        EXPECT_EQ(changed, expected) << "key " << key;
    }
}

TEST(Navigation, MarkedCellKeepsItsBlinkWhenTheCursorLeavesAndComesBack) {
    Board b(20, 1, 17, 1);
    add_file(b.cat(), 0, 1, ++b.cat().marks.total_send);
    b.navigate_to(17, 1);
    EXPECT_EQ(colour_at(b.s.con, 27, 5), "143 on 3");
    b.key(right);
    EXPECT_EQ(colour_at(b.s.con, 27, 5), "143 on 1");
    EXPECT_EQ(colour_at(b.s.con, 42, 5), "15 on 3");
    b.key(left);
    EXPECT_EQ(colour_at(b.s.con, 27, 5), "143 on 3");
    EXPECT_EQ(colour_at(b.s.con, 42, 5), "14 on 1");
}

} // namespace
} // namespace skein
