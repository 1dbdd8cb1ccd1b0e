// Recording handlers, the self-pipe, and the crash path that restores the terminal.
#include "bindings/signals.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace skein::signals {

namespace {

int pipe_fds[2] = {-1, -1};
std::atomic<int> terminate_signal{0};
std::atomic<bool> resize_pending{false};
std::atomic<bool> suspend_pending{false};
std::atomic<bool> interrupt_typed{false};
std::atomic<bool> pipe_written{false}; // so a loop drains the pipe only when a signal came

char crash_reset[512];
termios crash_tty;
bool crash_tty_set = false;

void wake() {
    pipe_written = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &byte, 1);
}

void record(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    // The terminal's own signals come from the kernel, kill's from a process.
    if (sig == SIGINT && info != nullptr && info->si_code == SI_KERNEL)
        interrupt_typed = true;
    else if (sig == SIGWINCH)
        resize_pending = true;
    else if (sig == SIGTSTP)
        suspend_pending = true;
    else if (sig != SIGCONT && sig != SIGCHLD) { // those two only wake the loops
        int none = 0;
        terminate_signal.compare_exchange_strong(none, sig);
    }
    wake();
    errno = saved;
}

void crash(int sig) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, crash_reset, std::strlen(crash_reset));
    if (crash_tty_set) tcsetattr(STDIN_FILENO, TCSADRAIN, &crash_tty);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Every signal that ends the process unless caught (SIGKILL cannot be): the faults, which
// leave no program to return to, restore the terminal from the handler; the rest are recorded
// for the loop, real-time signals included. SIGPIPE is ignored instead: a write to a closed
// terminal fails like any other.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int ending_signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,
                                  SIGXFSZ, SIGPOLL, SIGPWR,    SIGSTKFLT};

void set_handler(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void set_recorder(int sig, int flags = 0) {
    struct sigaction sa {};
    sa.sa_sigaction = record;
    sa.sa_flags = flags | SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

} // namespace

void install() {
    if (pipe_fds[0] < 0) {
        if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) pipe_fds[0] = pipe_fds[1] = -1;
    }
    for (int sig : ending_signals)
        set_recorder(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        set_recorder(sig);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
        set_recorder(sig);
    // It wakes the wait for a child; elsewhere it interrupts nothing.
    set_recorder(SIGCHLD, SA_RESTART);
    set_handler(SIGPIPE, SIG_IGN);
}

int wake_fd() {
    return pipe_fds[0];
}

Pending take() {
    if (pipe_written.exchange(false)) {
        char buf[64];
        while (read(pipe_fds[0], buf, sizeof buf) > 0) {
        }
    }
    return Pending{terminate_signal.load(), resize_pending.exchange(false),
                   suspend_pending.exchange(false), interrupt_typed.exchange(false)};
}

int ending() {
    return terminate_signal.load();
}

void on_crash_restore(const char* reset, const void* tty) {
    std::strncpy(crash_reset, reset, sizeof crash_reset - 1);
    if (tty) {
        std::memcpy(&crash_tty, tty, sizeof crash_tty);
        crash_tty_set = true;
    }
    for (int sig : fault_signals)
        set_handler(sig, crash);
}

} // namespace skein::signals
