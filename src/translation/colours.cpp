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

constexpr int ansi_black = 0, ansi_white = 7;

// With 8 colours a bright colour is its base colour in bold, as the PC lights up the base
// colour. Where that base is the background's (14 on 6 is yellow on yellow), bold alone does
// not part them on the many terminals that do not brighten bold, so such text stands out in
// white instead, or in black on a white background.
int bright_stand_in(int base, int bg) {
    if (base != bg) return base;
    return bg == ansi_white ? ansi_black : ansi_white;
}

} // namespace

TermColours dos_colours(std::uint8_t attr, int colours) {
    const int fg = attr & 0x0F;
    const bool bright = fg >= 8;
    TermColours t{ansi_of_dos[fg & 7], ansi_of_dos[(attr >> 4) & 7], false, (attr & 0x80) != 0};
    if (bright) {
        if (colours >= 16) {
            t.fg += 8;
        } else {
            t.fg = bright_stand_in(t.fg, t.bg);
            t.bold = true;
        }
    }
    return t;
}

} // namespace skein
