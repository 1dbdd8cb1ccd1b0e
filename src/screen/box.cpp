// Drawing of the double-line box outline.
#include "screen/box.hpp"

namespace skein {

void put_glyph(Console& con, int x, int y, char c) {
    const char text[2] = {c, '\0'};
    con.gotoxy(x, y);
    con.cputs(text);
}

void border(Console& con, int a, int b, int c, int d) {
    put_glyph(con, a, b, glyph::top_left);
    put_glyph(con, a, d, glyph::bottom_left);
    put_glyph(con, c, b, glyph::top_right);
    put_glyph(con, c, d, glyph::bottom_right);
    for (int col = a + 1; col < c; ++col) {
        put_glyph(con, col, b, glyph::horizontal);
        put_glyph(con, col, d, glyph::horizontal);
    }
    for (int row = b + 1; row < d; ++row) {
        put_glyph(con, a, row, glyph::vertical);
        put_glyph(con, c, row, glyph::vertical);
    }
}

} // namespace skein
