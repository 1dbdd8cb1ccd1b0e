// The exit confirmation: the only way the program ends.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

// Asks "Exit to Dos. Are you sure?" and ends the program on Y; returns when the user stays.
void offer_exit(Console& con, Platform& os);

// The exit confirmation as the main loop calls it: offer_exit, then 1, which nobody reads.
int terminate(Console& con, Platform& os);

} // namespace skein
