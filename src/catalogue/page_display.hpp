// Drawing a page of the catalogue in the list window, and rewriting single cells.
#pragma once

#include "catalogue/catalogue.hpp"
#include "screen/console.hpp"

namespace skein {

namespace colours {
constexpr int page_fg = 14, page_bg = 1;        // unmarked cell
constexpr int highlight_fg = 15, cursor_bg = 3; // the cursor cell
constexpr int marked_fg = 143;                  // blinking white, under the cursor or not
} // namespace colours

// Clears the list area and draws page `d` of `c` names in `e` pages; the first cell is
// highlighted and the cursor left on it, with the list window current.
void print_out(Console& con, const Catalogue& cat, int c, int d, int e);

// Writes cell (a, b) with "%s\n" at the cursor in foreground c on background d.
void color_change(Console& con, const Catalogue& cat, int a, int b, int c, int d);

// Grid row of row `a` (from 0) of page `b`.
int find_a(int a, int b);
// 1 when cell (a, b) is marked.
int search(const Catalogue& cat, int a, int b);

// Draws the cell at (x, y) of `page` in the page or highlight colours its mark calls for.
void draw_cell(Console& con, const Catalogue& cat, int x, int y, int page, bool highlighted);

} // namespace skein
