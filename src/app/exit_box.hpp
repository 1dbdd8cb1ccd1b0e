// The exit confirmation: the only way the program ends.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Asks "Exit to Dos. Are you sure?"; returns 1 when the user stays, ends the program on Y.
int terminate(Console& con, Platform& os);

} // namespace skein
