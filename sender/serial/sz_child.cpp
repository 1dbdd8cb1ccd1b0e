// Starting, watching and ending sz, with a bound on every wait.
#include "serial/sz_child.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sender {

std::string find_on_path(const char* path, const std::string& program) {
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
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, line, 0);
    posix_spawn_file_actions_adddup2(&io, line, 1);
    posix_spawn_file_actions_adddup2(&io, pipe_fds[1], 2);
    if (kept >= 0) posix_spawn_file_actions_adddup2(&io, kept, 3);
    // Its own group: a signal meant for send.exe's group (a typed Ctrl-C or Ctrl-Z) reaches
    // sz only through send.exe, which ends or pauses it as a whole group. None of send.exe's
    // handlers, ignored signals or blocked ones are sz's business.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETPGROUP);
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    ptrs.reserve(args.size() + 1);
    for (auto& a : args)
        ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, ptrs[0], &io, &attr, ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&io);
    close(pipe_fds[1]);
    if (kept >= 0) close(kept);
    if (e != 0) {
        close(pipe_fds[0]);
        return std::string("cannot run sz: ") + std::strerror(e);
    }
    pid_ = pid;
    err_ = pipe_fds[0];
    fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
    return "";
}

void SzChild::read_output(int timeout_ms, std::string& out) {
    if (err_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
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
