// The signals that ask send.exe to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT): recorded, so a
// transfer can clean up what it started before send.exe ends by the same signal.
#pragma once

#include <csignal>

namespace sender {

// From here on the stop signals only record that they came (those not ignored already). Blocking
// calls they interrupt fail with EINTR rather than go on.
void catch_stop_signals();

// The stop signals send.exe's parent had ignored (nohup): they stay ignored, in the programs
// send.exe starts too.
sigset_t ignored_stop_signals();

// The stop signal that came, or 0.
int stop_signal();

// Ends send.exe by `signal`, as if it had not been caught, so its parent sees why it ended.
[[noreturn]] void end_by_signal(int signal);

} // namespace sender
