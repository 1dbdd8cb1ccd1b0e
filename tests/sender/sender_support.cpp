// The scratch tree and the spawning of send.exe that the sender's program tests share.
#include "sender_support.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sender_test {

Scratch::Scratch() {
    char tmpl[] = "/tmp/skein-sender-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "src");
    fs::create_directories(root / "dest");
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::permissions(root / "dest", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
}

void Scratch::write(const fs::path& p, const std::string& content) const {
    std::ofstream(p, std::ios::binary) << content;
}

void Scratch::write(const fs::path& p, const std::vector<std::uint8_t>& bytes) const {
    write(p, std::string(bytes.begin(), bytes.end()));
}

SmallFileSystem::SmallFileSystem(fs::path where, const std::string& size) : at(std::move(where)) {
    fs::create_directories(at);
    // Mounted where only this test process and its children see it, so that a test killed
    // midway (at its time limit) leaves no mount behind.
    static const std::string no_own_mounts = [] {
        if (geteuid() != 0) return std::string("mounting a small tmpfs needs root");
        if (unshare(CLONE_NEWNS) == 0 &&
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            return std::string();
        return std::string("cannot have mounts of the test's own: ") + std::strerror(errno);
    }();
    if (!no_own_mounts.empty())
        why = no_own_mounts;
    else if (mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    if (why.empty()) umount2(at.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill(const std::string& name) const {
    const int fd = open((at / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::vector<char> zeros(1 << 16, '\0');
    while (fd >= 0 && write(fd, zeros.data(), zeros.size()) > 0) {
    }
    // The last pages, a few bytes at a time, until not one more is taken.
    while (fd >= 0 && write(fd, zeros.data(), 512) > 0) {
    }
    if (fd >= 0) close(fd);
}

void write_sparse(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    constexpr std::size_t page = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += page) {
        const std::size_t n = std::min(page, bytes.size() - at);
        if (std::all_of(bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(at + n), [](auto b) { return b == 0; }))
            continue;
        ASSERT_EQ(pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)),
                  static_cast<ssize_t>(n));
    }
    close(fd);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 31 + i / 251 + 7) % 256);
    return s;
}

pid_t spawn(const Child& c) {
    // A variable the child is given replaces the test's own: getenv finds the first.
    std::vector<std::string> envs = c.env;
    for (char** e = environ; *e; ++e) {
        const std::string_view var = *e;
        const auto given = [&](const std::string& g) {
            return g.substr(0, g.find('=')) == var.substr(0, var.find('='));
        };
        if (std::none_of(c.env.begin(), c.env.end(), given)) envs.emplace_back(var);
    }
    std::vector<char*> envp, argv;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = c.args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addchdir_np(&io, c.dir.c_str());
    if (c.err_fd >= 0)
        posix_spawn_file_actions_adddup2(&io, c.err_fd, 2);
    else
        posix_spawn_file_actions_addopen(&io, 2, c.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    if (c.in_fd >= 0) posix_spawn_file_actions_adddup2(&io, c.in_fd, 0);
    if (c.out_fd >= 0) posix_spawn_file_actions_adddup2(&io, c.out_fd, 1);
    if (c.status_fd >= 0) posix_spawn_file_actions_adddup2(&io, c.status_fd, 3);
    // Nothing else the test process holds, nor what its runner left open (ctest's log is
    // descriptor 3): a child named SKEINPORT_STATUS_FD=3 without a channel must find none.
    posix_spawn_file_actions_addclosefrom_np(&io, c.status_fd >= 0 ? 4 : 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (c.own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, c.program, &io, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&io);
    return pid;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& err_file, int in_fd, int out_fd,
            const char* program, int status_fd) {
    return spawn({.args = args,
                  .dir = dir,
                  .env = env,
                  .err_file = err_file,
                  .in_fd = in_fd,
                  .out_fd = out_fd,
                  .err_fd = -1,
                  .status_fd = status_fd,
                  .own_group = false,
                  .program = program});
}

void signal_child(pid_t pid, int signal) {
    // Never 0 or -1: those reach every process of the group, or of the machine.
    if (pid > 0) kill(pid, signal);
}

std::optional<int> wait_for(pid_t pid, double seconds) {
    if (pid <= 0) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int st = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &st, WNOHANG) == pid) return st;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    signal_child(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return std::nullopt;
}

namespace {

Result finish(pid_t pid, const fs::path& err_file) {
    const std::optional<int> st = wait_for(pid, 60);
    if (!st) return {-1, "send.exe did not end within a minute", ""};
    return {WIFEXITED(*st) ? WEXITSTATUS(*st) : 128 + WTERMSIG(*st), slurp(err_file), ""};
}

} // namespace

Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
    const fs::path out = s.root / "out";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = spawn(args, s.root / "src", env, s.root / "err", -1, out_fd);
    close(out_fd);
    Result r = finish(pid, s.root / "err");
    r.out = slurp(out);
    return r;
}

Result send_after(const Scratch& s, const std::string& setup, const std::string& name,
                  const std::vector<std::string>& env) {
    const std::string script = setup + "; exec " SEND_EXE " \"$0\"";
    return finish(
        spawn({"sh", "-c", script, name}, s.root / "src", env, s.root / "err", -1, -1, "sh"),
        s.root / "err");
}

std::string dest_env(const Scratch& s) {
    return "SKEINPORT_DEST=" + (s.root / "dest").string();
}

} // namespace sender_test
