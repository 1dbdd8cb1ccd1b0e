// Double-line boxes, the outline every screen of the program is built from.
#pragma once

#include "screen/console.hpp"

namespace skein {

namespace glyph {
constexpr char top_left = '\xC9', top_right = '\xBB', bottom_left = '\xC8', bottom_right = '\xBC';
constexpr char horizontal = '\xCD', vertical = '\xBA';
constexpr char tee_right = '\xCC', tee_left = '\xB9';
} // namespace glyph

// Writes one character at (x, y) of the current window, as the box drawing does.
void put_glyph(Console& con, int x, int y, char c);

// Outline (a,b)-(c,d) in the current window and colours; the interior is left alone.
void border(Console& con, int a, int b, int c, int d);

} // namespace skein
