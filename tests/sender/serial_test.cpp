// send.exe over a serial line: pseudo-terminal cables with rz on the far end, and a relay in
// between that carries bytes at a set rate and can stall.
#include "serial_cable.hpp"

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

TEST(SerialTransport, SlowButMovingTransferOutlastsTheLimitAndArrivesWhole) {
    Scratch s;
    const std::string content = pattern(12000);
    s.write(s.root / "src" / "demo.lha", content);
    Cable relay(slow);
    Receiver rz(s, relay);
    const auto start = Clock::now();
    Sending send(s, "demo.lha", relay, {"SKEINPORT_TIMEOUT=2"}, {.channel = true});
    // While sending, the line needs no carrier and never sends XOFF itself. (sz turns on
    // IXON of its own accord: ZMODEM escapes XON and XOFF in the data, so only the
    // receiver's own ones pause it.)
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    const termios during = settings_of(relay.device());
    EXPECT_EQ(during.c_iflag & IXOFF, 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B19200));

    EXPECT_EQ(send.status(40), 0) << send.err();
    EXPECT_GT(Clock::now() - start, 4s); // twice the limit: the limit is on silence alone
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "demo.lha"), content);
    expect_same_settings(settings_of(relay.device()), relay.found());
    EXPECT_EQ(send.err(), ""); // with a channel open, nothing on the terminal

    const std::string lines = send.channel();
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
    Cable relay(slow);
    Receiver rz(s, relay);
    Sending send(s, "big.adf", relay, {"SKEINPORT_TIMEOUT=2"});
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
    EXPECT_EQ(send.status(20), 1);
    const auto took = Clock::now() - halted;
    EXPECT_GT(took, 1s);               // the last progress may have come up to half a second before
    EXPECT_LT(took, 2s + 2s + 1500ms); // the limit, sz's grace, and some slack
    const std::string err = send.err();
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
    Cable relay(fast);
    const auto start = Clock::now();
    Sending send(s, "demo.lha", relay, {"SKEINPORT_TIMEOUT=2"}, {.channel = true});
    EXPECT_EQ(send.status(20), 1);
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(send.channel(), "progress 0 10000\nerror no answer from the receiver on " +
                                  relay.device() +
                                  " within 2 s: is the receiver waiting for a download? Each "
                                  "file is a download of its own: switch on its automatic ZMODEM "
                                  "download\n");
    EXPECT_EQ(send.err(), "");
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
    Cable relay(fast);
    const auto start = Clock::now();
    Sending send(s, "demo.lha", relay,
                 {"SKEINPORT_TIMEOUT=1", "PATH=" + (s.root / "bin").string() + ":/usr/bin:/bin"});
    EXPECT_EQ(send.status(20), 1);
    const auto took = Clock::now() - start;
    EXPECT_GT(took, 2800ms); // the limit and the whole grace: SIGTERM did nothing
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
}

TEST(SerialTransport, ChannelWhoseReaderIsGoneLosesLinesNotTheTransfer) {
    Scratch s;
    const std::string content = pattern(20000);
    s.write(s.root / "src" / "a.txt", content);
    Cable relay(fast);
    Receiver rz(s, relay);
    Sending send(s, "a.txt", relay, {}, {.channel = true, .reader_gone = true});
    EXPECT_EQ(send.status(20), 0) << send.err();
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "a.txt"), content);
}

