// Cursor navigation with the wrap rules of the last page.
#include "catalogue/navigation.hpp"

#include "catalogue/page_display.hpp"

#include <algorithm>

namespace skein {

namespace {

constexpr int first_x = column_position(0), last_x_of_row = column_position(grid_cols - 1);

// The move of one key within the page; false for keys that are not moves. On the last page,
// the last row ends at the last name (`last_x`) and the cursor wraps there.
bool step_within_page(const Catalogue& cat, CursorState& cur, int code) {
    const bool last_page = cur.page == cat.pages;
    const int local_lasty = cat.last_y - (cur.page - 1) * rows_per_page;
    const bool on_short_row = last_page && cur.y == local_lasty;
    switch (code) {
    case scan::right:
        cur.x += column_width;
        if ((on_short_row && cur.x > cat.last_x) || cur.x > last_x_of_row) cur.x = first_x;
        return true;
    case scan::left:
        cur.x -= column_width;
        if (on_short_row && cur.x < first_x)
            cur.x = cat.last_x;
        else if (cur.x < 0)
            cur.x = last_x_of_row;
        return true;
    case scan::up:
        cur.y -= 1;
        if (cur.y < 1) {
            // Up from the top row wraps to the lowest row that holds a name in this column.
            cur.y = !last_page ? rows_per_page : cur.x > cat.last_x ? local_lasty - 1 : local_lasty;
        }
        return true;
    case scan::down:
        cur.y += 1;
        if (last_page) {
            if (cur.y >= local_lasty && cur.x > cat.last_x) cur.y = 1;
            if (cur.y > local_lasty) cur.y = 1;
        } else if (cur.y > rows_per_page) {
            cur.y = 1;
        }
        return true;
    case scan::end:
        cur.y = last_page ? local_lasty : rows_per_page;
        cur.x = last_page ? cat.last_x : last_x_of_row;
        return true;
    case scan::home:
        cur.x = first_x;
        cur.y = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void show_page(Console& con, const Catalogue& cat, CursorState& cur) {
    cur.x = first_x;
    cur.y = 1;
    con.gotoxy(2, 1);
    print_out(con, cat, cat.k, cur.page, cat.pages);
}

void navigate(Console& con, const Catalogue& cat, CursorState& cur, int code) {
    switch (code) {
    case scan::page_up:
        // With an empty catalogue there is no page 0 to wrap to: page 1 stays.
        if (--cur.page < 1) cur.page = std::max(cat.pages, 1);
        show_page(con, cat, cur);
        return;
    case scan::page_down:
        if (++cur.page > cat.pages) cur.page = 1;
        show_page(con, cat, cur);
        return;
    case scan::home:
        if (cur.page > 1) {
            cur.page = 1;
            show_page(con, cat, cur);
            return;
        }
        break;
    default:
        break;
    }
    const CursorState before = cur;
    if (!step_within_page(cat, cur, code)) return;
    draw_cell(con, cat, before.x, before.y, before.page, false);
    draw_cell(con, cat, cur.x, cur.y, cur.page, true);
}

} // namespace skein
