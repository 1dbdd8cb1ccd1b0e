// The one table from the PC palette to the terminal's.
#include "translation/colours.hpp"

#include <initializer_list>

namespace skein {

namespace {

// The PC's sixteen colours, each as its exact value, the nearest of the fixed entries 16 to
// 255 of a 256-colour palette (the 6x6x6 cube and the grey ramp; 0 to 15 are the user's),
// and its place in the ANSI palette, which orders red, green, yellow, blue where DOS orders
// blue, green, cyan, red.
struct PcColour {
    int rgb, nearest, ansi;
};
constexpr PcColour pc_palette[16] = {
    {0x000000, 16, 0},   // black
    {0x0000AA, 19, 4},   // blue
    {0x00AA00, 34, 2},   // green
    {0x00AAAA, 37, 6},   // cyan
    {0xAA0000, 124, 1},  // red
    {0xAA00AA, 127, 5},  // magenta
    {0xAA5500, 130, 3},  // brown: ANSI yellow, as the PC shows dark yellow; the cube's #AF5F00
    {0xAAAAAA, 248, 7},  // light grey: the ramp's #A8A8A8 is nearer than the cube's #AFAFAF
    {0x555555, 240, 8},  // dark grey: the ramp's #585858
    {0x5555FF, 63, 12},  // light blue
    {0x55FF55, 83, 10},  // light green
    {0x55FFFF, 87, 14},  // light cyan
    {0xFF5555, 203, 9},  // light red
    {0xFF55FF, 207, 13}, // light magenta
    {0xFFFF55, 227, 11}, // yellow
    {0xFFFFFF, 231, 15}, // white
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

ColourForm colour_form(int colours, bool takes_24_bit, bool own_palette) {
    if (colours < 16) return ColourForm::eight;
    if (colours < 256 || own_palette) return ColourForm::sixteen;
    return takes_24_bit ? ColourForm::exact : ColourForm::nearest;
}

int dos_colour_of_ansi(int index) {
    for (int dos = 0; dos < 16; ++dos)
        if (pc_palette[dos].ansi == (index & 15)) return dos;
    return 7;
}

int nearest_dos_colour(int rgb, int count) {
    const auto part = [](int c, int shift) { return (c >> shift) & 0xFF; };
    int best = 0;
    long best_distance = -1;
    for (int dos = 0; dos < count && dos < 16; ++dos) {
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            const long d = part(rgb, shift) - part(pc_palette[dos].rgb, shift);
            distance += d * d;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = dos;
            best_distance = distance;
        }
    }
    return best;
}

TermColours dos_colours(std::uint8_t attr, ColourForm form) {
    const PcColour& fg = pc_palette[attr & 0x0F];
    const PcColour& bg = pc_palette[(attr >> 4) & 0x07];
    const bool blink = (attr & 0x80) != 0;
    switch (form) {
    case ColourForm::exact:
        return {fg.rgb, bg.rgb, false, blink};
    case ColourForm::nearest:
        return {fg.nearest, bg.nearest, false, blink};
    case ColourForm::sixteen:
        return {fg.ansi, bg.ansi, false, blink};
    case ColourForm::eight:
        break;
    }
    if (fg.ansi < 8) return {fg.ansi, bg.ansi, false, blink};
    return {bright_stand_in(fg.ansi - 8, bg.ansi), bg.ansi, true, blink};
}

} // namespace skein
