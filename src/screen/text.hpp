// Writing a text at a position of the current window, the step every screen is made of.
#pragma once

#include "screen/console.hpp"

namespace skein {

inline void text_at(Console& con, int x, int y, const char* text) {
    con.gotoxy(x, y);
    con.cputs(text);
}

} // namespace skein
