// A typed Ctrl-Z (SIGTSTP) and the continue that follows (SIGCONT), recorded, so send.exe can
// stop and continue the programs it started along with itself.
#pragma once

namespace sender {

// From here on SIGTSTP and SIGCONT only record that they came.
void catch_pause_signals();

// Whether SIGTSTP came since the last call.
bool take_pause_request();

// Whether SIGCONT came since the last call.
bool take_continued();

// Stops send.exe as an uncaught SIGTSTP would; returns once it is continued.
void pause_self();

} // namespace sender
