// DOS text attributes in the terminal's colours.
#pragma once

#include <cstdint>

namespace skein {

// How colours are given to the terminal.
enum class ColourForm {
    eight,   // its own eight colours, a bright one in bold
    sixteen, // its own sixteen
    nearest, // the fixed entries of a 256-colour palette nearest the PC's
    exact,   // the PC's own values, as 24-bit colour
};

// The form for a terminal of `colours` colours that says whether it takes 24-bit colour;
// `own_palette` keeps the terminal's palette, as its user set it, whatever else it has. A
// terminal of fewer than 256 colours is taken at its word, whatever its environment says.
ColourForm colour_form(int colours, bool takes_24_bit, bool own_palette);

struct TermColours {
    int fg; // palette index, or 0xRRGGBB in the exact form
    int bg;
    bool bold;  // stands in for a bright foreground where the terminal has 8 colours
    bool blink; // the attribute's 128
};

TermColours dos_colours(std::uint8_t attr, ColourForm form);

// The other way, for a program's own screen shown in DOS colours: the DOS colour of ANSI
// palette entry `index` 0 to 15, and the DOS colour among the first `count` (16 for text, 8
// for a background) nearest to 0xRRGGBB.
int dos_colour_of_ansi(int index);
int nearest_dos_colour(int rgb, int count);

} // namespace skein
