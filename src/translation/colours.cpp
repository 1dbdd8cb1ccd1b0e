// The one table from the PC palette to the ANSI palette.
#include "translation/colours.hpp"

namespace skein {

namespace {

// DOS orders the palette blue, green, cyan, red...; ANSI orders it red, green, yellow, blue...
constexpr int ansi_of_dos[8] = {
    0, // black
    4, // blue
    2, // green
    6, // cyan
    1, // red
    5, // magenta
    3, // brown: ANSI yellow, as the PC shows dark yellow
    7, // light grey
};

} // namespace

TermColours dos_colours(std::uint8_t attr, int colours) {
    const int fg = attr & 0x0F;
    const bool bright = fg >= 8;
    TermColours t{ansi_of_dos[fg & 7], ansi_of_dos[(attr >> 4) & 7], false, (attr & 0x80) != 0};
    if (bright) {
        if (colours >= 16)
            t.fg += 8;
        else
            t.bold = true;
    }
    return t;
}

} // namespace skein