// What is done to the file while sz reads it: other bytes written over it in place (perhaps
// with its old modification time put back, so that only its change time tells), or only its
// name or times changed, which leave the open file's bytes as they were.
struct Change {
    const char* name;
    void (*apply)(Scratch& s, const fs::path& file, const struct stat& old);
    bool torn; // its bytes changed: no success, and the Amiga may hold a torn copy
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

const std::string sent_bytes = pattern(100000);

std::string inverted(std::string bytes) {
    for (char& c : bytes)
        c = static_cast<char>(~c);
    return bytes;
}

// The file's bytes written over in place, as dd conv=notrunc does; `mtime` put back when given.
void write_over(const fs::path& file, const timespec* mtime) {
    const std::string after = inverted(sent_bytes);
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    if (mtime) {
        const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        EXPECT_EQ(futimens(fd, times), 0);
    }
    close(fd);
}

class ChangedWhileSent : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedWhileSent, OnlyChangedBytesFailTheSendAndSayTheAmigaMayHoldATornCopy) {
    Scratch s;
    const fs::path file = s.root / "src" / "demo.lha";
    s.write(file, sent_bytes);
    struct stat old {};
    ASSERT_EQ(stat(file.c_str(), &old), 0);
    Cable relay(20000);
    Receiver rz(s, relay);
    Sending send(s, "demo.lha", relay, {});
    ASSERT_TRUE(relay.wait_carried(20000, 10));
    GetParam().apply(s, file, old);
    const int status = send.status(30);
    rz.finish();
    const std::string received = slurp(rz.dir / "demo.lha");
    if (GetParam().torn) {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(send.err(), "send.exe: demo.lha: it changed while it was being sent; the Amiga "
                              "may hold a torn copy of it: send it again when it is complete\n");
        EXPECT_FALSE(received == sent_bytes);
        EXPECT_FALSE(received == inverted(sent_bytes));
    } else {
        EXPECT_EQ(status, 0) << send.err();
        EXPECT_EQ(send.err(), "");
        EXPECT_TRUE(received == sent_bytes); // the open file's bytes, whole
    }
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
    expect_same_settings(settings_of(relay.device()), relay.found());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhileSent,
    ::testing::Values(
        Change{"WrittenOverInPlace",
               [](Scratch&, const fs::path& f, const struct stat&) { write_over(f, nullptr); },
               true},
        Change{"WrittenOverWithItsOldTime",
               [](Scratch&, const fs::path& f, const struct stat& old) {
                   write_over(f, &old.st_mtim);
               },
               true},
        Change{"Touched",
               [](Scratch&, const fs::path& f, const struct stat&) {
                   EXPECT_EQ(utimensat(AT_FDCWD, f.c_str(), nullptr, 0), 0);
               },
               false},
        Change{"RenamedOver",
               [](Scratch& s, const fs::path& f, const struct stat&) {
                   s.write(s.root / "src" / "other", "other bytes");
                   fs::rename(s.root / "src" / "other", f);
               },
               false},
        Change{"Removed", [](Scratch&, const fs::path& f, const struct stat&) { fs::remove(f); },
               false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsSzFirstAndLeavesTheLineAsFound) {
    Scratch s;
    s.write(s.root / "src" / "big.adf", pattern(40000));
    Cable relay(slow);
    Receiver rz(s, relay);
    // Allowed core files, so that one a quit left behind would show in the browsed folder.
    Sending send(
        s, "big.adf", relay, {},
        {.before = {"/bin/sh", "-c", "ulimit -c unlimited 2>/dev/null; exec \"$0\" \"$@\""}});
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    EXPECT_EQ(listing(s.root / "tmp").size(), 1u); // the folder holding sz's link
    signal_child(send.pid(), GetParam());
    const std::optional<int> st = send.wait(5);
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == GetParam()) << send.err();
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
    std::string beside{}; // another file of its folder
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
    if (!n.beside.empty()) s.write(file.parent_path() / n.beside, "beside");
    Cable relay(fast);
    Receiver rz(s, relay);
    Sending send(s, n.real, relay, {});
    EXPECT_EQ(send.status(20), 0) << send.err();
    const std::string err = send.err();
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
        LineName{"new\nline", "new_line~166fhrdb", "new_line~166fhrdb", "new\\012line"},
        // Its case twin beside it would go under the same name: each takes a derived one.
        LineName{"readme.txt", "readme~9tkyqynj.txt", "readme~9tkyqynj.txt", "", "README.TXT"},
        LineName{"caf\xc3\xa9", "caf\xe9~vhm2y2wf", "caf\xc3\xa9~vhm2y2wf", "", "CAF\xc3\x89"}));

