// The PC's sixteen text colours and its blink bit, by the names the screens draw with.
#pragma once

namespace skein::dos {

// As a text attribute takes them: 0 to 7 for a background, 0 to 15 for text.
constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
              light_grey = 7, dark_grey = 8, light_blue = 9, light_green = 10, light_cyan = 11,
              light_red = 12, light_magenta = 13, yellow = 14, white = 15;
// Added to a text colour, makes it blink.
constexpr int blink = 128;

} // namespace skein::dos
