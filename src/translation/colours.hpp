// DOS text attributes in the terminal's colours.
#pragma once

#include <cstdint>

namespace skein {

struct TermColours {
    int fg;     // terminal colour number
    int bg;     // terminal colour number, 0..7
    bool bold;  // stands in for a bright foreground where the terminal has 8 colours
    bool blink; // the attribute's 128
};

// `colours` is the number the terminal has: with 16 or more, bright DOS colours are 8..15.
TermColours dos_colours(std::uint8_t attr, int colours);

} // namespace skein
