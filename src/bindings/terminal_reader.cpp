// Reading /proc: the descendants of a process, the system call each is blocked in, and the
// descriptors that call waits on, read from its memory.
#include "bindings/terminal_reader.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace skein {

namespace {

// How far the search goes: a sender's tree is a handful of processes.
constexpr std::size_t most_processes = 64;
constexpr unsigned long most_descriptors = 256;

std::string slurp(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out;
    char buf[1024];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0 && out.size() < 65536)
        out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

std::string proc(pid_t pid, const std::string& what) {
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// `pid` and its descendants, found through each thread's list of children.
std::vector<pid_t> family(pid_t pid) {
    std::vector<pid_t> out{pid};
    for (std::size_t i = 0; i < out.size() && out.size() < most_processes; ++i) {
        DIR* tasks = opendir(proc(out[i], "task").c_str());
        if (tasks == nullptr) continue;
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            const std::string children = slurp(proc(out[i], "task/") + task->d_name + "/children");
            for (const char* p = children.c_str(); *p;) {
                char* end = nullptr;
                const long child = std::strtol(p, &end, 10);
                if (end == p) break;
                out.push_back(static_cast<pid_t>(child));
                p = end;
            }
        }
        closedir(tasks);
    }
    return out;
}

// State and process group from /proc/PID/stat, after the command's closing parenthesis.
bool sleeps_in_group(pid_t pid, pid_t group) {
    const std::string stat = slurp(proc(pid, "stat"));
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) return false;
    char state = 0;
    long parent = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3)
        return false;
    return state == 'S' && pgrp == group;
}

bool is_tty(pid_t pid, long fd, const std::string& tty) {
    if (fd < 0) return false;
    std::array<char, 256> target{};
    const ssize_t n =
        readlink(proc(pid, "fd/" + std::to_string(fd)).c_str(), target.data(), target.size() - 1);
    return n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == tty;
}

template <typename T>
std::optional<std::vector<T>> memory(pid_t pid, std::uintptr_t at, std::size_t n) {
    std::vector<T> out(n);
    const iovec local{out.data(), n * sizeof(T)};
    // An address in the other process, never dereferenced here.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const iovec remote{reinterpret_cast<void*>(at), n * sizeof(T)};
    if (process_vm_readv(pid, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(n * sizeof(T)))
        return std::nullopt;
    return out;
}

bool polls_tty(pid_t pid, std::uintptr_t fds, unsigned long count, const std::string& tty) {
    const auto polled = memory<pollfd>(pid, fds, std::min(count, most_descriptors));
    if (!polled) return false;
    for (const pollfd& p : *polled)
        if ((p.events & POLLIN) && is_tty(pid, p.fd, tty)) return true;
    return false;
}

bool selects_tty(pid_t pid, unsigned long count, std::uintptr_t readable, const std::string& tty) {
    if (readable == 0) return false;
    count = std::min<unsigned long>(count, FD_SETSIZE);
    const auto set = memory<fd_set>(pid, readable, 1);
    if (!set) return false;
    for (unsigned long fd = 0; fd < count; ++fd)
        if (FD_ISSET(static_cast<int>(fd), &set->front()) &&
            is_tty(pid, static_cast<long>(fd), tty))
            return true;
    return false;
}

// "NR ARG1 ARG2 ..." of the call the process is blocked in.
bool blocked_reading(pid_t pid, const std::string& tty) {
    const std::string call = slurp(proc(pid, "syscall"));
    long nr = -1;
    unsigned long a0 = 0, a1 = 0;
    if (std::sscanf(call.c_str(), "%ld %lx %lx", &nr, &a0, &a1) != 3) return false;
    switch (nr) {
    case SYS_read:
    case SYS_readv:
    case SYS_pread64:
        return is_tty(pid, static_cast<long>(a0), tty);
    case SYS_ppoll:
#ifdef SYS_poll
    case SYS_poll:
#endif
        return polls_tty(pid, a0, a1, tty);
    case SYS_pselect6:
#ifdef SYS_select
    case SYS_select:
#endif
        return selects_tty(pid, a0, a1, tty);
    default:
        return false;
    }
}

} // namespace

bool waits_to_read(pid_t leader, pid_t foreground, const std::string& tty) {
    if (foreground <= 0) return false;
    for (const pid_t pid : family(leader))
        if (sleeps_in_group(pid, foreground) && blocked_reading(pid, tty)) return true;
    return false;
}

} // namespace skein
