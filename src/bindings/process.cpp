// PATH search and run-and-wait through posix_spawn: a small loop woken by signals, the
// sender's terminal and a frame timer, which reads the status channel and draws the sender's
// screen only as often as the screen is drawn.
//
// The child is the session leader of a terminal of its own, as a program started by a
// terminal window is: the keys it reads and the signals of Ctrl-C, Ctrl-\ and Ctrl-Z come
// through that terminal, and ending its session's leader's group ends what it started.
#include "bindings/process.hpp"

#include "bindings/channel_pipe.hpp"
#include "bindings/signals.hpp"
#include "channel/protocol.hpp"

#include <algorithm>
#include <array>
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

// Starts `path` with argv {program, argument} as the session leader of the terminal
// `device` (or on /dev/null when there is none), its signals as a shell would leave them,
// the channel's write end on the channel's descriptor. An errno value when it could not start.
int spawn(pid_t& pid, const std::string& path, const std::string& program,
          const std::string& argument, const SenderEnvironment& env, int channel_write,
          const std::string& device) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened by the new session's leader, the terminal becomes its controlling one.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     device.empty() ? "/dev/null" : device.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    if (channel_write >= 0) posix_spawn_file_actions_adddup2(&actions, channel_write, channel::fd);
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
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    const int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, env.envp());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// One run, from its start to the child's end: each wake handles the signals, the child's
// state, its terminal and, when due, a frame.
class Run {
  public:
    Run(pid_t pid, channel::Pipe& channel, SenderTerminal& terminal, const RunWatch& watch)
        : pid_(pid), channel_(channel), terminal_(terminal), watch_(watch) {}

    RunResult wait() {
        for (;;) {
            on_signals();
            if (const std::optional<RunResult> ended = on_child()) return *ended;
            if (Clock::now() >= next_frame_) on_frame();
            std::array<pollfd, 3> fds = {{{signals::wake_fd(), POLLIN, 0},
                                          {terminal_.output_fd(), terminal_.output_events(), 0},
                                          {terminal_.keys_fd(), POLLIN, 0}}};
            poll(fds.data(), fds.size(), timeout());
            terminal_.serve(fds[1].revents, fds[2].revents);
        }
    }

  private:
    // A signal to end the program ends the child's group first, by force if it must; the
    // interrupt key goes to the child's terminal as that key.
    void on_signals() {
        const signals::Pending p = signals::take();
        if (p.interrupt_typed) terminal_.interrupt();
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
        if (p.resize) watch_.resized();
    }

    // A stopped child is continued at once: we have no shell to keep a stopped job in, and a
    // batch held by it would hold the screen; Ctrl-C still ends it. An end is looked at
    // before the child is reaped, while what it wrote can be read.
    std::optional<RunResult> on_child() {
        siginfo_t event{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &event,
                   WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) return std::nullopt;
            return RunResult{RunResult::Outcome::not_started, errno};
        }
        if (event.si_pid != pid_) return std::nullopt;
        int status = 0;
        if (event.si_code == CLD_STOPPED) {
            waitpid(pid_, &status, WUNTRACED | WNOHANG);
            kill(-pid_, SIGCONT);
            return std::nullopt;
        }
        // The last lines and the last output, all written before its end; a grandchild's
        // later ones are not read.
        terminal_.finish();
        if (terminal_.changed()) watch_.redraw();
        if (channel_.drain_for(final_read_ms, watch_.heard)) watch_.update(false);
        if (waitpid(pid_, &status, 0) != pid_)
            return RunResult{RunResult::Outcome::not_started, errno};
        if (WIFSIGNALED(status))
            return RunResult{RunResult::Outcome::signalled, WTERMSIG(status),
                             terminal_.last_line()};
        return RunResult{RunResult::Outcome::exited, WEXITSTATUS(status), terminal_.last_line()};
    }

    // What the channel holds now, read once a frame: a flooding writer waits on the full
    // pipe meanwhile instead of keeping us busy reading lines nobody sees. The sender's
    // screen is drawn as often, whatever it writes.
    void on_frame() {
        next_frame_ = Clock::now() + std::chrono::milliseconds(frame_ms);
        const bool heard = channel_.drain(watch_.heard);
        const bool redraw_due = redraw_at_ != never && Clock::now() >= redraw_at_;
        if (heard || redraw_due) {
            const int again_ms = watch_.update(true);
            redraw_at_ = again_ms < 0 ? never : Clock::now() + std::chrono::milliseconds(again_ms);
        } else if (terminal_.changed()) {
            watch_.redraw();
        }
    }

    int timeout() const {
        int t = ms_until(next_frame_);
        if (dying_ && !killed_) t = std::min(t, ms_until(kill_at_));
        if (const int offer = terminal_.offer_in_ms(); offer >= 0) t = std::min(t, offer);
        return t;
    }

    pid_t pid_;
    channel::Pipe& channel_;
    SenderTerminal& terminal_;
    const RunWatch& watch_;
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

RunResult run_and_wait(const std::string& program, const std::string& argument,
                       const SenderEnvironment& env, SenderTerminal& terminal,
                       const RunWatch& watch) {
    const auto found = find_on_path(program, std::getenv("PATH"));
    if (!found) return {RunResult::Outcome::not_found, -1};
    channel::Pipe channel(channel::fd);
    terminal.open();
    pid_t pid = 0;
    const int err =
        spawn(pid, *found, program, argument, env, channel.write_end(), terminal.device());
    // Only the child may hold the write end: its end, and its children's, is the channel's.
    channel.close_write();
    if (err != 0) return {RunResult::Outcome::not_started, err};
    terminal.started(pid);
    return Run(pid, channel, terminal, watch).wait();
}

} // namespace skein::process
