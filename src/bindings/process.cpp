// PATH search and run-and-wait through posix_spawn: one poll for the status channel, the
// signals and the child's end.
//
// The child runs in a process group of its own, so that ending it ends whatever it started.
// The terminal's foreground stays ours, so that a resize still reaches us; a child that
// reads the keyboard (or sets the terminal's modes) is stopped by the kernel for it, and is
// then given the foreground until it ends. Keys typed meanwhile stay queued either way.
#include "bindings/process.hpp"

#include "bindings/foreground.hpp"
#include "bindings/signals.hpp"
#include "bindings/status_pipe.hpp"
#include "channel/protocol.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skein::process {

namespace {

// The bar is redrawn no more often than a sender's progress lines come.
constexpr int update_interval_ms = channel::progress_interval_ms;
constexpr int kill_after_ms = 2000;

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// The bytes a child that has ended (not yet reaped) and the children it reaped wrote, to
// any file; none when the system does not tell.
std::optional<std::uint64_t> bytes_written(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return std::nullopt;
    buf[n] = '\0';
    const char* field = std::strstr(buf, "wchar: ");
    if (field == nullptr) return std::nullopt;
    return std::strtoull(field + 7, nullptr, 10);
}

} // namespace

std::optional<std::string> find_on_path(const std::string& program, const char* path) {
    // Without PATH, the usual system directories, never the current one.
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t end = rest.find(':');
        const std::string_view dir = rest.substr(0, end);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate += '/';
        candidate += program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

SenderEnvironment::SenderEnvironment() {
    const std::string named = std::string(channel::variable) + '=';
    channel_ = named + std::to_string(channel::fd);
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(named)) pointers_.push_back(*e);
    pointers_.push_back(channel_.data());
    pointers_.push_back(nullptr);
}

Ran run_and_wait(const std::string& program, const std::string& argument,
                 const SenderEnvironment& env, const RunWatch& watch) {
    const auto found = find_on_path(program, std::getenv("PATH"));
    if (!found) return {{RunResult::Outcome::not_found, -1}, true};

    StatusPipe channel(skein::channel::fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (channel.write_end() >= 0)
        posix_spawn_file_actions_adddup2(&actions, channel.write_end(), skein::channel::fd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE, SIGCHLD,
                    SIGTTIN, SIGTTOU})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETPGROUP);

    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    Foreground foreground;
    const int err = posix_spawn(&pid, found->c_str(), &actions, &attr, argv, env.envp());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child may hold the write end: its end, and its children's, is the channel's.
    channel.close_write();
    if (err != 0) return {{RunResult::Outcome::not_started, err}, true};

    bool dying = false, killed = false;
    // A bar that would show for less than one interval is not worth a frame.
    Clock::time_point kill_at{},
        next_update = Clock::now() + std::chrono::milliseconds(update_interval_ms);
    bool update_owed = false;
    constexpr Clock::time_point never = Clock::time_point::max();
    Clock::time_point redraw_at = never; // asked for by the last update
    for (;;) {
        const signals::Pending p = signals::take();
        if (p.terminate && !dying) {
            dying = true;
            kill(-pid, p.terminate == SIGHUP ? SIGHUP : SIGTERM);
            kill_at = Clock::now() + std::chrono::milliseconds(kill_after_ms);
        }
        if (dying && !killed && Clock::now() >= kill_at) {
            kill(-pid, SIGKILL);
            killed = true;
        }
        if (p.typed) kill(-pid, p.typed);
        if (p.resize) watch.resized();

        // An end is looked at before the child is reaped, while what it wrote can be read.
        siginfo_t ended{};
        std::optional<std::uint64_t> written;
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            written = bytes_written(pid);
        int status = 0;
        const pid_t r = waitpid(pid, &status, (written ? 0 : WNOHANG) | WUNTRACED);
        if (r < 0 && errno != EINTR) return {{RunResult::Outcome::not_started, errno}, false};
        if (r == pid && WIFSTOPPED(status)) {
            // Stopped for the terminal: it is the child's until it ends; when it is not ours
            // to give, the child cannot go on. Any other stop would hold the batch forever.
            const int sig = WSTOPSIG(status);
            const bool for_terminal = sig == SIGTTIN || sig == SIGTTOU;
            kill(-pid, for_terminal && !foreground.lend_to(pid) ? SIGKILL : SIGCONT);
        } else if (r == pid) {
            // The last lines, written before its end; a grandchild's later ones are not read.
            if (channel.drain(watch.heard) || update_owed) watch.update(false);
            // A child that took the terminal may have changed it without writing a byte.
            const bool only_lines =
                written && *written == channel.bytes_read() && !foreground.lent();
            if (WIFSIGNALED(status))
                return {{RunResult::Outcome::signalled, WTERMSIG(status)}, only_lines};
            return {{RunResult::Outcome::exited, WEXITSTATUS(status)}, only_lines};
        }

        if (redraw_at != never && Clock::now() >= redraw_at) {
            update_owed = true;
            redraw_at = never;
        }
        // A child that took the terminal has it to itself: it is drawn again at its end.
        const bool drawing = update_owed && !foreground.lent();
        if (drawing && Clock::now() >= next_update) {
            const int again_ms = watch.update(true);
            update_owed = false;
            next_update = Clock::now() + std::chrono::milliseconds(update_interval_ms);
            if (again_ms >= 0) redraw_at = Clock::now() + std::chrono::milliseconds(again_ms);
        }
        pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {channel.read_end(), POLLIN, 0}};
        int timeout = -1;
        if (drawing && update_owed) timeout = ms_until(next_update);
        if (redraw_at != never && !foreground.lent())
            timeout = timeout < 0 ? ms_until(redraw_at) : std::min(timeout, ms_until(redraw_at));
        if (dying && !killed)
            timeout = timeout < 0 ? ms_until(kill_at) : std::min(timeout, ms_until(kill_at));
        const int n = poll(fds, channel.read_end() >= 0 ? 2 : 1, timeout);
        if (n > 0 && fds[1].revents) {
            if (channel.drain(watch.heard)) update_owed = true;
        }
    }
}

} // namespace skein::process
