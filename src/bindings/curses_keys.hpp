// ncurses' key codes as the terminal keys the key decoder reads.
#pragma once

namespace skein {

// A byte as it is, ERR as terminal_key::none, a KEY_ code as the terminal key it names (KEY_MOUSE
// as the start of the mouse report the terminal's terminfo names), and any other as
// terminal_key::other.
int terminal_key_of(int curses_key);

} // namespace skein
