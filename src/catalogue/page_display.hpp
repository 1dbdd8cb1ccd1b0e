// Drawing a page of the catalogue in the list window, and rewriting single cells.
#pragma once

#include "catalogue/catalogue.hpp"
#include "screen/console.hpp"
#include "screen/dos_colours.hpp"

namespace skein {

namespace colours {
constexpr int page_fg = dos::yellow, page_bg = dos::blue;       // unmarked cell
constexpr int highlight_fg = dos::white, cursor_bg = dos::cyan; // the cursor cell
constexpr int marked_fg = dos::blink + dos::white;              // under the cursor or not
} // namespace colours

// Clears the list area and draws `page` of `names` names in `pages` pages; the first cell is
// highlighted and the cursor left on it, with the list window current.
void draw_page(Console& con, const Catalogue& cat, int names, int page, int pages);
// Writes the cell at grid (row, col) with "%s\n" at the cursor in `fg` on `bg`.
void write_cell(Console& con, const Catalogue& cat, int row, int col, int fg, int bg);
// The grid row shown on row `page_row` (from 0) of `page`.
int grid_row(int page_row, int page);

// The same under the names the page drawing's callers know them by; `search` is 1 when the
// cell is marked.
void print_out(Console& con, const Catalogue& cat, int c, int d, int e);
void color_change(Console& con, const Catalogue& cat, int a, int b, int c, int d);
int find_a(int a, int b);
int search(const Catalogue& cat, int a, int b);

// Draws the cell at (x, y) of `page` in the page or highlight colours its mark calls for.
void draw_cell(Console& con, const Catalogue& cat, int x, int y, int page, bool highlighted);

} // namespace skein
