// Cursor navigation with the wrap rules of the last page.
#include "catalogue/navigation.hpp"

#include "catalogue/page_display.hpp"

#include <algorithm>

namespace skein {

namespace {

// The move of one key within the page; false for keys that are not moves.
bool move(const Catalogue& cat, CursorState& cur, int code) {
    const bool last = cur.page == cat.pages;
    const int local_lasty = cat.last_y - (cur.page - 1) * rows_per_page;
    switch (code) {
    case scan::right:
        cur.x += 15;
        if ((last && cur.y == local_lasty && cur.x > cat.last_x) || cur.x > 47) cur.x = 2;
        return true;
    case scan::left:
        cur.x -= 15;
        if (last && cur.y == local_lasty && cur.x < 2)
            cur.x = cat.last_x;
        else if (cur.x < 0)
            cur.x = 47;
        return true;
    case scan::up:
        cur.y -= 1;
        if (cur.y < 1) cur.y = !last ? 14 : (cur.x > cat.last_x ? local_lasty - 1 : local_lasty);
        return true;
    case scan::down:
        cur.y += 1;
        if (last) {
            if (cur.y >= local_lasty && cur.x > cat.last_x) cur.y = 1;
            if (cur.y > local_lasty) cur.y = 1;
        } else if (cur.y > 14) {
            cur.y = 1;
        }
        return true;
    case scan::end:
        cur.y = last ? local_lasty : 14;
        cur.x = last ? cat.last_x : 47;
        return true;
    case scan::home:
        cur.x = 2;
        cur.y = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void show_page(Console& con, const Catalogue& cat, CursorState& cur) {
    cur.x = 2;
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
    if (!move(cat, cur, code)) return;
    draw_cell(con, cat, before.x, before.y, before.page, false);
    draw_cell(con, cat, cur.x, cur.y, cur.page, true);
}

} // namespace skein
