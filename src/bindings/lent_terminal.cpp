// Lending the terminal: its modes, its foreground, and their return.
#include "bindings/lent_terminal.hpp"

#include <unistd.h>

namespace skein {

termios lent_modes(const termios& found) {
    termios lent = found;
    lent.c_lflag |= ICANON | ISIG | TOSTOP; // earlier senders' children stay off the screen
    lent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | IEXTEN);
    lent.c_iflag &= ~static_cast<tcflag_t>(IXON); // Ctrl-S and Ctrl-Q are keys like the rest
    for (int key : {VERASE, VKILL, VEOF, VEOL, VEOL2, VWERASE, VREPRINT, VLNEXT, VDISCARD})
        lent.c_cc[key] = _POSIX_VDISABLE;
    return lent;
}

// We draw, and take the foreground back, from the background: the terminal's session ignores
// SIGTTOU for us throughout.
LentTerminal::LentTerminal(Terminal& terminal)
    : terminal_(terminal), ours_(tcgetpgrp(STDIN_FILENO) == getpgrp()) {
    terminal_.lend(lent_modes(terminal_.found_modes()));
}

LentTerminal::~LentTerminal() {
    if (ours_) tcsetpgrp(STDIN_FILENO, getpgrp());
    terminal_.take_back(picture_kept_);
}

void LentTerminal::resized() {
    terminal_.size_changed();
    present();
}

void LentTerminal::give_foreground_to(pid_t group) {
    if (ours_) tcsetpgrp(STDIN_FILENO, group);
}

} // namespace skein
