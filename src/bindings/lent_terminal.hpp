// The terminal lent to a child program for one run, as one scope: made, it hands over the
// modes and, with the foreground the child's group takes as it starts, the keyboard and its
// signals; ended, on every path, it takes all of it back.
#pragma once

#include "bindings/terminal.hpp"

#include <sys/types.h>
#include <termios.h>

namespace skein {

// The modes a child gets: canonical, so that a line-reading child gets its line at RETURN,
// and Ctrl-C, Ctrl-\ and Ctrl-Z make their signals; no echo and no line editing, so that
// keys the child does not read come back to us exactly as they were typed.
termios lent_modes(const termios& found);

class LentTerminal {
  public:
    explicit LentTerminal(Terminal& terminal);
    // The foreground ours again whatever the child did with it, our modes, whatever the child
    // left set reset, the screen marked for a full repaint.
    ~LentTerminal();
    LentTerminal(const LentTerminal&) = delete;
    LentTerminal& operator=(const LentTerminal&) = delete;

    // While lent: what changed drawn over the child's output, or all of it after a resize.
    void present() { terminal_.present_over_child(); }
    void resized();
    // Whether the foreground is ours to hand to the child: not when the terminal is not
    // our controlling one.
    bool lends_foreground() const { return ours_; }
    // Hands the foreground to `group` again, as a stopped child's group is continued.
    void give_foreground_to(pid_t group);
    // The child wrote nothing to the terminal: the screen is not repainted at once.
    void keep_picture() { picture_kept_ = true; }

  private:
    Terminal& terminal_;
    bool ours_; // the foreground was ours to lend
    bool picture_kept_ = false;
};

} // namespace skein
