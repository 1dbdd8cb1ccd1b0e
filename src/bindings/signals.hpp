// Signals are only recorded where they arrive; the waiting loops act on them.
#pragma once

#include <csignal>

namespace skein::signals {

// Installs the recording handlers; the read end of the self-pipe wakes the loops.
void install();
int wake_fd();

struct Pending {
    int terminate = 0; // the first signal that came whose default is to end the process
    bool resize = false;
    bool suspend = false;
    int typed = 0; // SIGINT or SIGQUIT typed at the keyboard while a child runs
};
// What arrived since the last call.
Pending take();

// Writes `reset` to the terminal and restores `tty` on a crash, then dies of the signal.
void on_crash_restore(const char* reset, const void* tty);

// While a child program runs, signals typed at the keyboard are the child's: they are handed
// on (Pending::typed), never acted on; sent with kill, they still end the program.
void ignore_keyboard_signals(bool ignore);

} // namespace skein::signals
