// PATH search and run-and-wait through posix_spawn: a small loop woken by signals and a frame
// timer, which reads the status channel only as often as the screen is drawn.
//
// The child runs in a process group of its own, so that ending it ends whatever it started,
// and that group is the terminal's foreground from before it execs, as a shell would start
// it: the keys it reads and the keyboard's signals are its own. The foreground's resize
// signal no longer reaches us, so the size is looked at on each frame instead.
#include "bindings/process.hpp"

#include "bindings/channel_pipe.hpp"
#include "bindings/signals.hpp"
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
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skein::process {

namespace {

// The bar is redrawn no more often than a sender's progress lines come.
constexpr int frame_ms = channel::progress_interval_ms;
constexpr int kill_after_ms = 2000;
// What the child wrote before its end is in the pipe, a pipe's worth at most, since a writer
// waits while it is full; a grandchild that goes on writing is not waited for longer.
constexpr int final_read_ms = 500;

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

winsize terminal_size() {
    winsize ws{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
    return ws;
}

// Starts `path` with argv {program, argument} in a new process group, the terminal's
// foreground before it execs when it is `foreground`, its signals as a shell would leave
// them, the channel's write end on the channel's descriptor. An errno value when it could
// not start.
int spawn(pid_t& pid, const std::string& path, const std::string& program,
          const std::string& argument, const SenderEnvironment& env, int channel_write,
          bool foreground) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (channel_write >= 0) posix_spawn_file_actions_adddup2(&actions, channel_write, channel::fd);
    // Done in the child with its signals still blocked, so the terminal lets it.
    if (foreground) posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);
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
    const int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, env.envp());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// One run, from its start to the child's end: each wake handles the signals, the child's
// state and, when due, a frame.
class Run {
  public:
    Run(pid_t pid, channel::Pipe& channel, const RunWatch& watch)
        : pid_(pid), channel_(channel), watch_(watch), size_(terminal_size()) {}

    Ran wait() {
        for (;;) {
            on_signals();
            if (const std::optional<Ran> ended = on_child()) return *ended;
            if (Clock::now() >= next_frame_) on_frame();
            pollfd wake{signals::wake_fd(), POLLIN, 0};
            poll(&wake, 1, timeout());
        }
    }

  private:
    // A signal to end the program ends the child's group first, by force if it must.
    void on_signals() {
        const signals::Pending p = signals::take();
        if (p.terminate && !dying_) {
            dying_ = true;
            kill(-pid_, p.terminate == SIGHUP ? SIGHUP : SIGTERM);
            kill(-pid_, SIGCONT); // a stopped group hears it only once it runs
            kill_at_ = Clock::now() + std::chrono::milliseconds(kill_after_ms);
        }
        if (dying_ && !killed_ && Clock::now() >= kill_at_) {
            kill(-pid_, SIGKILL);
            killed_ = true;
        }
        if (p.resize) look_at_size();
    }

    // A stopped child is continued at once in the foreground: we have no shell to keep a
    // stopped job in, and a batch held by it would hold the screen; Ctrl-C still ends it.
    // An end is looked at before the child is reaped, while what it wrote can be read.
    std::optional<Ran> on_child() {
        siginfo_t event{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &event,
                   WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) return std::nullopt;
            return Ran{{RunResult::Outcome::not_started, errno}, false};
        }
        if (event.si_pid != pid_) return std::nullopt;
        int status = 0;
        if (event.si_code == CLD_STOPPED) {
            waitpid(pid_, &status, WUNTRACED | WNOHANG);
            watch_.stopped(pid_);
            kill(-pid_, SIGCONT);
            return std::nullopt;
        }
        const std::optional<std::uint64_t> written = bytes_written(pid_);
        // The last lines, all written before its end; a grandchild's later ones are not read.
        if (channel_.drain_for(final_read_ms, watch_.heard)) watch_.update(false);
        if (waitpid(pid_, &status, 0) != pid_)
            return Ran{{RunResult::Outcome::not_started, errno}, false};
        const bool only_lines = written && *written == channel_.bytes_read();
        if (WIFSIGNALED(status))
            return Ran{{RunResult::Outcome::signalled, WTERMSIG(status)}, only_lines};
        return Ran{{RunResult::Outcome::exited, WEXITSTATUS(status)}, only_lines};
    }

    // What the channel holds now, read once a frame: a flooding writer waits on the full
    // pipe meanwhile instead of keeping us busy reading lines nobody sees.
    void on_frame() {
        next_frame_ = Clock::now() + std::chrono::milliseconds(frame_ms);
        look_at_size();
        const bool heard = channel_.drain(watch_.heard);
        const bool redraw_due = redraw_at_ != never && Clock::now() >= redraw_at_;
        if (!heard && !redraw_due) return;
        const int again_ms = watch_.update(true);
        redraw_at_ = again_ms < 0 ? never : Clock::now() + std::chrono::milliseconds(again_ms);
    }

    void look_at_size() {
        const winsize now = terminal_size();
        if (now.ws_row == size_.ws_row && now.ws_col == size_.ws_col) return;
        size_ = now;
        watch_.resized();
    }

    int timeout() const {
        int t = ms_until(next_frame_);
        if (dying_ && !killed_) t = std::min(t, ms_until(kill_at_));
        return t;
    }

    pid_t pid_;
    channel::Pipe& channel_;
    const RunWatch& watch_;
    winsize size_;
    // A bar that would show for less than one frame is not worth drawing.
    Clock::time_point next_frame_ = Clock::now() + std::chrono::milliseconds(frame_ms);
    static constexpr Clock::time_point never = Clock::time_point::max();
    Clock::time_point redraw_at_ = never; // asked for by the last update
    bool dying_ = false, killed_ = false;
    Clock::time_point kill_at_{};
};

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
                 const SenderEnvironment& env, const RunWatch& watch, bool foreground) {
    const auto found = find_on_path(program, std::getenv("PATH"));
    if (!found) return {{RunResult::Outcome::not_found, -1}, true};
    channel::Pipe channel(channel::fd);
    pid_t pid = 0;
    const int err = spawn(pid, *found, program, argument, env, channel.write_end(), foreground);
    // Only the child may hold the write end: its end, and its children's, is the channel's.
    channel.close_write();
    if (err != 0) return {{RunResult::Outcome::not_started, err}, true};
    return Run(pid, channel, watch).wait();
}

} // namespace skein::process
