// The terminal session: ncurses set up and given back, keys read; what the screen shows is
// the presenter's. The terminal stays ours from start to end: a sender has one of its own.
#pragma once

#include "bindings/presenter.hpp"
#include "screen/console.hpp"
#include "translation/key_decoder.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <termios.h>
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
    // Waits `ms` milliseconds, handing each DOS code typed before or meanwhile to `typed` and
    // presenting after it; ends early when `typed` returns false.
    void wait_reading_keys(int ms, const std::function<bool(int)>& typed);
    // Drops every key typed and not yet read (the kernel's queue, ncurses' and ours), then
    // presents.
    void drop_typed_keys();
    // Waits `ms` milliseconds, keys left queued; with `show`, the screen is presented first.
    void wait(int ms, bool show = true);
    void ring_bell();

    // The modes the program found the terminal in: its user's special keys.
    const termios& found_modes() const { return ordinary_; }
    // While a sender runs: the interrupt key (Ctrl-C) makes its signal, for the sender's
    // terminal whether the sender reads or not, and leaves the keys typed before it queued.
    // Off again, the keys typed meanwhile count as typed while busy.
    void keyboard_signals(bool on);
    void size_changed() { query_size(); }

    // Leaves with the screen's picture left on the terminal, the modes restored.
    void leave_with_picture();
    // Gives the terminal back and ends the process by `sig`.
    [[noreturn]] void die_of(int sig);

  private:
    // What read_key and wait_reading_keys share; `ms` negative: no end but `typed`'s.
    void read_keys(int ms, const std::function<bool(int)>& typed);
    void handle_signals();
    void query_size();
    std::optional<std::pair<int, int>> used_size() const; // rows, columns
    bool fits() const;
    void show_size_notice();
    int shown_rows() const;
    int next_key_now();
    void count_typed_while_busy();
    void restore();
    void leave_screen(); // the reset, then ncurses' end: the user's screen and cursor back
    void set_modes(const termios& modes);
    void reset_leftovers(int rows);

    Console& screen_;
    KeyDecoder decoder_;
    std::vector<int> queued_; // DOS codes decoded but not yet read
    std::unique_ptr<Presenter> presenter_;
    termios ordinary_{};          // the terminal's mode as the program found it
    termios program_modes_{};     // ours
    int busy_bytes_ = 0; // bytes typed while we did not read, not yet read
    std::string reset_;           // what puts back any mode a program may leave set
    bool active_ = false;
};

} // namespace skein
