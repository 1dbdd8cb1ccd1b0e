// send.exe into an emulator's shared folder: what the Amiga finds there, and what it never
// finds (half files, names it cannot open, two entries it takes for one).
#include "sender_support.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sender_test;

constexpr const char* temp_prefix = ".skeinport-sending-";

TEST(FolderTransport, FileArrivesByteForByteWithItsTime) {
    Scratch s;
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7 % 256);
    s.write(s.root / "src" / "game.adf", content);
    const auto old_time = fs::file_time_type(std::chrono::seconds(1000000000));
    fs::last_write_time(s.root / "src" / "game.adf", old_time);
    const Result r = send(s, {"send.exe", "game.adf"}, {dest_env(s)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "game.adf"), content);
    EXPECT_EQ(fs::last_write_time(s.root / "dest" / "game.adf"), old_time);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

// A name that looks like an option is a file's as Skeinport hands it over, and after `--`.
TEST(FolderTransport, OlderCopyIsReplacedAndOddNamesAreFileNames) {
    const std::vector<std::vector<std::string>> runs = {
        {"send.exe", "--help"}, {"send.exe", "--", "--help"}, {"send.exe", "--", "--"}};
    for (const auto& args : runs) {
        Scratch s;
        const std::string& name = args.back();
        s.write(s.root / "dest" / name, "old");
        s.write(s.root / "src" / name, "new");
        std::vector<std::string> env = {dest_env(s)};
        if (args.size() == 2) env.push_back("SKEINPORT_STATUS_FD=9"); // as Skeinport runs it
        const Result r = send(s, args, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(s.root / "dest" / name), "new") << args[1];
    }
}

TEST(FolderTransport, FailedCopyLeavesTheOlderCopyIntact) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    Scratch s;
    s.write(s.root / "dest" / "a.txt", "old");
    s.write(s.root / "src" / "a.txt", "new");
    fs::permissions(s.root / "dest", fs::perms::owner_read | fs::perms::owner_exec);
    const Result r = send(s, {"send.exe", "a.txt"}, {dest_env(s)});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot write into"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "a.txt"), "old");
}

