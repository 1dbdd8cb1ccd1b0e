// The help screen that F1 shows until RETURN.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Draws the page and reads keys until the RETURN that closes it.
void help_screen(Console& con, Platform& os);

} // namespace skein
