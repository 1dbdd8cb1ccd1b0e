// What a reset of the terminal consists of: terminfo's capabilities, and for an ANSI terminal
// the character sets terminfo has no name for.
#include "bindings/terminal_reset.hpp"

#include "bindings/terminfo.hpp"

namespace skein::terminfo {

namespace {

// A terminal whose cursor address is an ANSI control sequence takes the rest of ANSI's too.
bool ansi() {
    return capability("cup").rfind("\033[", 0) == 0;
}

} // namespace

std::string reset_sequence(int rows) {
    std::string out = capability("sgr0") + capability("rmacs") + capability("rmir") +
                      capability("cnorm") + capability("rmkx");
    if (!ansi()) return out + with_param("csr", 0, rows - 1);
    // G0 and G1 ASCII (the line-drawing set ncurses designates), G0 shifted in; the whole
    // screen at any size.
    return out + "\033(B\033)B\017\033[r";
}

} // namespace skein::terminfo
