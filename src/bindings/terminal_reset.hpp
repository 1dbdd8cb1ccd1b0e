// The bytes that put back what any program may leave set in a terminal, as far as its
// terminfo entry and the ANSI conventions it follows tell.
#pragma once

#include <string>

namespace skein::terminfo {

// Scroll region the whole screen, attributes off, cursor shown, autowrap on, insert, origin
// and keypad modes off, G0 and G1 ASCII with G0 selected, mouse and bracketed-paste modes
// off. The same bytes whatever the terminal's size, where its scroll region is set by ANSI's
// CSI r; otherwise for `rows` rows.
std::string reset_sequence(int rows);

// The part of it that would garble text written at an absolute position: attributes,
// character sets, insert and origin modes.
std::string pen_reset();

} // namespace skein::terminfo
