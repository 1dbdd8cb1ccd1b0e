// What the disk benchmarks share: their clock and summaries, and send.exe timed end to end.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The median with the fastest and the slowest.
inline std::string summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f ms (%.2f ms–%.2f ms)", ms[ms.size() / 2], ms.front(),
                  ms.back());
    return text;
}

// Milliseconds `send_exe` takes to send `file` with `settings` added to the environment; a
// failed send ends the benchmark, since its time would mean nothing.
inline double time_send(const char* send_exe, const std::string& file,
                        const std::vector<std::string>& settings) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        env_strings.emplace_back(*e);
    env_strings.insert(env_strings.end(), settings.begin(), settings.end());
    std::vector<char*> env;
    env.reserve(env_strings.size() + 1);
    for (auto& e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string name = file, program = send_exe;
    char* argv[] = {program.data(), name.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, send_exe, nullptr, nullptr, argv, env.data()) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = ms_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return ms;
}

} // namespace bench
