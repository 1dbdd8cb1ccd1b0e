// The terminal session: ncurses set up and given back, the virtual screen presented in it,
// keys read from it, and the terminal lent to a child program.
#pragma once

#include "screen/console.hpp"
#include "translation/key_decoder.hpp"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace skein {

// Why the program cannot run on this terminal, in one line.
struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Terminal {
  public:
    // Takes over the terminal of standard input and output; throws TerminalError.
    explicit Terminal(Console& screen);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Copies what changed on the virtual screen into the terminal.
    void present();
    // Presents, then waits for one DOS key code (extended keys: 0, then the scan code).
    int read_key();
    // Waits `ms` milliseconds, keys left queued; with `show`, the screen is presented first.
    void wait(int ms, bool show = true);
    void ring_bell();

    // The terminal in its ordinary mode for a child, and back again with a full repaint.
    void lend();
    void take_back();

    // Leaves with the screen's picture left on the terminal, the modes restored.
    void leave_with_picture();
    // Gives the terminal back and ends the process by `sig`.
    [[noreturn]] void die_of(int sig);

  private:
    void handle_signals();
    void query_size();
    bool fits() const;
    void show_size_notice();
    int pair_for(int fg, int bg);
    void restore();

    Console& screen_;
    KeyDecoder decoder_;
    std::vector<int> queued_; // DOS codes decoded but not yet read
    std::map<std::pair<int, int>, int> pairs_;
    bool utf8_ = false;
    bool active_ = false;
    bool repaint_ = true;
    std::vector<Cell> shown_; // what the terminal holds, as far as we know
    unsigned long presented_changes_ = 0;
};

} // namespace skein
