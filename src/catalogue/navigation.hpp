// Moving the cursor cell: arrows within the page, page keys between pages.
#pragma once

#include "catalogue/catalogue.hpp"
#include "platform/key_codes.hpp"
#include "screen/console.hpp"

namespace skein {

// The cursor cell: column position x (2, 17, 32 or 47), row y (1..14) of page `page`.
struct CursorState {
    int x = 0;
    int y = 0;
    int page = 0;
};

// Draws page `cur.page` with the cursor on its first cell.
void show_page(Console& con, const Catalogue& cat, CursorState& cur);

// Runs the step of `code` when it is one of the eight; any other code changes nothing.
void navigate(Console& con, const Catalogue& cat, CursorState& cur, int code);

} // namespace skein