// Stopped within the receiver's quiet start, and past it, where the silence limit alone holds.
TEST(SerialTransport, StoppedAndContinuedSenderCompletesAndTheStopIsNoSilence) {
    for (const std::uint64_t stopped_at : {std::uint64_t{2000}, std::uint64_t{12} * 1024}) {
        SCOPED_TRACE(stopped_at);
        Scratch s;
        const std::string content = pattern(30000);
        s.write(s.root / "src" / "demo.lha", content);
        Cable relay(slow * 4);
        Receiver rz(s, relay);
        Sending send(s, "demo.lha", relay, {"SKEINPORT_TIMEOUT=2"}, {.own_group = true});
        const pid_t pid = send.pid();
        ASSERT_TRUE(relay.wait_carried(stopped_at, 10));
        signal_child(pid, SIGTSTP);
        ASSERT_TRUE(wait_state(pid, 'T', 3));
        const pid_t sz = sz_of(relay, pid);
        ASSERT_GT(sz, 0);
        EXPECT_TRUE(wait_state(sz, 'T', 3)); // stopped with send.exe, not running on alone
        std::this_thread::sleep_for(3s);     // longer than the limit
        signal_child(pid, SIGCONT);          // as a parent continues its child: send.exe only
        EXPECT_TRUE(wait_state(sz, 'S', 3) || state_of(sz) == 'R');
        EXPECT_EQ(send.status(30), 0) << send.err();
        rz.finish();
        EXPECT_TRUE(slurp(rz.dir / "demo.lha") == content); // the whole file, and only it
    }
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
    Cable relay(fast);
    const bool goes = GetParam().refusal.empty();
    std::optional<Receiver> rz;
    if (goes) rz.emplace(s, relay);
    Sending send(s, "a.txt", relay, {GetParam().env});
    const int status = send.status(20);
    const std::string err = send.err();
    if (goes) {
        EXPECT_EQ(status, 0) << err;
        rz->finish();
        EXPECT_EQ(slurp(rz->dir / "a.txt"), content);
    } else {
        EXPECT_EQ(status, 1);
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
        Setting{"SKEINPORT_FLOW=xon", "SKEINPORT_FLOW is xon, neither none nor rtscts"},
        Setting{"SKEINPORT_FLOW=rtscts ", "SKEINPORT_FLOW is rtscts , neither none nor rtscts"},
        // A value out of range is named, with what is taken.
        Setting{"SKEINPORT_BAUD=12345",
                "SKEINPORT_BAUD is 12345, not a serial speed; use one of 1200, 2400, 4800, "
                "9600, 19200, 38400, 57600, 115200, 230400"},
        Setting{"SKEINPORT_BAUD=fast",
                "SKEINPORT_BAUD is fast, not a serial speed; use one of 1200, 2400, 4800, 9600, "
                "19200, 38400, 57600, 115200, 230400"},
        Setting{"SKEINPORT_TIMEOUT=0",
                "SKEINPORT_TIMEOUT is 0, not a number of seconds; use 1 to 9999999 (unset, 60)"}));

class NotAPlainFile : public ::testing::TestWithParam<std::string> {};

