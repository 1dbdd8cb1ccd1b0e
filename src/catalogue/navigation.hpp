// Moving the cursor cell: arrows within the page, page keys between pages.
#pragma once

#include "catalogue/catalogue.hpp"
#include "screen/console.hpp"

namespace skein {

// The cursor cell: column position x (2, 17, 32 or 47), row y (1..14) of page `page`.
struct CursorState {
    int x = 0;
    int y = 0;
    int page = 0;
};

// Second codes of the eight extended keys that move the cursor.
namespace scan {
constexpr int f1 = 59, right = 77, left = 75, up = 72, down = 80;
constexpr int page_up = 73, page_down = 81, home = 71, end = 79;
} // namespace scan

// Runs the step of `code` when it is one of the eight; any other code changes nothing.
void navigate(Console& con, const Catalogue& cat, CursorState& cur, int code);

} // namespace skein
