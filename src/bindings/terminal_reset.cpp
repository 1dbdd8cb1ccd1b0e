// What a reset of the terminal's leftovers consists of: terminfo's capabilities, and for an
// ANSI terminal the modes terminfo has no name for.
#include "bindings/terminal_reset.hpp"

#include "bindings/terminfo.hpp"

namespace skein::terminfo {

namespace {

// A terminal whose cursor address is an ANSI control sequence takes the rest of ANSI's too.
bool ansi() {
    return capability("cup").rfind("\033[", 0) == 0;
}

} // namespace

std::string pen_reset() {
    std::string out = capability("sgr0") + capability("rmacs") + capability("rmir");
    // G0 and G1 ASCII, G0 shifted in, replace mode, positions from the screen's corner
    if (ansi()) out += "\033(B\033)B\017\033[4l\033[?6l";
    return out;
}

std::string reset_sequence(int rows) {
    std::string out = pen_reset() + capability("cnorm") + capability("rmkx") + capability("smam");
    if (!ansi()) return out + with_param("csr", 0, rows - 1);
    // The whole screen at any size; then autowrap, the mouse's modes (clicks, drags, motion,
    // and their encodings), focus reports, bracketed paste.
    return out + "\033[r\033[?7h\033[?1000l\033[?1002l\033[?1003l\033[?1004l\033[?1005l"
                 "\033[?1006l\033[?1015l\033[?2004l";
}

} // namespace skein::terminfo