TEST_P(NotAPlainFile, IsRefusedAtOnceAndNothingIsSent) {
    Scratch s;
    const fs::path src = s.root / "src";
    mkfifo((src / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/zero", src / "zero");
    fs::create_directory(src / "folder");
    Cable relay(fast);
    const auto start = Clock::now();
    Sending send(s, GetParam(), relay, {});
    EXPECT_EQ(send.status(10), 1);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(send.err(), "send.exe: " + GetParam() + ": not a plain file\n");
    EXPECT_EQ(relay.carried(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAPlainFile, ::testing::Values("fifo", "zero", "folder"));

// As /proc's files do: 0 bytes by its size, and some lines. Sent as an empty file, it would
// pass any check of its first 0 bytes.
TEST(SerialTransport, AFileHoldingMoreThanItsSizeSaysIsRefusedAndNothingArrives) {
    Scratch s;
    Cable relay(fast);
    Receiver rz(s, relay);
    Sending send(s, "/proc/self/status", relay, {});
    EXPECT_EQ(send.status(10), 1);
    EXPECT_EQ(send.err(), "send.exe: /proc/self/status changed while it was read, so it was not "
                          "sent; send it again when it is complete\n");
    rz.finish();
    EXPECT_EQ(listing(rz.dir), std::vector<std::string>{});
}

TEST(SerialTransport, SzPlantedInTheBrowsedFolderNeverRuns) {
    Scratch s;
    const std::string content = pattern(3000);
    s.write(s.root / "src" / "a.txt", content);
    const fs::path planted = s.root / "src" / "sz";
    s.write(planted, "#!/bin/sh\ntouch " + (s.root / "ran").string() + "\n");
    fs::permissions(planted, fs::perms::owner_all);
    Cable relay(fast);
    Receiver rz(s, relay);
    Sending send(s, "a.txt", relay, {"PATH=:.:src:/usr/bin:/bin"});
    EXPECT_EQ(send.status(20), 0) << send.err();
    EXPECT_FALSE(fs::exists(s.root / "ran"));
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "a.txt"), content);
}

TEST(SerialTransport, MissingSzSaysWhatToInstall) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    Cable relay(fast);
    Sending send(s, "a.txt", relay, {"PATH=" + (s.root / "dest").string()});
    EXPECT_EQ(send.status(10), 1);
    EXPECT_EQ(send.err(), "send.exe: sz is not on the PATH (install lrzsz)\n");
}

TEST(SerialTransport, FileTheReceiverSkipsIsNoSuccess) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", pattern(3000));
    Cable relay(fast);
    Receiver rz(s, relay, {"rz", "-b"}); // without -y rz keeps a file it has
    s.write(rz.dir / "a.txt", "old");
    Sending send(s, "a.txt", relay, {});
    EXPECT_EQ(send.status(20), 1);
    EXPECT_NE(send.err().find("a.txt: the receiver refused it"), std::string::npos) << send.err();
    EXPECT_EQ(slurp(rz.dir / "a.txt"), "old");
}

