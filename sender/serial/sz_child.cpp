// Starting, watching and ending sz, with a bound on every wait.
#include "serial/sz_child.hpp"

#include "common/stop_signals.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sender {

namespace {

// In the forked child, up to sz's exec. Its own group: a signal meant for send.exe's group (a
// typed Ctrl-C or Ctrl-Z) reaches sz only through send.exe, which ends or pauses it as a whole
// group. None of send.exe's handlers or blocked signals are sz's business; a stop signal
// send.exe's parent had ignored stays ignored. sz dies with send.exe, even by SIGKILL, so it
// never holds the line after it.
[[noreturn]] void run_child(char* const* argv, int line, int err, int file,
                            const sigset_t& keep_ignored, pid_t parent) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127); // gone already
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP && !sigismember(&keep_ignored, s))
            sigaction(s, &dfl, nullptr);
    // sz sets a handler of its own for a hangup whatever it found: blocked as well, the
    // ignored ones stay ignored.
    sigprocmask(SIG_SETMASK, &keep_ignored, nullptr);
    if (dup2(line, 0) < 0 || dup2(line, 1) < 0 || dup2(err, 2) < 0 ||
        (file >= 0 && dup2(file, 3) < 0))
        _exit(127);
    execve(argv[0], argv, environ);
    _exit(127);
}

} // namespace

// Unlike Skeinport's search for send.exe, a relative entry never counts: sz runs with the line
// and the file in hand, and "." is the folder being browsed, which anyone may have filled.
std::string find_on_absolute_path(const std::string& program, const char* path) {
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string dir = dirs.substr(from, to - from);
        from = to + 1;
        if (dir.empty() || dir[0] != '/') continue;
        std::string candidate = dir + "/" + program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string sz_program(std::string& error) {
    std::string sz = find_on_absolute_path("sz", std::getenv("PATH"));
    if (sz.empty()) error = "sz is not on the PATH (install lrzsz)";
    return sz;
}

std::string SzChild::start(const std::vector<std::string>& argv, int line, int file) {
    // Numbered above 3, so that none of the moves below lands on it before it is moved.
    const int kept = file >= 0 ? fcntl(file, F_DUPFD_CLOEXEC, 10) : -1;
    if (file >= 0 && kept < 0) return std::string("cannot run sz: ") + std::strerror(errno);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        const int e = errno;
        if (kept >= 0) close(kept);
        return std::string("cannot run sz: ") + std::strerror(e);
    }
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    for (auto& a : args)
        ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    // Everything the child needs is made before the fork: after it, only system calls.
    const sigset_t keep_ignored = ignored_stop_signals();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) run_child(ptrs.data(), line, pipe_fds[1], kept, keep_ignored, parent);
    const int e = errno;
    close(pipe_fds[1]);
    if (kept >= 0) close(kept);
    if (pid < 0) {
        close(pipe_fds[0]);
        return std::string("cannot run sz: ") + std::strerror(e);
    }
    // Also set here: whichever of the two comes first, sz's group exists before it is signalled.
    setpgid(pid, pid);
    pid_ = pid;
    err_ = pipe_fds[0];
    fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
    return "";
}

void SzChild::read_output(int timeout_ms, std::string& out) {
    if (err_ < 0) {
        // sz closed its end: it is ending, and is looked for again soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 10)));
        return;
    }
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return; // a signal or the time: the caller looks again
    char buf[4096];
    const ssize_t n = read(err_, buf, sizeof buf);
    if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
        close(err_); // sz closed it: it is ending
        err_ = -1;
    }
}

bool SzChild::ended(int& status) {
    if (pid_ < 0) return true;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_ = -1;
        return true;
    }
    return false;
}

void SzChild::pause() {
    if (pid_ > 0) killpg(pid_, SIGSTOP);
}

void SzChild::resume() {
    if (pid_ > 0) killpg(pid_, SIGCONT);
}

void SzChild::end(int grace_ms) {
    if (err_ >= 0) {
        // Nobody reads sz's words any more; a write of them ends it rather than blocks it.
        close(err_);
        err_ = -1;
    }
    if (pid_ < 0) return;
    int status = 0;
    for (const int signal : {SIGTERM, SIGKILL}) {
        killpg(pid_, signal);
        killpg(pid_, SIGCONT); // a stopped sz would not act on SIGTERM
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
        while (std::chrono::steady_clock::now() < until) {
            if (ended(status)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

SzChild::~SzChild() {
    end();
}

} // namespace sender
