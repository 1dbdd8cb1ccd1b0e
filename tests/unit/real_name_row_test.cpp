// The row under the F1 hint that names the highlighted file by its real name when its DOS
// name is an alias.
#include "app/main_frame.hpp"
#include "catalogue/navigation.hpp"
#include "catalogue/send_list.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;

// Row 22 between the frame's sides, without the blanks around what it shows.
std::string real_name_row(const Console& con) {
    const std::string row = row_text(con, 22, 3, 75);
    const std::size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

struct Step {
    int key;           // 0: the page as first drawn
    std::string shown; // what row 22 says then
};

TEST(RealNameRow, FollowsTheHighlightAndIsBlankForAFileNamedByItsOwnName) {
    test::Session s;
    s.os.names = {"a.txt", "bad\x1b[2Jname.txt", "Turrican (1990)(Rainbow Arts)[cr].adf",
                  std::string(100, 'x') + ".adf"};
    Catalogue& cat = s.program->catalogue;
    CursorState cur{0, 0, 1};
    dir_routine(cat, cur.page, s.os);
    draw_main_frame(s.con);
    Console frame_only = s.con;
    show_page(s.con, cat, cur);
    const Step steps[] = {
        {0, ""},
        {scan::right, "bad\\033[2Jname.txt"},
        {scan::right, "Turrican (1990)(Rainbow Arts)[cr].adf"},
        {scan::right, std::string(72, 'x') + "..."},
        {scan::right, ""}, // wrapped round to A.TXT
        {scan::left, std::string(72, 'x') + "..."},
        {scan::home, ""},
    };
    for (const Step& step : steps) {
        if (step.key != 0) navigate(s.con, cat, cur, step.key);
        EXPECT_EQ(real_name_row(s.con), step.shown) << step.key;
        if (step.shown.empty()) {
            // Cell for cell the frame's own row, so the screens of files without aliases
            // are what they always were.
            for (int col = 1; col <= 80; ++col)
                EXPECT_EQ(s.con.at(col, 22), frame_only.at(col, 22)) << col;
        } else {
            EXPECT_EQ(row_text(s.con, 22, 3, 75).find(step.shown),
                      static_cast<std::size_t>(75 - static_cast<int>(step.shown.size())) / 2);
            EXPECT_EQ(colour_at(s.con, 40, 22), "7 on 0");
        }
        // The list window, cursor and colours are the highlight's, as they were.
        EXPECT_EQ(s.con.cursor_col(), 10 + cur.x);
        EXPECT_EQ(s.con.cursor_row(), 4 + cur.y);
        EXPECT_EQ(s.con.current_window().bottom, 19);
    }
    // Marking the cell keeps its name on show.
    navigate(s.con, cat, cur, scan::right);
    toggle_mark(s.con, cat, cur);
    EXPECT_EQ(real_name_row(s.con), "bad\\033[2Jname.txt");
}

} // namespace
} // namespace skein
