// send.exe over a serial line: pseudo-terminal cables with rz on the far end, and a relay in
// between that carries bytes at a set rate and can stall.
#include "sender_support.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sender_test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What 19200 baud really carries.
constexpr double slow = 1920;
constexpr double fast = 500000;

int open_pty_master() {
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    grantpt(m);
    unlockpt(m);
    return m;
}

// Two cables and a relay: send.exe opens device(), rz runs on far(). The line starts with
// settings no transfer would use (9600 baud, cooked, XON/XOFF on), so that putting them back
// shows.
class Relay {
  public:
    explicit Relay(double rate) : rate_(rate) {
        line_m_ = open_pty_master();
        far_m_ = open_pty_master();
        device_ = ptsname(line_m_);
        line_s_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        far_s_ = open(ptsname(far_m_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        tcgetattr(line_s_, &t);
        t.c_iflag |= IXON | IXOFF;
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(line_s_, TCSANOW, &t);
        tcgetattr(line_s_, &found_);
        tcgetattr(far_s_, &t);
        cfmakeraw(&t);
        tcsetattr(far_s_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~Relay() {
        done_ = true;
        thread_.join();
        for (const int fd : {line_m_, line_s_, far_m_, far_s_})
            close(fd);
    }
    const std::string& device() const { return device_; }
    int far() const { return far_s_; }
    const termios& found() const { return found_; }
    std::uint64_t carried() const { return carried_; }
    void stall() { stalled_ = true; }

    // Waits up to `seconds` for `bytes` to have gone from send.exe towards the receiver.
    bool wait_carried(std::uint64_t bytes, double seconds) const {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (carried_ < bytes && Clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return carried_ >= bytes;
    }

  private:
    void run() {
        std::string to_far, to_line;
        double credit = 0;
        auto last = Clock::now();
        char buf[4096];
        while (!done_) {
            std::this_thread::sleep_for(2ms);
            const auto now = Clock::now();
            credit = std::min(credit + std::chrono::duration<double>(now - last).count() * rate_,
                              std::max(rate_ / 10, 1.0));
            last = now;
            if (stalled_) continue;
            if (to_far.empty() && credit >= 1) {
                const auto want = std::min(sizeof buf, static_cast<size_t>(credit));
                const ssize_t n = read(line_m_, buf, want);
                if (n > 0) {
                    to_far.assign(buf, static_cast<size_t>(n));
                    credit -= static_cast<double>(n);
                }
            }
            if (!to_far.empty()) {
                const ssize_t n = write(far_m_, to_far.data(), to_far.size());
                if (n > 0) {
                    to_far.erase(0, static_cast<size_t>(n));
                    carried_ += static_cast<std::uint64_t>(n);
                }
            }
            if (to_line.empty()) {
                const ssize_t n = read(far_m_, buf, sizeof buf);
                if (n > 0) to_line.assign(buf, static_cast<size_t>(n));
            }
            if (!to_line.empty()) {
                const ssize_t n = write(line_m_, to_line.data(), to_line.size());
                if (n > 0) to_line.erase(0, static_cast<size_t>(n));
            }
        }
    }

    double rate_;
    int line_m_ = -1, line_s_ = -1, far_m_ = -1, far_s_ = -1;
    std::string device_;
    termios found_{};
    std::atomic<bool> done_{false}, stalled_{false};
    std::atomic<std::uint64_t> carried_{0};
    std::thread thread_;
};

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

// Processes other than this test that have `device` open.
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

// The state letter of a process (R, S, T, ...), or 0 when it is gone.
char state_of(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

bool wait_state(pid_t pid, char state, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (state_of(pid) != state && Clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return state_of(pid) == state;
}

// rz on the relay's far end, receiving into amiga/.
struct Receiver {
    pid_t pid;
    fs::path dir;
    Receiver(const Scratch& s, const Relay& r, std::vector<std::string> args = {"rz", "-b", "-y"})
        : dir(s.root / "amiga") {
        fs::create_directories(dir);
        pid = spawn({.args = args,
                     .dir = dir,
                     .env = {},
                     .err_file = s.root / "rz.err",
                     .in_fd = r.far(),
                     .out_fd = r.far(),
                     .program = "rz"});
    }
    ~Receiver() { finish(); }
    // Ends rz. It has closed the file once sz has called it complete; it may still wait for
    // the protocol's last two bytes, which sz can flush away at exit before the relay passes
    // them on.
    void finish() {
        if (pid < 0) return;
        signal_child(pid, SIGTERM);
        signal_child(pid, SIGCONT);
        wait_for(pid, 5);
        pid = -1;
    }
};

// Where send.exe is told to keep its temporary files: tmp/ in the scratch tree.
std::string tmp_env(const Scratch& s) {
    fs::create_directories(s.root / "tmp");
    return "TMPDIR=" + (s.root / "tmp").string();
}

pid_t start_send(const Scratch& s, const std::string& name, const Relay& r,
                 std::vector<std::string> env, bool own_group = false) {
    env.push_back("SKEINPORT_DEST=" + r.device());
    env.push_back(tmp_env(s));
    return spawn({.args = {"send.exe", name},
                  .dir = s.root / "src",
                  .env = env,
                  .err_file = s.root / "err",
                  .own_group = own_group});
}

// What a pipe holds until its writers are gone; closes it.
std::string read_all(int fd) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    close(fd);
    return all;
}

int exit_status(const std::optional<int>& st) {
    if (!st) return -1;
    return WIFEXITED(*st) ? WEXITSTATUS(*st) : 128 + WTERMSIG(*st);
}

TEST(SerialTransport, SlowButMovingTransferOutlastsTheLimitAndArrivesWhole) {
    Scratch s;
    const std::string content = pattern(12000);
    s.write(s.root / "src" / "demo.lha", content);
    Relay relay(slow);
    Receiver rz(s, relay);
    int channel[2];
    ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
    const auto start = Clock::now();
    const pid_t pid = spawn({.args = {"send.exe", "demo.lha"},
                             .dir = s.root / "src",
                             .env = {"SKEINPORT_DEST=" + relay.device(), "SKEINPORT_TIMEOUT=2",
                                     "SKEINPORT_STATUS_FD=3"},
                             .err_file = s.root / "err",
                             .status_fd = channel[1]});
    close(channel[1]);
    // While sending, the line needs no carrier and never sends XOFF itself. (sz turns on
    // IXON of its own accord: ZMODEM escapes XON and XOFF in the data, so only the
    // receiver's own ones pause it.)
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    const termios during = settings_of(relay.device());
    EXPECT_EQ(during.c_iflag & IXOFF, 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B19200));

    const std::optional<int> st = wait_for(pid, 40);
    EXPECT_EQ(exit_status(st), 0) << slurp(s.root / "err");
    EXPECT_GT(Clock::now() - start, 4s); // twice the limit: the limit is on silence alone
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "demo.lha"), content);
    expect_same_settings(settings_of(relay.device()), relay.found());
    EXPECT_EQ(slurp(s.root / "err"), ""); // with a channel open, nothing on the terminal

    const std::string lines = read_all(channel[0]);
    std::istringstream in(lines);
    std::uint64_t previous = 0, done = 0, total = 0, count = 0;
    std::string keyword;
    while (in >> keyword) {
        ASSERT_EQ(keyword, "progress") << lines;
        in >> done >> total;
        EXPECT_GE(done, previous);
        EXPECT_EQ(total, 12000u);
        previous = done;
        ++count;
    }
    EXPECT_EQ(done, 12000u);
    EXPECT_GT(count, 3u) << lines;
}

enum class Halt { RelayStalls, ReceiverStopped, ReceiverGone };

void PrintTo(Halt h, std::ostream* os) {
    *os << (h == Halt::RelayStalls       ? "relay stalls"
            : h == Halt::ReceiverStopped ? "receiver stopped"
                                         : "receiver gone");
}

class StalledReceiver : public ::testing::TestWithParam<Halt> {};

TEST_P(StalledReceiver, EndsWithinLimitPlusGraceWithNoSzLeft) {
    Scratch s;
    s.write(s.root / "src" / "big.adf", pattern(40000));
    Relay relay(slow);
    Receiver rz(s, relay);
    const pid_t pid = start_send(s, "big.adf", relay, {"SKEINPORT_TIMEOUT=2"});
    ASSERT_TRUE(relay.wait_carried(3000, 10));
    EXPECT_EQ(listing(s.root / "tmp").size(), 1u); // the folder holding sz's link
    switch (GetParam()) {
    case Halt::RelayStalls:
        relay.stall();
        break;
    case Halt::ReceiverStopped:
        signal_child(rz.pid, SIGSTOP);
        break;
    case Halt::ReceiverGone:
        signal_child(rz.pid, SIGKILL);
        break;
    }
    const auto halted = Clock::now();
    const std::optional<int> st = wait_for(pid, 20);
    const auto took = Clock::now() - halted;
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_GT(took, 1s);               // the last progress may have come up to half a second before
    EXPECT_LT(took, 2s + 2s + 1500ms); // the limit, sz's grace, and some slack
    const std::string err = slurp(s.root / "err");
    EXPECT_NE(err.find("big.adf: the receiver stopped answering after "), std::string::npos) << err;
    EXPECT_NE(err.find(" of 40,000 bytes\n"), std::string::npos) << err;
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
    expect_same_settings(settings_of(relay.device()), relay.found());
    EXPECT_EQ(listing(s.root / "tmp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Halts, StalledReceiver,
                         ::testing::Values(Halt::RelayStalls, Halt::ReceiverStopped,
                                           Halt::ReceiverGone));

TEST(SerialTransport, AbsentReceiverFailsAfterTheLimitAndSaysSoOnTheChannelOnly) {
    Scratch s;
    s.write(s.root / "src" / "demo.lha", pattern(10000));
    Relay relay(fast);
    int channel[2];
    ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
    const auto start = Clock::now();
    const pid_t pid = spawn({.args = {"send.exe", "demo.lha"},
                             .dir = s.root / "src",
                             .env = {"SKEINPORT_DEST=" + relay.device(), "SKEINPORT_TIMEOUT=2",
                                     "SKEINPORT_STATUS_FD=3"},
                             .err_file = s.root / "err",
                             .status_fd = channel[1]});
    close(channel[1]);
    EXPECT_EQ(exit_status(wait_for(pid, 20)), 1);
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(read_all(channel[0]), "progress 0 10000\nerror demo.lha: no answer from the "
                                    "receiver on " +
                                        relay.device() + " within 2 s\n");
    EXPECT_EQ(slurp(s.root / "err"), "");
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
    expect_same_settings(settings_of(relay.device()), relay.found());
}

TEST(SerialTransport, SzThatIgnoresSigtermIsKilledAfterTheGrace) {
    Scratch s;
    s.write(s.root / "src" / "demo.lha", pattern(1000));
    // An sz that answers nothing and ignores SIGTERM, as one blocked on a full line does.
    fs::create_directory(s.root / "bin");
    s.write(s.root / "bin" / "sz", "#!/bin/sh\ntrap '' TERM\nexec sleep 30\n");
    fs::permissions(s.root / "bin" / "sz", fs::perms::owner_all);
    Relay relay(fast);
    const auto start = Clock::now();
    const std::optional<int> st = wait_for(
        start_send(s, "demo.lha", relay,
                   {"SKEINPORT_TIMEOUT=1", "PATH=" + (s.root / "bin").string() + ":/usr/bin:/bin"}),
        20);
    const auto took = Clock::now() - start;
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_GT(took, 2800ms); // the limit and the whole grace: SIGTERM did nothing
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
}

TEST(SerialTransport, ChannelWhoseReaderIsGoneLosesLinesNotTheTransfer) {
    Scratch s;
    const std::string content = pattern(20000);
    s.write(s.root / "src" / "a.txt", content);
    Relay relay(fast);
    Receiver rz(s, relay);
    int channel[2];
    ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
    close(channel[0]);
    const pid_t pid = spawn({.args = {"send.exe", "a.txt"},
                             .dir = s.root / "src",
                             .env = {"SKEINPORT_DEST=" + relay.device(), "SKEINPORT_STATUS_FD=3"},
                             .err_file = s.root / "err",
                             .status_fd = channel[1]});
    close(channel[1]);
    EXPECT_EQ(exit_status(wait_for(pid, 20)), 0) << slurp(s.root / "err");
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "a.txt"), content);
}

// How the file is changed while sz reads it: other bytes written over it in place, and
// then perhaps its old modification time put back (only its change time tells then).
enum class Rewrite { InPlace, InPlaceWithItsOldTime };

void PrintTo(Rewrite r, std::ostream* os) {
    *os << (r == Rewrite::InPlace ? "in place" : "in place with its old time");
}

class ChangedWhileSent : public ::testing::TestWithParam<Rewrite> {};

TEST_P(ChangedWhileSent, IsNoSuccessAndSaysTheAmigaMayHoldATornCopy) {
    Scratch s;
    const fs::path file = s.root / "src" / "demo.lha";
    const std::string before = pattern(100000);
    s.write(file, before);
    struct stat old {};
    ASSERT_EQ(stat(file.c_str(), &old), 0);
    Relay relay(20000);
    Receiver rz(s, relay);
    const pid_t pid = start_send(s, "demo.lha", relay, {});
    ASSERT_TRUE(relay.wait_carried(20000, 10));
    std::string after = before;
    for (char& c : after)
        c = static_cast<char>(~c);
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC); // as dd conv=notrunc does
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    if (GetParam() == Rewrite::InPlaceWithItsOldTime) {
        const timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
        EXPECT_EQ(futimens(fd, times), 0);
    }
    close(fd);
    const std::optional<int> st = wait_for(pid, 30);
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_EQ(slurp(s.root / "err"),
              "send.exe: demo.lha changed while it was being sent; the Amiga may hold a torn copy "
              "of it: send it again when it is complete\n");
    rz.finish();
    const std::string received = slurp(rz.dir / "demo.lha");
    EXPECT_NE(received, before);
    EXPECT_NE(received, after);
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
    expect_same_settings(settings_of(relay.device()), relay.found());
}

INSTANTIATE_TEST_SUITE_P(Rewrites, ChangedWhileSent,
                         ::testing::Values(Rewrite::InPlace, Rewrite::InPlaceWithItsOldTime));

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsSzFirstAndLeavesTheLineAsFound) {
    Scratch s;
    s.write(s.root / "src" / "big.adf", pattern(40000));
    Relay relay(slow);
    Receiver rz(s, relay);
    // Allowed core files, so that one a quit left behind would show in the browsed folder.
    const pid_t pid =
        spawn({.args = {"sh", "-c", "ulimit -c unlimited 2>/dev/null; exec \"$0\" \"$@\"", SEND_EXE,
                        "big.adf"},
               .dir = s.root / "src",
               .env = {"SKEINPORT_DEST=" + relay.device(), tmp_env(s)},
               .err_file = s.root / "err",
               .program = "/bin/sh"});
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    EXPECT_EQ(listing(s.root / "tmp").size(), 1u); // the folder holding sz's link
    signal_child(pid, GetParam());
    const std::optional<int> st = wait_for(pid, 5);
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == GetParam()) << slurp(s.root / "err");
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
    expect_same_settings(settings_of(relay.device()), relay.found());
    EXPECT_EQ(listing(s.root / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(listing(s.root / "src"), std::vector<std::string>{"big.adf"});
    // A core piped to a collector is beyond send.exe's limit; one written as a file is not.
    if (slurp("/proc/sys/kernel/core_pattern").rfind('|', 0) != 0) {
        EXPECT_FALSE(WCOREDUMP(*st));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT));

struct LineName {
    std::string real;     // as the host has it, UTF-8
    std::string received; // as rz creates it: the bytes sz sent
    std::string sent_as;  // what send.exe says it went as; empty: under its own name
    std::string shown{};  // the real name as send.exe prints it, when escaped
};

void PrintTo(const LineName& n, std::ostream* os) {
    *os << '"' << n.real << '"';
}

class SerialName : public ::testing::TestWithParam<LineName> {};

TEST_P(SerialName, ArrivesUnderANameAnAmigaDosVolumeCanHold) {
    const LineName& n = GetParam();
    Scratch s;
    const std::string content = pattern(5000);
    const fs::path file = s.root / "src" / n.real;
    fs::create_directories(file.parent_path());
    s.write(file, content);
    Relay relay(fast);
    Receiver rz(s, relay);
    const std::optional<int> st = wait_for(start_send(s, n.real, relay, {}), 20);
    const std::string err = slurp(s.root / "err");
    EXPECT_EQ(exit_status(st), 0) << err;
    EXPECT_EQ(err, n.sent_as.empty() ? ""
                                     : "send.exe: " + (n.shown.empty() ? n.real : n.shown) +
                                           ": sent as " + n.sent_as + "\n");
    rz.finish();
    EXPECT_EQ(listing(rz.dir), std::vector<std::string>{n.received});
    EXPECT_EQ(slurp(rz.dir / n.received), content);
    EXPECT_EQ(listing(s.root / "tmp"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(file)); // the link sz read through is gone, the file is not
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialName,
    ::testing::Values(
        LineName{"plain.txt", "plain.txt", ""},
        LineName{"disk:1.adf", "disk_1~31n8ygwq.adf", "disk_1~31n8ygwq.adf"},
        LineName{std::string(36, 'x') + ".lha", std::string(17, 'x') + "~w8pj5z70.lha",
                 std::string(17, 'x') + "~w8pj5z70.lha"},
        // The Amiga reads the name's bytes as Latin-1: é goes as the one byte 0xe9,
        // which is the name the Amiga shows, so nothing is said.
        LineName{"caf\xc3\xa9.txt", "caf\xe9.txt", ""},
        LineName{"\xe2\x82\xacuro.txt", "_uro~076kpbc0.txt", "_uro~076kpbc0.txt"},
        LineName{"sub/a:b.txt", "a_b~w70rd7bn.txt", "a_b~w70rd7bn.txt"},
        // A control would act on the Amiga's screen wherever a listing shows it.
        LineName{"new\nline", "new_line~166fhrdb", "new_line~166fhrdb", "new\\012line"}));

TEST(SerialTransport, StoppedAndContinuedSenderCompletesAndTheStopIsNoSilence) {
    Scratch s;
    const std::string content = pattern(10000);
    s.write(s.root / "src" / "demo.lha", content);
    Relay relay(slow);
    Receiver rz(s, relay);
    const pid_t pid = start_send(s, "demo.lha", relay, {"SKEINPORT_TIMEOUT=2"}, true);
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    signal_child(pid, SIGTSTP);
    ASSERT_TRUE(wait_state(pid, 'T', 3));
    std::vector<pid_t> sz;
    for (const pid_t p : holders(relay.device()))
        if (p != pid) sz.push_back(p);
    ASSERT_EQ(sz.size(), 1u);
    EXPECT_TRUE(wait_state(sz[0], 'T', 3)); // stopped with send.exe, not running on alone
    std::this_thread::sleep_for(3s);        // longer than the limit
    signal_child(pid, SIGCONT);             // as a parent continues its child: send.exe only
    EXPECT_TRUE(wait_state(sz[0], 'S', 3) || state_of(sz[0]) == 'R');
    const std::optional<int> st = wait_for(pid, 30);
    EXPECT_EQ(exit_status(st), 0) << slurp(s.root / "err");
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "demo.lha"), content);
}

struct Setting {
    std::string env;
    std::string refusal; // empty: the file goes
};

void PrintTo(const Setting& s, std::ostream* os) {
    *os << '"' << s.env << '"';
}

class SerialSetting : public ::testing::TestWithParam<Setting> {};

TEST_P(SerialSetting, IsTakenOrRefusedBeforeAnythingIsSent) {
    Scratch s;
    const std::string content = pattern(3000);
    s.write(s.root / "src" / "a.txt", content);
    Relay relay(fast);
    const bool goes = GetParam().refusal.empty();
    std::optional<Receiver> rz;
    if (goes) rz.emplace(s, relay);
    const std::optional<int> st = wait_for(start_send(s, "a.txt", relay, {GetParam().env}), 20);
    const std::string err = slurp(s.root / "err");
    if (goes) {
        EXPECT_EQ(exit_status(st), 0) << err;
        rz->finish();
        EXPECT_EQ(slurp(rz->dir / "a.txt"), content);
    } else {
        EXPECT_EQ(exit_status(st), 1);
        EXPECT_EQ(err, "send.exe: " + GetParam().refusal + "\n");
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(relay.carried(), 0u);
    }
    expect_same_settings(settings_of(relay.device()), relay.found());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SerialSetting,
    ::testing::Values(
        Setting{"SKEINPORT_FLOW=none", ""}, Setting{"SKEINPORT_FLOW=rtscts", ""},
        Setting{"SKEINPORT_FLOW=RTSCTS", ""}, Setting{"SKEINPORT_FLOW=NoNe", ""},
        Setting{"SKEINPORT_FLOW=", ""},
        Setting{"SKEINPORT_FLOW=xon", "SKEINPORT_FLOW is neither none nor rtscts"},
        Setting{"SKEINPORT_FLOW=rtscts ", "SKEINPORT_FLOW is neither none nor rtscts"},
        Setting{"SKEINPORT_BAUD=12345", "SKEINPORT_BAUD is not a serial speed"},
        Setting{"SKEINPORT_TIMEOUT=0", "SKEINPORT_TIMEOUT is not a number of seconds"}));

class NotAPlainFile : public ::testing::TestWithParam<std::string> {};

TEST_P(NotAPlainFile, IsRefusedAtOnceAndNothingIsSent) {
    Scratch s;
    const fs::path src = s.root / "src";
    mkfifo((src / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/zero", src / "zero");
    fs::create_directory(src / "folder");
    Relay relay(fast);
    const auto start = Clock::now();
    const std::optional<int> st = wait_for(start_send(s, GetParam(), relay, {}), 10);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_EQ(slurp(s.root / "err"), "send.exe: " + GetParam() + ": not a plain file\n");
    EXPECT_EQ(relay.carried(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAPlainFile, ::testing::Values("fifo", "zero", "folder"));

TEST(SerialTransport, SzPlantedInTheBrowsedFolderNeverRuns) {
    Scratch s;
    const std::string content = pattern(3000);
    s.write(s.root / "src" / "a.txt", content);
    const fs::path planted = s.root / "src" / "sz";
    s.write(planted, "#!/bin/sh\ntouch " + (s.root / "ran").string() + "\n");
    fs::permissions(planted, fs::perms::owner_all);
    Relay relay(fast);
    Receiver rz(s, relay);
    const std::optional<int> st =
        wait_for(start_send(s, "a.txt", relay, {"PATH=:.:src:/usr/bin:/bin"}), 20);
    EXPECT_EQ(exit_status(st), 0) << slurp(s.root / "err");
    EXPECT_FALSE(fs::exists(s.root / "ran"));
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "a.txt"), content);
}

TEST(SerialTransport, MissingSzSaysWhatToInstall) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    Relay relay(fast);
    const std::optional<int> st =
        wait_for(start_send(s, "a.txt", relay, {"PATH=" + (s.root / "dest").string()}), 10);
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_EQ(slurp(s.root / "err"), "send.exe: sz is not on the PATH (install lrzsz)\n");
}

TEST(SerialTransport, FileTheReceiverSkipsIsNoSuccess) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", pattern(3000));
    Relay relay(fast);
    Receiver rz(s, relay, {"rz", "-b"}); // without -y rz keeps a file it has
    s.write(rz.dir / "a.txt", "old");
    const std::optional<int> st = wait_for(start_send(s, "a.txt", relay, {}), 20);
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_NE(slurp(s.root / "err").find("a.txt: the receiver refused it"), std::string::npos)
        << slurp(s.root / "err");
    EXPECT_EQ(slurp(rz.dir / "a.txt"), "old");
}

TEST(SerialTransport, HostileNameReachesTheTerminalEscaped) {
    Scratch s;
    const std::string name = "\033]52;c;aGk=\007x\xc2\x9b"
                             "31m\x9b.txt";
    s.write(s.root / "src" / name, pattern(30000));
    Relay relay(fast);
    Receiver rz(s, relay);
    // Standard error on a terminal of its own, so send.exe shows its progress line there.
    const int m = open_pty_master();
    const int tty = open(ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t pid = spawn({.args = {"send.exe", name},
                             .dir = s.root / "src",
                             .env = {"SKEINPORT_DEST=" + relay.device()},
                             .err_file = {},
                             .err_fd = tty});
    close(tty);
    std::string shown;
    const auto until = Clock::now() + 20s;
    std::optional<int> st;
    char buf[4096];
    while (Clock::now() < until) {
        for (ssize_t n; (n = read(m, buf, sizeof buf)) > 0;)
            shown.append(buf, static_cast<size_t>(n));
        int w = 0;
        if (!st && waitpid(pid, &w, WNOHANG) == pid) st = w;
        if (st) break;
        std::this_thread::sleep_for(10ms);
    }
    for (ssize_t n; (n = read(m, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<size_t>(n));
    close(m);
    if (!st) st = wait_for(pid, 0);
    EXPECT_EQ(exit_status(st), 0) << shown;
    EXPECT_NE(shown.find("\\033]52;c;aGk=\\007x\\xc2\\x9b31m\\x9b.txt"), std::string::npos)
        << shown;
    // Only send.exe's own line control: carriage return, newline, erase to the end.
    std::string rest;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 3, "\033[K") == 0) {
            i += 2;
            continue;
        }
        rest += shown[i];
    }
    for (const char c : rest) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE((b < 0x20 && b != '\r' && b != '\n') || b == 0x7f || b >= 0x80)
            << "raw byte " << int(b) << " in " << shown;
    }
}

} // namespace
