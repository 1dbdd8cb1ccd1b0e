// The program's state, grouped by owner, and its whole flow.
#pragma once

#include "catalogue/catalogue.hpp"
#include "catalogue/navigation.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"

namespace skein {

struct Program {
    Program(Platform& platform, Console& console) : os(platform), con(console) {}

    Platform& os;
    Console& con;
    // The key state of the main loop: the last key code read.
    signed char ch = 0;
    CursorState cursor; // x, y, page
    Catalogue catalogue;
};

// Title, catalogue, then the main loop for the rest of the run; ends only through the exit box.
[[noreturn]] void run_program(Program& p);

} // namespace skein
