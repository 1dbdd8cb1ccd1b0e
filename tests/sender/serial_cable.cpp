// The serial tests' cable, receiver and sending send.exe.
#include "serial_cable.hpp"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sender_test {

using Clock = std::chrono::steady_clock;

Cable::Cable(double rate, std::chrono::milliseconds latency) : cable_(rate, latency) {
    const int line = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(line, &t);
    t.c_iflag |= IXON | IXOFF;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(line, TCSANOW, &t);
    tcgetattr(line, &found_);
    close(line);
    relay_ = std::thread([this] { cable_.run(); });
}

Cable::~Cable() {
    cable_.stop();
    relay_.join();
}

bool Cable::wait_carried(std::uint64_t bytes, double seconds) const {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (carried() < bytes && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return carried() >= bytes;
}

termios settings_of(const std::string& device) {
    termios t{};
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    tcgetattr(fd, &t);
    close(fd);
    return t;
}

void expect_same_settings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.c_cc), NCCS),
              std::string(reinterpret_cast<const char*>(b.c_cc), NCCS));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

std::vector<pid_t> holders(const std::string& device) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& p : fs::directory_iterator("/proc", ec)) {
        const std::string n = p.path().filename();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(n);
        if (pid == getpid()) continue;
        std::error_code e2;
        for (const auto& fd : fs::directory_iterator(p.path() / "fd", e2)) {
            std::error_code e3;
            if (fs::read_symlink(fd.path(), e3) == device) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

pid_t sz_of(const Cable& c, pid_t sender) {
    std::vector<pid_t> others;
    for (const pid_t p : holders(c.device()))
        if (p != sender) others.push_back(p);
    return others.size() == 1 ? others.front() : -1;
}

char state_of(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

bool wait_state(pid_t pid, char state, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (state_of(pid) != state && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return state_of(pid) == state;
}

Receiver::Receiver(const Scratch& s, const Cable& c, const std::vector<std::string>& args)
    : dir(s.root / "amiga") {
    fs::create_directories(dir);
    pid = spawn({.args = args,
                 .dir = dir,
                 .env = {},
                 .err_file = s.root / "rz.err",
                 .in_fd = c.far(),
                 .out_fd = c.far(),
                 .program = "rz"});
}

void Receiver::finish() {
    if (pid < 0) return;
    signal_child(pid, SIGTERM);
    signal_child(pid, SIGCONT);
    wait_for(pid, 5);
    pid = -1;
}

std::string tmp_env(const Scratch& s) {
    fs::create_directories(s.root / "tmp");
    return "TMPDIR=" + (s.root / "tmp").string();
}

int exit_status(const std::optional<int>& st) {
    if (!st) return -1;
    return WIFEXITED(*st) ? WEXITSTATUS(*st) : 128 + WTERMSIG(*st);
}

Sending::Sending(const Scratch& s, const std::string& name, const Cable& c,
                 std::vector<std::string> env, const SendOptions& o)
    : err_file_(s.root / "err") {
    env.push_back("SKEINPORT_DEST=" + c.device());
    env.push_back(tmp_env(s));
    int pipe_fds[2] = {-1, -1};
    if (o.channel || o.reader_gone) {
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        env.emplace_back("SKEINPORT_STATUS_FD=3");
    }
    std::vector<std::string> args = o.before;
    args.insert(args.end(), {args.empty() ? "send.exe" : SEND_EXE, name});
    pid_ = spawn({.args = args,
                  .dir = s.root / "src",
                  .env = env,
                  .err_file = err_file_,
                  .err_fd = o.err_fd,
                  .status_fd = pipe_fds[1],
                  .own_group = o.own_group,
                  .program = o.before.empty() ? SEND_EXE : o.before.front().c_str()});
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    channel_ = pipe_fds[0];
    if (o.reader_gone) {
        close(channel_);
        channel_ = -1;
    }
}

Sending::~Sending() {
    if (pid_ > 0) wait_for(pid_, 0);
    if (channel_ >= 0) close(channel_);
}

std::optional<int> Sending::ended() {
    int st = 0;
    if (pid_ <= 0 || waitpid(pid_, &st, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return st;
}

std::optional<int> Sending::wait(double seconds) {
    const std::optional<int> st = wait_for(pid_, seconds);
    pid_ = -1;
    return st;
}

int Sending::status(double seconds) {
    return exit_status(wait(seconds));
}

std::string Sending::channel() {
    std::string all;
    char buf[4096];
    for (ssize_t n; channel_ >= 0 && (n = read(channel_, buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    return all;
}

} // namespace sender_test
