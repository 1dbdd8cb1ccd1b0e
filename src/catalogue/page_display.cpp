// Page drawing and the highlight.
#include "catalogue/page_display.hpp"

namespace skein {

int find_a(int a, int b) {
    return b <= 1 ? a : (b - 1) * rows_per_page + a;
}

int search(const Catalogue& cat, int a, int b) {
    return cat.active[a][b] == 1 ? 1 : 0;
}

void color_change(Console& con, const Catalogue& cat, int a, int b, int c, int d) {
    con.textcolor(c);
    con.textbackground(d);
    con.cprintf("%s\n", cat.files[a][b]);
}

void draw_cell(Console& con, const Catalogue& cat, int x, int y, int page, bool highlighted) {
    const int row = find_a(y - 1, page);
    const int col = column_index(x);
    const bool marked = search(cat, row, col) == 1;
    con.gotoxy(x, y);
    color_change(con, cat, row, col,
                 marked ? colours::marked_fg
                        : (highlighted ? colours::highlight_fg : colours::page_fg),
                 highlighted ? colours::cursor_bg : colours::page_bg);
    con.gotoxy(x, y);
}

void print_out(Console& con, const Catalogue& cat, int c, int d, int e) {
    const int n = d < e ? names_per_page : c - (e - 1) * names_per_page;
    int a = (d - 1) * rows_per_page;
    int b = 0;
    con.textbackground(colours::page_bg);
    con.window(11, 5, 69, 18);
    con.clrscr();
    con.window(11, 5, 69, 19);
    con.gotoxy(2, 1);
    for (int l = 0; l < n; ++l) {
        draw_cell(con, cat, column_position(b), a - (d - 1) * rows_per_page + 1, d, false);
        if (b == 3) ++a;
        if (++b == 4) b = 0;
    }
    draw_cell(con, cat, 2, 1, d, true);
}

} // namespace skein
