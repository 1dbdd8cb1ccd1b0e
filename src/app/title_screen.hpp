// The title screen shown once at start-up.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Draws the title and waits for RETURN, ESC or the space bar, which it leaves in `ch`.
void title_screen(Console& con, Platform& os, signed char& ch, int& keyvalid);

} // namespace skein
