// The bytes that put back what Skeinport itself sets in the terminal, as far as its terminfo
// entry and the ANSI conventions it follows tell.
#pragma once

#include <string>

namespace skein::terminfo {

// Scroll region the whole screen, attributes off, cursor shown, insert and keypad modes off,
// G0 and G1 ASCII with G0 selected: what drawing through ncurses may leave set. The same bytes
// whatever the terminal's size, where its scroll region is set by ANSI's CSI r; otherwise for
// `rows` rows. A sender sets nothing here: it has a terminal of its own.
std::string reset_sequence(int rows);

} // namespace skein::terminfo