TEST(FolderTransport, WriteFailureLeavesTheOlderCopyAndNoTemporaryFile) {
    Scratch s;
    s.write(s.root / "dest" / "big.bin", "old");
    s.write(s.root / "src" / "big.bin", std::string(100000, 'n'));
    // A file size limit makes every write past 512 bytes fail, for root too.
    const std::string script = "ulimit -f 1; exec " SEND_EXE " big.bin";
    const pid_t pid =
        spawn({"sh", "-c", script}, s.root / "src", {dest_env(s)}, s.root / "err", -1, -1, "sh");
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_NE(slurp(s.root / "err").find("cannot write into"), std::string::npos)
        << slurp(s.root / "err");
    EXPECT_EQ(slurp(s.root / "dest" / "big.bin"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

TEST(FolderTransport, VanishedSourceLeavesTheOlderCopyAndSaysWhy) {
    Scratch s;
    s.write(s.root / "dest" / "a.txt", "old");
    const Result r = send(s, {"send.exe", "a.txt"}, {dest_env(s)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: a.txt: no such file\n");
    EXPECT_EQ(slurp(s.root / "dest" / "a.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

struct ModeCase {
    mode_t source;
    const char* umask;
    mode_t copy;
};

TEST(FolderTransport, ModeIsTheSourcesWithinTheUmaskWithoutSetIdOrSticky) {
    const std::vector<ModeCase> cases = {
        {0644, "022", 0644},  {0666, "077", 0600},  {0755, "027", 0750}, {04755, "022", 0755},
        {02775, "002", 0775}, {01777, "000", 0777}, {0400, "022", 0400}, {0600, "000", 0600},
    };
    for (const auto& c : cases) {
        Scratch s;
        s.write(s.root / "src" / "f", "x");
        ASSERT_EQ(chmod((s.root / "src" / "f").c_str(), c.source), 0);
        const Result r = send_after(s, std::string("umask ") + c.umask, "f", {dest_env(s)});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat((s.root / "dest" / "f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << c.source << " umask " << c.umask;
    }
}

TEST(FolderTransport, HolesOfASparseFileStayHoles) {
    Scratch s;
    const fs::path src = s.root / "src" / "disk.img";
    const off_t size = off_t(1) << 30;
    {
        const int fd = open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "middle", 6, size / 2), 6);
        ASSERT_EQ(ftruncate(fd, size), 0); // ends in a hole
        close(fd);
    }
    const Result r = send(s, {"send.exe", "disk.img"}, {dest_env(s)});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat((s.root / "dest" / "disk.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_LT(st.st_blocks * 512, 4 << 20) << "the holes were written out";
    const int fd = open((s.root / "dest" / "disk.img").c_str(), O_RDONLY);
    char buf[8] = {};
    EXPECT_EQ(pread(fd, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "head");
    EXPECT_EQ(pread(fd, buf, 8, size / 2 - 1), 8);
    EXPECT_EQ(std::string(buf, 8), std::string("\0middle\0", 8));
    EXPECT_EQ(pread(fd, buf, 1, size - 1), 1);
    EXPECT_EQ(buf[0], 0);
    close(fd);
}

TEST(FolderTransport, AFileGrowingWhileCopiedIsNotChasedAndNotDelivered) {
    Scratch s;
    const fs::path src = s.root / "src" / "log.txt";
    s.write(src, std::string(8 << 20, 'a'));
    s.write(s.root / "dest" / "log.txt", "old");
    std::atomic<bool> writing{true};
    std::atomic<int> appended{0};
    std::thread writer([&] {
        const int fd = open(src.c_str(), O_WRONLY | O_APPEND);
        const std::string chunk(64 << 10, 'b');
        // Bounded: stops when send.exe has ended, or after 20 s (some 1.3 GB) at most.
        for (int i = 0; writing && i < 20000; ++i) {
            if (write(fd, chunk.data(), chunk.size()) > 0) ++appended;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
    });
    while (appended == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Result r = send(s, {"send.exe", "log.txt"}, {dest_env(s)});
    writing = false;
    writer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("log.txt changed while it was copied"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "log.txt"), "old");
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"log.txt"});
}

// send.exe copying a large file, held stopped in the middle of the copy: the temporary file is
// there, the copy is not yet.
struct StoppedMidCopy {
    Scratch s;
    pid_t pid = -1;
    int status_read = -1;
    StoppedMidCopy() {
        std::string big(64 << 20, 'z');
        s.write(s.root / "src" / "big.bin", big);
        s.write(s.root / "dest" / "big.bin", "old");
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        status_read = fds[0];
        pid = spawn({"send.exe", "big.bin"}, s.root / "src", {dest_env(s), "SKEINPORT_STATUS_FD=3"},
                    s.root / "err", -1, -1, SEND_EXE, fds[1]);
        close(fds[1]);
        if (pid <= 0) { // kill(0) or kill(-1) would reach far more than send.exe
            ADD_FAILURE() << "send.exe did not start";
            pid = -1;
            return;
        }
        // The first progress line comes after the first piece is written.
        std::string got;
        pollfd p{status_read, POLLIN, 0};
        while (got.find("progress ") == std::string::npos && poll(&p, 1, 10000) == 1) {
            char buf[256];
            const ssize_t n = read(status_read, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        signal_child(pid, SIGSTOP);
        int st = 0;
        waitpid(pid, &st, WUNTRACED);
        EXPECT_TRUE(WIFSTOPPED(st)) << "ended before it could be stopped";
    }
    ~StoppedMidCopy() {
        if (pid > 0) { // never kill(-1): that is every process
            signal_child(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(status_read);
    }
    bool temporary_there() const {
        for (const auto& n : listing(s.root / "dest"))
            if (n.rfind(temp_prefix, 0) == 0) return true;
        return false;
    }
    int end_with(int signal) {
        if (pid <= 0) return 0;
        signal_child(pid, signal);
        signal_child(pid, SIGCONT);
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFSIGNALED(st) ? WTERMSIG(st) : -WEXITSTATUS(st);
    }
};

TEST(FolderTransport, AStopSignalMidCopyEndsSendExeByItWithNoTemporaryLeft) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        StoppedMidCopy copy;
        ASSERT_TRUE(copy.temporary_there());
        EXPECT_EQ(copy.end_with(signal), signal);
        EXPECT_EQ(listing(copy.s.root / "dest"), std::vector<std::string>{"big.bin"})
            << strsignal(signal);
        EXPECT_EQ(slurp(copy.s.root / "dest" / "big.bin"), "old");
    }
}

TEST(FolderTransport, TheNextSendRemovesAKilledSendersTemporaryButNotALiveOnes) {
    StoppedMidCopy copy;
    const Scratch& s = copy.s;
    EXPECT_EQ(copy.end_with(SIGKILL), SIGKILL);
    ASSERT_TRUE(copy.temporary_there()) << "SIGKILL leaves it behind";

    // A live writer's temporary: locked by this test for as long as it holds it open.
    const fs::path live = s.root / "dest" / (std::string(temp_prefix) + "00000000000000ff");
    const int held = open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    s.write(s.root / "src" / "small.txt", "hello");
    Result r = send(s, {"send.exe", "small.txt"}, {dest_env(s)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(s.root / "dest"),
              (std::vector<std::string>{live.filename().string(), "big.bin", "small.txt"}));

    close(held); // its writer is gone now
    r = send(s, {"send.exe", "small.txt"}, {dest_env(s)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(s.root / "dest"), (std::vector<std::string>{"big.bin", "small.txt"}));
}

struct NameCase {
    std::string name;
    std::vector<std::string> there; // files already in the folder, each holding "old"
    std::string stored;             // the name the copy is found under
    std::vector<std::string> after; // the folder afterwards
    std::string said;               // on standard error; empty: nothing
};

TEST(FolderTransport, AFileNamedLikeATemporaryGoesUnderAnotherNameAndSurvivesTheNextSend) {
    Scratch s;
    const std::string lookalike = std::string(temp_prefix) + "0123456789abcdef";
    const std::string stored = "_" + lookalike.substr(1) + "~nsj3eedw";
    s.write(s.root / "src" / lookalike, "mine");
    const Result r = send(s, {"send.exe", lookalike}, {dest_env(s)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "send.exe: " + lookalike + ": sent as " + stored + "\n");
    s.write(s.root / "src" / "next.txt", "next");
    const Result next = send(s, {"send.exe", "next.txt"}, {dest_env(s)});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(listing(s.root / "dest"), (std::vector<std::string>{stored, "next.txt"}));
    EXPECT_EQ(slurp(s.root / "dest" / stored), "mine");
}

TEST(FolderTransport, EveryFileArrivesUnderANameTheAmigaCanOpen) {
    const std::string n240 = std::string(236, 'n') + ".lha", n255 = std::string(251, 'm') + ".lha";
    const std::string s240 = std::string(94, 'n') + "~cr6e5wa7.lha",
                      s255 = std::string(94, 'm') + "~akqr2rn0.lha";
    const std::string ab = "a_b~w70rd7bn.txt"; // a:b.txt's own name
    const std::vector<NameCase> cases = {
        {"plain.txt", {}, "plain.txt", {"plain.txt"}, ""},
        {"a:b.txt", {}, ab, {ab}, "sent as " + ab},
        // Sent again: its earlier copy is replaced, and a file of another name is not.
        {"a:b.txt", {ab}, ab, {ab}, "sent as " + ab},
        {"a:b.txt", {"a_b.txt"}, ab, {"a_b.txt", ab}, "sent as " + ab},
        {"a_b.txt", {ab}, "a_b.txt", {"a_b.txt", ab}, ""},
        {ab, {ab}, "a_b~w70rd7bn~tnjhbd85.txt", {ab, "a_b~w70rd7bn~tnjhbd85.txt"}, "sent as"},
        {"a\033[2J.txt", {}, "a_[2J~byd0yj2a.txt", {"a_[2J~byd0yj2a.txt"}, "sent as"},
        {"caf\xe9.txt",
         {},
         "caf_~ft8fnry9.txt",
         {"caf_~ft8fnry9.txt"},
         "caf\\xe9.txt: sent as caf_~ft8fnry9.txt"},
        {std::string(107, 'k'), {}, std::string(107, 'k'), {std::string(107, 'k')}, ""},
        {std::string(108, 'k'),
         {},
         std::string(98, 'k') + "~4j12qpze",
         {std::string(98, 'k') + "~4j12qpze"},
         "sent as"},
        {n240, {}, s240, {s240}, "sent as " + s240},
        {n255, {}, s255, {s255}, "sent as " + s255},
        // One file to the Amiga: replaced under the spelling it has, never a second entry.
        {"game.adf", {"GAME.ADF"}, "GAME.ADF", {"GAME.ADF"}, "sent as GAME.ADF"},
        {"game.adf", {"game.adf", "Game.adf"}, "game.adf", {"game.adf"}, ""},
        {"\xc3\xa9t\xc3\xa9",
         {"\xc3\x89T\xc3\x89"},
         "\xc3\x89T\xc3\x89",
         {"\xc3\x89T\xc3\x89"},
         "sent as \xc3\x89T\xc3\x89"},
    };
    for (const auto& c : cases) {
        Scratch s;
        for (const auto& t : c.there)
            s.write(s.root / "dest" / t, "old");
        s.write(s.root / "src" / c.name, "new");
        const Result r = send(s, {"send.exe", c.name}, {dest_env(s)});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(slurp(s.root / "dest" / c.stored), "new") << c.name;
        EXPECT_EQ(listing(s.root / "dest"), c.after) << c.name;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        }
        for (const auto& t : c.there) {
            if (t != c.stored && fs::exists(s.root / "dest" / t)) {
                EXPECT_EQ(slurp(s.root / "dest" / t), "old") << "a distinct file was touched";
            }
        }
    }
}

TEST(FolderTransport, AFolderOfTheSameNameToTheAmigaIsNotReplaced) {
    Scratch s;
    fs::create_directories(s.root / "dest" / "GAMES");
    s.write(s.root / "src" / "games", "new");
    const Result r = send(s, {"send.exe", "games"}, {dest_env(s)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds a folder named GAMES"), std::string::npos) << r.err;
    EXPECT_EQ(listing(s.root / "dest"), std::vector<std::string>{"GAMES"});
}

TEST(FolderTransport, UnderSkeinportTheChannelTellsProgressAndTheDeliveredName) {
    Scratch s;
    s.write(s.root / "src" / "a:b.txt", std::string(1 << 20, 'q'));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid =
        spawn({"send.exe", "a:b.txt"}, s.root / "src", {dest_env(s), "SKEINPORT_STATUS_FD=3"},
              s.root / "err", -1, -1, SEND_EXE, fds[1]);
    close(fds[1]);
    std::string lines;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        lines.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(lines.rfind("progress ", 0), 0u) << lines;
    EXPECT_NE(lines.find("progress 1048576 1048576\nsent-as a_b~w70rd7bn.txt\n"), std::string::npos)
        << lines;
    EXPECT_EQ(slurp(s.root / "err"), "") << "nothing on the terminal under Skeinport";
}

// A small file system, full before the copy is: the older copy (a case twin here) is kept.
TEST(FolderTransport, AFullFileSystemLeavesTheOlderCopyAndNoTemporary) {
    Scratch s;
    const SmallFileSystem tmpfs(s.root / "small", "256k");
    if (!tmpfs.why.empty()) GTEST_SKIP() << tmpfs.why;
    const fs::path& small = tmpfs.at;
    s.write(small / "BIG.BIN", "old");
    s.write(s.root / "src" / "big.bin", std::string(1 << 20, 'n'));
    const Result r = send(s, {"send.exe", "big.bin"}, {"SKEINPORT_DEST=" + small.string()});
    const std::vector<std::string> after = listing(small);
    const std::string kept = slurp(small / "BIG.BIN");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no space left in " + small.string() + "; make room there and send again"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(after, std::vector<std::string>{"BIG.BIN"});
    EXPECT_EQ(kept, "old");
}

// send.exe with its standard error on a pseudo-terminal, as a person running it sees it.
std::string terminal_output(const Scratch& s, const std::string& name) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    const pid_t pid = spawn({"send.exe", name}, s.root / "src", {dest_env(s)}, slave);
    std::string out;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    // Until the sender is gone and the terminal drained (EIO once no one holds the slave).
    while (poll(&p, 1, 10000) == 1) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    waitpid(pid, nullptr, 0);
    close(master);
    return out;
}

TEST(FolderTransport, HostileNamesReachTheTerminalOnlyEscaped) {
    Scratch s;
    const std::vector<std::string> names = {
        "\033]52;c;aGk=\007.txt", // a clipboard write, the name and the derived one
        "\x9b"
        "31m:red.txt",              // an invalid byte, and a name to be derived
        "\033[2J\033[Hmissing.txt", // not there: the reason names it
    };
    s.write(s.root / "src" / names[0], std::string(300000, 'x'));
    s.write(s.root / "src" / names[1], "y");
    for (const auto& name : names) {
        std::string out = terminal_output(s, name);
        // The progress line's own erase-to-end-of-line is the one sequence allowed.
        for (size_t at; (at = out.find("\033[K")) != std::string::npos;)
            out.erase(at, 3);
        EXPECT_NE(out.find("send.exe: "), std::string::npos) << out;
        EXPECT_TRUE(out.find("\\033") != std::string::npos ||
                    out.find("\\x9b") != std::string::npos)
            << "the name is shown, escaped: " << out;
        for (const char c : out) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE((b >= 0x20 && b != 0x7f && b != 0x9b) || b == '\r' || b == '\n')
                << "raw byte " << int(b) << " in: " << out;
        }
    }
}

} // namespace
