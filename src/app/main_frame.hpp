// The fixed frame of the main screen, drawn at the head of every pass.
#pragma once

#include "screen/console.hpp"

namespace skein {

// Leaves the list window (11,5)-(69,19) current, its area blank in blue, colours 1 on 1.
// `notice`, when not empty, is one extra line under the list box (the catalogue's overflow).
void draw_main_frame(Console& con, const char* notice = "");

} // namespace skein
