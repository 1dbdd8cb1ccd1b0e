// Recording SIGTSTP and SIGCONT: the handlers only set flags; the transfer loop acts on them.
#include "serial/pause_signals.hpp"

#include <csignal>

namespace sender {

namespace {

volatile std::sig_atomic_t pause_requested = 0;
volatile std::sig_atomic_t continued = 0;

void record(int signal) {
    if (signal == SIGTSTP)
        pause_requested = 1;
    else
        continued = 1;
}

void install(int signal) {
    struct sigaction sa {};
    sa.sa_handler = record;
    sigemptyset(&sa.sa_mask);
    // The loop looks at the flags often enough: a continue must not fail what it interrupted
    // (a parent continues send.exe after lending it the terminal it stopped for).
    sa.sa_flags = SA_RESTART;
    sigaction(signal, &sa, nullptr);
}

} // namespace

void catch_pause_signals() {
    install(SIGTSTP);
    install(SIGCONT);
}

bool take_pause_request() {
    const bool p = pause_requested;
    pause_requested = 0;
    return p;
}

bool take_continued() {
    const bool c = continued;
    continued = 0;
    return c;
}

void pause_self() {
    std::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP); // stops here until SIGCONT
    install(SIGTSTP);
}

} // namespace sender