TEST(SerialTransport, HostileNameReachesTheTerminalEscaped) {
    Scratch s;
    const std::string name = "\033]52;c;aGk=\007x\xc2\x9b"
                             "31m\x9b.txt";
    s.write(s.root / "src" / name, pattern(30000));
    Cable relay(fast);
    Receiver rz(s, relay);
    // Standard error on a terminal of its own, so send.exe shows its progress line there.
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_TRUE(m >= 0 && grantpt(m) == 0 && unlockpt(m) == 0);
    const int tty = open(ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Sending send(s, name, relay, {}, {.err_fd = tty});
    close(tty);
    std::string shown;
    const auto until = Clock::now() + 20s;
    std::optional<int> st;
    char buf[4096];
    while (Clock::now() < until) {
        for (ssize_t n; (n = read(m, buf, sizeof buf)) > 0;)
            shown.append(buf, static_cast<size_t>(n));
        if (!st) st = send.ended();
        if (st) break;
        std::this_thread::sleep_for(10ms);
    }
    for (ssize_t n; (n = read(m, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<size_t>(n));
    close(m);
    EXPECT_EQ(st ? exit_status(st) : send.status(0), 0) << shown;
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

// A window of exactly one block stalls sz 20 s at the end of a file of whole blocks.
TEST(SerialTransport, FilesOfWholeBlocksGoAtOnceOnAFastLine) {
    for (const std::size_t size : {1024u, 10240u, 65536u}) {
        SCOPED_TRACE(size);
        Scratch s;
        const std::string content = pattern(size);
        s.write(s.root / "src" / "whole.adf", content);
        Cable relay(fast * 20);
        Receiver rz(s, relay);
        const auto start = Clock::now();
        Sending send(s, "whole.adf", relay, {"SKEINPORT_TIMEOUT=5"});
        EXPECT_EQ(send.status(30), 0) << send.err();
        EXPECT_LT(Clock::now() - start, 1s);
        rz.finish();
        EXPECT_EQ(slurp(rz.dir / "whole.adf"), content);
    }
}

// sz counts what it has written to the line; on a line with latency that runs well ahead of
// the receiver, so the whole file must not show until the receiver has said it has the end.
// A file of whole blocks: sz counts its last block as soon as it is written.
TEST(SerialTransport, TheWholeFileShowsOnlyOnceTheReceiverHasIt) {
    Scratch s;
    const std::string content = pattern(10240);
    s.write(s.root / "src" / "demo.lha", content);
    Cable relay(20000, 200ms);
    Receiver rz(s, relay);
    Sending send(s, "demo.lha", relay, {}, {.channel = true});
    std::string lines;
    std::optional<std::uint64_t> carried_at_the_end;
    const auto until = Clock::now() + 30s;
    char buf[4096];
    while (!carried_at_the_end && Clock::now() < until) {
        const ssize_t n = read(send.channel_fd(), buf, sizeof buf);
        if (n <= 0) break;
        lines.append(buf, static_cast<size_t>(n));
        if (lines.find("progress 10240 10240\n") != std::string::npos)
            carried_at_the_end = relay.carried();
    }
    ASSERT_TRUE(carried_at_the_end) << lines;
    EXPECT_GE(*carried_at_the_end, 10240u) << lines;
    EXPECT_EQ(send.status(30), 0) << send.err();
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "demo.lha"), content);
}

// sz maps the file: the part cut off ends it by SIGBUS, which says nothing of the cause.
TEST(SerialTransport, ASourceCutShortWhileSentIsSaidToHaveChanged) {
    Scratch s;
    const fs::path file = s.root / "src" / "demo.lha";
    s.write(file, pattern(100000));
    Cable relay(20000);
    Receiver rz(s, relay);
    Sending send(s, "demo.lha", relay, {});
    ASSERT_TRUE(relay.wait_carried(20000, 10));
    fs::resize_file(file, 10000);
    EXPECT_EQ(send.status(30), 1);
    EXPECT_EQ(send.err(),
              "send.exe: demo.lha: it changed while it was being sent; the Amiga may hold a torn "
              "copy of it: send it again when it is complete\n");
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
}

// sz is in a group of its own, so nothing but the kernel ends it when send.exe is killed
// outright; the link folder it read through is left, for the next send to remove.
TEST(SerialTransport, KilledSenderTakesSzWithItAndTheNextSendRemovesWhatItLeft) {
    Scratch s;
    s.write(s.root / "src" / "live.adf", pattern(40000));
    s.write(s.root / "src" / "killed.adf", pattern(40000));
    s.write(s.root / "src" / "next.txt", pattern(3000));
    Cable live_line(slow), killed_line(slow), next_line(fast);
    Receiver live_rz(s, live_line), killed_rz(s, killed_line), next_rz(s, next_line);
    Sending live(s, "live.adf", live_line, {});
    ASSERT_TRUE(live_line.wait_carried(2000, 10));
    const std::vector<std::string> held = listing(s.root / "tmp");
    ASSERT_EQ(held.size(), 1u);
    Sending killed(s, "killed.adf", killed_line, {});
    ASSERT_TRUE(killed_line.wait_carried(2000, 10));
    signal_child(killed.pid(), SIGKILL);
    EXPECT_EQ(exit_status(killed.wait(5)), 128 + SIGKILL);
    const auto until = Clock::now() + 1s;
    while (!holders(killed_line.device()).empty() && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(holders(killed_line.device()), std::vector<pid_t>{});
    EXPECT_EQ(listing(s.root / "tmp").size(), 2u);

    Sending next(s, "next.txt", next_line, {});
    EXPECT_EQ(next.status(20), 0) << next.err();
    EXPECT_EQ(listing(s.root / "tmp"), held); // the live sender's stays
    const char live_state = state_of(live.pid());
    EXPECT_TRUE(live_state == 'S' || live_state == 'R') << live_state; // still sending
}

// Under nohup, a hangup is for neither send.exe nor its sz.
TEST(SerialTransport, AHangupTheParentIgnoredIsIgnoredBySzToo) {
    Scratch s;
    const std::string content = pattern(10000);
    s.write(s.root / "src" / "demo.lha", content);
    Cable relay(slow);
    Receiver rz(s, relay);
    Sending send(s, "demo.lha", relay, {},
                 {.before = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""}});
    ASSERT_TRUE(relay.wait_carried(2000, 10));
    const pid_t sz = sz_of(relay, send.pid());
    ASSERT_GT(sz, 0);
    signal_child(send.pid(), SIGHUP);
    signal_child(sz, SIGHUP);
    EXPECT_EQ(send.status(30), 0) << send.err();
    rz.finish();
    EXPECT_EQ(slurp(rz.dir / "demo.lha"), content);
}

// A stopped sz acts on SIGTERM only once continued; else only SIGKILL ends it, after the
// grace, which the caller's own grace may not outlast.
TEST(SerialTransport, AStoppedSzIsContinuedToEndAtOnce) {
    Scratch s;
    s.write(s.root / "src" / "big.adf", pattern(3000000));
    Cable relay(fast);
    Receiver rz(s, relay);
    Sending send(s, "big.adf", relay, {});
    ASSERT_TRUE(relay.wait_carried(100000, 10));
    const pid_t sz = sz_of(relay, send.pid());
    ASSERT_GT(sz, 0);
    signal_child(sz, SIGSTOP);
    ASSERT_TRUE(wait_state(sz, 'T', 3));
    std::this_thread::sleep_for(100ms); // what sz had written drains
    const auto start = Clock::now();
    signal_child(send.pid(), SIGTERM);
    const std::optional<int> st = send.wait(5);
    EXPECT_LT(Clock::now() - start, 600ms); // sz's grace is 800 ms
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGTERM);
    EXPECT_EQ(holders(relay.device()), std::vector<pid_t>{});
}

// A parent lends send.exe the terminal it stopped for (SIGTTOU) and continues it, as a shell's
// fg does: the continue must not fail the set-up it interrupted.
TEST(SerialTransport, ContinuedAfterStoppingForItsTerminalItGoesOn) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_TRUE(m >= 0 && grantpt(m) == 0 && unlockpt(m) == 0);
    const int tty = open(ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t pid = spawn({.args = {"setsid", "-c", "sh", "-c",
                                      "set -m; \"$0\" a.txt & sleep 1; fg >/dev/null", SEND_EXE},
                             .dir = s.root / "src",
                             .env = {"SKEINPORT_DEST=/dev/tty", "SKEINPORT_TIMEOUT=1", tmp_env(s)},
                             .err_file = s.root / "err",
                             .in_fd = tty,
                             .out_fd = tty,
                             .program = "setsid"});
    close(tty);
    std::optional<int> st;
    char buf[4096];
    for (const auto until = Clock::now() + 20s; !st && Clock::now() < until;) {
        while (read(m, buf, sizeof buf) > 0) {
        }
        int w = 0;
        if (waitpid(pid, &w, WNOHANG) == pid) st = w;
        std::this_thread::sleep_for(10ms);
    }
    close(m);
    if (!st) st = wait_for(pid, 0);
    EXPECT_EQ(exit_status(st), 1);
    EXPECT_EQ(slurp(s.root / "err"),
              "send.exe: a.txt: no answer from the receiver on /dev/tty within 1 s: is the "
              "receiver waiting for a download? Each file is a download of its own: switch on "
              "its automatic ZMODEM download\n");
}

} // namespace
