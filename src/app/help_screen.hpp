// The help screen that F1 shows until RETURN.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Draws the page and reads keys until RETURN; leaves `ch` = 13 and `bypass` = 1.
void help_screen(Console& con, Platform& os, signed char& ch, int& bypass);

} // namespace skein
