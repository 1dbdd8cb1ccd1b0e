// PATH search and run-and-wait through posix_spawn, the child given default signals.
#include "bindings/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skein::process {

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

RunResult run_and_wait(const std::string& program, const std::string& argument,
                       const std::function<void(int child)>& on_signal) {
    const auto found = find_on_path(program, std::getenv("PATH"));
    if (!found) return {RunResult::Outcome::not_found, -1};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, found->c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return {RunResult::Outcome::not_started, err};

    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WUNTRACED);
        if (r < 0) {
            if (errno == EINTR) {
                on_signal(pid);
                continue;
            }
            return {RunResult::Outcome::not_started, errno};
        }
        if (WIFSTOPPED(status)) {
            kill(pid, SIGCONT); // a stopped sender would hold the batch forever
            continue;
        }
        if (WIFSIGNALED(status)) return {RunResult::Outcome::signalled, WTERMSIG(status)};
        return {RunResult::Outcome::exited, WEXITSTATUS(status)};
    }
}

} // namespace skein::process
