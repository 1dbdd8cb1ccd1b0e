// The title screen shown once at start-up.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Draws the title and waits for RETURN, ESC or the space bar; returns the one pressed.
int title_screen(Console& con, Platform& os);

} // namespace skein
