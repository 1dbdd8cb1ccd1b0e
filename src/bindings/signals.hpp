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
    // The interrupt key (Ctrl-C) typed while the terminal makes its signal: it ends nothing
    // of ours.
    bool interrupt_typed = false;
};
// What arrived since the last call.
Pending take();
// The signal that is ending the program, 0 if none; what else is pending stays so.
int ending();

// Writes `reset` to the terminal and restores `tty` on a crash, then dies of the signal.
void on_crash_restore(const char* reset, const void* tty);

} // namespace skein::signals
