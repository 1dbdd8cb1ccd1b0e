// A sender's own terminal for one run: the pseudo-terminal it is the session leader of, its
// screen shown in a window, and the keys it reads.
#pragma once

#include "bindings/sender_screen.hpp"
#include "platform/platform.hpp"
#include "screen/console.hpp"

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace skein {

class SenderTerminal {
  public:
    // For a pseudo-terminal the size of `area`, in the ordinary line mode with echo, its
    // special keys (interrupt, erase, end of file, ...) those of `keys`, the user's terminal's.
    SenderTerminal(Console& con, ScreenArea area, const termios& keys);
    // Makes it, once there is a sender to run on it.
    void open();
    // Closes it: what the sender's children still write goes nowhere.
    ~SenderTerminal();
    SenderTerminal(const SenderTerminal&) = delete;
    SenderTerminal& operator=(const SenderTerminal&) = delete;

    // The device the sender opens as its controlling terminal; empty when none could be made.
    const std::string& device() const { return device_; }
    void started(pid_t leader) { leader_ = leader; }

    // What to wait for: the sender's output, and a key typed while none is waiting.
    int output_fd() const { return output_open_ ? master_ : -1; }
    short output_events() const {
        return static_cast<short>(POLLIN | (to_sender_.empty() ? 0 : POLLOUT));
    }
    int keys_fd() const;
    // Milliseconds until keys waiting should be offered again; -1 when none wait.
    int offer_in_ms() const;
    // After the wait: the output read and emulated, keys passed on while the sender reads its
    // terminal and left queued for us otherwise, answers and keys written to it.
    void serve(short output_events, short key_events);
    // The user typed the interrupt key (Ctrl-C), which the user's terminal took for its
    // signal: the sender's terminal gets the key, whether the sender reads or not.
    void interrupt();
    // After the sender's end: what it wrote before it, read to its end (for half a second at
    // most, against a child that goes on writing).
    void finish();

    bool changed() { return screen_.changed(); }
    // Into the window, the cursor where the sender's is while it reads its terminal.
    void draw() { screen_.draw(reading_); }
    std::string last_line() { return screen_.last_line(); }

  private:
    void read_output();
    void offer_keys();
    void write_to_sender();

    SenderScreen screen_;
    ScreenArea area_;
    termios keys_;
    int master_ = -1;
    std::string device_;
    pid_t leader_ = -1;
    bool output_open_ = false;
    std::string to_sender_;     // answers and keys not yet taken
    bool keys_waiting_ = false; // typed, and not yet passed on
    bool keys_gone_ = false;    // the user's terminal hung up
    bool reading_ = false;      // the sender was found waiting to read, keys passed on
    std::chrono::steady_clock::time_point offer_at_{};
};

} // namespace skein
