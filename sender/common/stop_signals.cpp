// Recording stop signals: the handler only stores the number; everything else happens outside.
#include "common/stop_signals.hpp"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace sender {

namespace {

volatile std::sig_atomic_t caught = 0;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool ignored(int signal) {
    struct sigaction old {};
    return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void record(int signal) {
    caught = signal;
}

} // namespace

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = record;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a wait ends at the signal
    for (const int s : stop_signals)
        if (!ignored(s)) sigaction(s, &sa, nullptr);
}

sigset_t ignored_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : stop_signals)
        if (ignored(s)) sigaddset(&set, s);
    return set;
}

int stop_signal() {
    return caught;
}

void end_by_signal(int signal) {
    // A quit asked for is no crash: no core file in the folder being browsed.
    if (signal == SIGQUIT) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action of a stop signal ends the process
}

} // namespace sender
