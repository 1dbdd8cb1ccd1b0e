// Page drawing and the highlight.
#include "catalogue/page_display.hpp"

#include "catalogue/real_name_row.hpp"
#include "catalogue/send_list.hpp"

namespace skein {

namespace {

// How many of `names` in `pages` pages `page` shows: all but the last page are full.
int names_on_page(int names, int page, int pages) {
    return page < pages ? names_per_page : names - (pages - 1) * names_per_page;
}

} // namespace

int grid_row(int page_row, int page) {
    return page <= 1 ? page_row : (page - 1) * rows_per_page + page_row;
}

void write_cell(Console& con, const Catalogue& cat, int row, int col, int fg, int bg) {
    con.textcolor(fg);
    con.textbackground(bg);
    con.cprintf("%s\n", cat.files[row][col]);
}

void draw_cell(Console& con, const Catalogue& cat, int x, int y, int page, bool highlighted) {
    const int row = grid_row(y - 1, page);
    const int col = column_index(x);
    const bool marked = is_marked(cat, row, col);
    con.gotoxy(x, y);
    write_cell(con, cat, row, col,
               marked ? colours::marked_fg
                      : (highlighted ? colours::highlight_fg : colours::page_fg),
               highlighted ? colours::cursor_bg : colours::page_bg);
    con.gotoxy(x, y);
    if (highlighted) show_real_name(con, cat.named[row][col]);
}

void draw_page(Console& con, const Catalogue& cat, int names, int page, int pages) {
    con.textbackground(colours::page_bg);
    con.window(11, 5, 69, 18);
    con.clrscr();
    con.window(11, 5, 69, 19);
    con.gotoxy(2, 1);
    // Row by row, left to right, as the grid holds them.
    const int shown = names_on_page(names, page, pages);
    for (int n = 0; n < shown; ++n)
        draw_cell(con, cat, column_position(n % grid_cols), n / grid_cols + 1, page, false);
    draw_cell(con, cat, column_position(0), 1, page, true);
}

void print_out(Console& con, const Catalogue& cat, int c, int d, int e) {
    draw_page(con, cat, c, d, e);
}

void color_change(Console& con, const Catalogue& cat, int a, int b, int c, int d) {
    write_cell(con, cat, a, b, c, d);
}

int find_a(int a, int b) {
    return grid_row(a, b);
}

int search(const Catalogue& cat, int a, int b) {
    return is_marked(cat, a, b) ? 1 : 0;
}

} // namespace skein
