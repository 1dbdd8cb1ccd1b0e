// What a hostile directory, terminal or user can throw at the program.
#include "e2e_support.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::set<std::string> sent_names(const std::string& record) {
    std::set<std::string> names;
    const std::string all = slurp(record);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t zero0 = all.find('\0', at);        // after "send.exe"
        const std::size_t zero1 = all.find('\0', zero0 + 1); // after the name
        names.insert(all.substr(zero0 + 1, zero1 - zero0 - 1));
        at = zero1 + 2; // the zero and the newline
    }
    return names;
}

TEST(HostileNames, ListedDistinctlyNeverRawAndSentByteForByte) {
    Sending r;
    const std::vector<std::string> names = {"with space.txt",   "-rf",
                                            "line\nbreak",      "tab\there",
                                            "\x1b[2J",          "\x1b]0;pwned\x07",
                                            "bad\xff\xfe.bin",  std::string(251, 'a') + ".txt",
                                            "readme.txt",       "README.TXT",
                                            "ReadMe.Txt",       "longfilename1.txt",
                                            "longfilename2.txt"};
    for (const auto& n : names)
        r.files.file(n, "content of " + n);
    r.start_with_sender();
    PtySession& t = *r.pty;
    std::set<std::string> shown;
    for (int row = 5; row <= 8; ++row)
        for (int col = 12; col <= 57; col += 15) {
            const std::string cell = t.row(row, col, 12);
            if (cell != std::string(12, ' ')) shown.insert(cell);
        }
    EXPECT_EQ(shown.size(), names.size());
    // Mark every name: three full rows and one more.
    for (int row = 0; row < 3; ++row)
        t.send(" \x1b[C \x1b[C \x1b[C \x1b[C\x1b[B");
    t.send(" \r");
    ASSERT_TRUE(t.wait_for([&] { return sent_names(r.record()).size() == names.size(); }));
    EXPECT_EQ(sent_names(r.record()), std::set<std::string>(names.begin(), names.end()));
    // The real names of the aliases are shown escaped and cut, under the hint: never raw,
    // never the long one whole.
    const std::string whole_long_name(73, 'a');
    for (const char* raw :
         {"pwned\x07", "\x1b]0;", "\xff\xfe", "line\nbreak", "tab\there", whole_long_name.c_str()})
        EXPECT_EQ(t.output().find(raw), std::string::npos) << raw;
}

TEST(Directories, HundredThousandFilesShowTheFirstPageAndTheNotice) {
    Program r;
    for (int i = 0; i < 100000; ++i)
        r.files.file("f" + std::to_string(1000000 + i), "");
    r.start();
    ASSERT_TRUE(r.title_shown());
    r.pty->send("\r");
    ASSERT_TRUE(r.pty->wait_for_text(5, 12, "F1000000"));
    r.pty->settle(200);
    EXPECT_EQ(r.pty->row(20, 9, 65),
              "First 400 files listed, 99600 left out: use -m PATTERN to choose.");
}

TEST(Directories, MemoryStaysFlatUpToAMillionFiles) {
#ifdef SKEINPORT_SANITIZED
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory";
#endif
    long peak[2] = {0, 0};
    const int sizes[2] = {400, 1000000};
    for (int i = 0; i < 2; ++i) {
        Program r;
        for (int n = 0; n < sizes[i]; ++n)
            r.files.file("file" + std::to_string(n) + ".dat", "");
        r.start();
        ASSERT_TRUE(r.title_shown());
        r.pty->send("\r");
        ASSERT_TRUE(r.main_shown(60000));
        r.pty->settle(200);
        if (i == 1) {
            EXPECT_EQ(r.pty->row(20, 8, 66),
                      "First 400 files listed, 999600 left out: use -m PATTERN to choose.");
        }
        peak[i] = peak_rss_kb(r.program_pid());
        ASSERT_GT(peak[i], 0);
    }
    EXPECT_LT(peak[1] - peak[0], 1024) << peak[0] << " kB against " << peak[1] << " kB";
}

struct SizeCase {
    const char* name;
    std::vector<std::string> env;
    std::string setup;
    int grow_to = 0; // rows and columns the window grows to while the program runs
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class HugeTerminal : public ::testing::TestWithParam<SizeCase> {};

// The program draws 80x25 whatever the size it is told or given.
TEST_P(HugeTerminal, TakesNoMoreMemoryThanAnOrdinaryOne) {
    long peak[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        Program r;
        r.files.file("a.txt");
#ifndef SKEINPORT_SANITIZED
        // A screen's worth of cells per cell of such a terminal would fail here at once
        // instead of taking gigabytes; the sanitizer needs more address space than this.
        r.setup = "ulimit -v 524288; ";
#endif
        if (i == 1) r.setup += GetParam().setup;
        r.start("xterm-256color", i == 1 ? GetParam().env : std::vector<std::string>{});
        ASSERT_TRUE(r.title_shown());
        r.pty->send("\r");
        ASSERT_TRUE(r.main_shown());
        const int pid = r.program_pid();
        if (i == 1 && GetParam().grow_to > 0) {
            const std::string size = std::to_string(GetParam().grow_to);
            const std::string grow =
                "stty rows " + size + " cols " + size + " < /proc/" + std::to_string(pid) + "/fd/0";
            ASSERT_EQ(std::system(grow.c_str()), 0);
        }
        r.pty->settle(300);
        EXPECT_EQ(r.pty->row(5, 12, 5), "A.TXT");
        peak[i] = peak_rss_kb(pid);
        ASSERT_GT(peak[i], 0);
    }
    EXPECT_LT(peak[1] - peak[0], 2048) << peak[0] << " kB against " << peak[1] << " kB";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugeTerminal,
    ::testing::Values(SizeCase{"LinesAndColumns6000", {"LINES=6000", "COLUMNS=6000"}, ""},
                      SizeCase{"LinesAndColumns10000", {"LINES=10000", "COLUMNS=10000"}, ""},
                      SizeCase{"Window4000", {}, "stty rows 4000 cols 4000; "},
                      SizeCase{"WindowGrownTo1500", {}, "", 1500}),
    [](const ::testing::TestParamInfo<SizeCase>& test_info) { return test_info.param.name; });

// Runs the program as an unprivileged user, so that permissions bite even for root.
struct AsNobody : Program {
    void start_as_nobody() {
        for (const auto& d : {files.path(), state.path()})
            chmod(d.c_str(), 0777);
        const std::string s = state.path();
        Options o;
        o.dir = files.path();
        o.env = {"HOME=/nonexistent"};
        o.command = "stty -g > " + s +
                    "/before; setpriv --reuid=65534 --regid=65534 --clear-groups " SKEINPORT_BIN
                    "; echo $? > " +
                    s + "/status; stty -g > " + s + "/after; exec sleep 60";
        pty = std::make_unique<PtySession>(o);
    }
};

TEST(Directories, UnreadableDirectoryGivesAnEmptyCatalogue) {
    AsNobody r;
    r.files.file("secret.txt");
    r.start_as_nobody();
    chmod(r.files.path().c_str(), 0311); // may be entered, not listed
    ASSERT_TRUE(r.title_shown());
    r.pty->send("\r");
    ASSERT_TRUE(r.main_shown());
    r.pty->settle();
    EXPECT_EQ(r.pty->row(5, 12, 12), std::string(12, ' '));
    EXPECT_EQ(r.pty->cell(12, 5).bg, 6); // the empty catalogue's cyan bar
    EXPECT_EQ(r.pty->output().find("SECRET"), std::string::npos);
}

TEST(Directories, ReadOnlyDirectoryWorksAndNothingIsWritten) {
    AsNobody r;
    r.files.file("a.txt");
    r.start_as_nobody();
    chmod(r.files.path().c_str(), 0555);
    ASSERT_TRUE(r.title_shown());
    r.pty->send("\r");
    ASSERT_TRUE(r.pty->wait_for_text(5, 12, "A.TXT"));
    r.pty->send(" \x1b");
    ASSERT_TRUE(r.pty->wait_for_text(12, 38, "Y/N ?"));
    r.pty->send("y");
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(slurp(r.state.path() + "/status"), "0\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(r.files.path()), fs::directory_iterator()), 1);
}

TEST(Directories, NothingIsOpenedForWritingAnywhere) {
    if (std::system("command -v strace > /dev/null") != 0)
        GTEST_SKIP() << "strace is not installed";
    Program r;
    r.files.file("a.txt");
    const std::string s = r.state.path();
    Options o;
    o.dir = r.files.path();
    o.command = "strace -f -qq -o " + s +
                "/trace -e trace=open,openat,creat,mkdir,rename,unlink,truncate " SKEINPORT_BIN
                "; echo $? > " +
                s + "/status; stty -g > " + s + "/after; exec sleep 60";
    r.pty = std::make_unique<PtySession>(o);
    ASSERT_TRUE(r.title_shown());
    r.pty->send("\r");
    ASSERT_TRUE(r.pty->wait_for_text(5, 12, "A.TXT"));
    r.pty->send(" \r"); // a batch without a sender, its warning
    ASSERT_TRUE(r.pty->wait_for(
        [&] { return r.pty->row(9).find("not found along PATH") != std::string::npos; }));
    r.pty->send("\r\x1b");
    ASSERT_TRUE(r.pty->wait_for_text(12, 38, "Y/N ?"));
    r.pty->send("y");
    ASSERT_TRUE(r.ended());
    std::istringstream trace(slurp(s + "/trace"));
    std::string line;
    int calls = 0;
    while (std::getline(trace, line)) {
        ++calls;
        const bool writes =
            line.find("O_WRONLY") != std::string::npos ||
            line.find("O_RDWR") != std::string::npos || line.find("O_CREAT") != std::string::npos ||
            line.find("mkdir(") != std::string::npos || line.find("rename(") != std::string::npos ||
            line.find("unlink(") != std::string::npos || line.find("creat(") != std::string::npos ||
            line.find("truncate(") != std::string::npos;
        EXPECT_FALSE(writes) << line;
    }
    EXPECT_GT(calls, 0); // the trace saw the program's opens at all
}

enum class Phase { idle, exit_beeps, chime, sender };

struct SignalCase {
    int sig;
    Phase phase;
    bool big = false; // a 100x40 terminal, not 80x25
};

std::string name_of(const ::testing::TestParamInfo<SignalCase>& info) {
    static constexpr const char* phases[] = {"Idle", "ExitBeeps", "Chime", "Sender"};
    const int sig = info.param.sig;
    const std::string name = sig == SIGRTMIN   ? "RTMIN"
                             : sig == SIGRTMAX ? "RTMAX"
                                               : sigabbrev_np(sig);
    return name + "While" + phases[static_cast<int>(info.param.phase)] +
           (info.param.big ? "In100x40" : "");
}

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << "signal " << c.sig << " in phase " << static_cast<int>(c.phase);
}

class SignalRestore : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalRestore, TerminalComesBackAsItWas) {
    Sending r;
    r.files.file("a.txt");
    if (GetParam().big) {
        r.rows = 40;
        r.cols = 100;
    }
    r.start_with_sender({"SENDER_SLEEP_MS=20000"});
    PtySession& t = *r.pty;
    switch (GetParam().phase) {
    case Phase::idle:
        break;
    case Phase::exit_beeps:
        t.send("\x1b");
        ASSERT_TRUE(t.wait_for_text(10, 28, "Exit to Dos."));
        break;
    case Phase::chime:
        t.send("\r");
        ASSERT_TRUE(t.wait_for_text(8, 36, "WHOOPS!"));
        break;
    case Phase::sender:
        t.send(" \r");
        ASSERT_TRUE(t.wait_for([&] { return !slurp(r.record()).empty(); }));
        break;
    }
    const int pid = r.program_pid();
    ASSERT_GT(pid, 0);
    kill(pid, GetParam().sig);
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(slurp(r.state.path() + "/status"), std::to_string(128 + GetParam().sig) + "\n");
    EXPECT_TRUE(r.restored());
    const std::string& out = t.output();
    const auto hidden = out.rfind("\x1b[?25l"), shown = out.rfind("\x1b[?25h");
    EXPECT_TRUE(hidden == std::string::npos || (shown != std::string::npos && shown > hidden));
    EXPECT_GT(out.rfind("\x1b[?1l"), out.rfind("\x1b[?1h")); // keypad mode off
    const auto alternate_on = out.rfind("\x1b[?1049h"), alternate_off = out.rfind("\x1b[?1049l");
    ASSERT_NE(alternate_on, std::string::npos);
    EXPECT_GT(alternate_off, alternate_on); // the alternate screen is left
    t.settle(100);
    EXPECT_EQ(t.probe_state(), t.fresh_state());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, SignalRestore,
    ::testing::Values(SignalCase{SIGTERM, Phase::idle}, SignalCase{SIGHUP, Phase::idle},
                      SignalCase{SIGINT, Phase::idle}, SignalCase{SIGTERM, Phase::exit_beeps},
                      SignalCase{SIGHUP, Phase::exit_beeps}, SignalCase{SIGTERM, Phase::chime},
                      SignalCase{SIGINT, Phase::chime}, SignalCase{SIGTERM, Phase::sender},
                      SignalCase{SIGHUP, Phase::sender}, SignalCase{SIGINT, Phase::sender},
                      // every other signal whose default ends the process
                      SignalCase{SIGUSR1, Phase::idle}, SignalCase{SIGUSR2, Phase::idle},
                      SignalCase{SIGALRM, Phase::idle}, SignalCase{SIGVTALRM, Phase::idle},
                      SignalCase{SIGPROF, Phase::idle}, SignalCase{SIGXCPU, Phase::idle},
                      SignalCase{SIGXFSZ, Phase::idle}, SignalCase{SIGPOLL, Phase::idle},
                      SignalCase{SIGPWR, Phase::idle}, SignalCase{SIGSYS, Phase::idle},
                      SignalCase{SIGTRAP, Phase::idle}, SignalCase{SIGSTKFLT, Phase::idle},
                      SignalCase{SIGQUIT, Phase::idle}, SignalCase{SIGABRT, Phase::idle},
                      SignalCase{SIGSEGV, Phase::idle}, SignalCase{SIGRTMIN, Phase::idle},
                      SignalCase{SIGRTMAX, Phase::idle}, SignalCase{SIGUSR1, Phase::chime},
                      SignalCase{SIGUSR1, Phase::sender}, SignalCase{SIGALRM, Phase::sender},
                      SignalCase{SIGTERM, Phase::idle, true},
                      SignalCase{SIGSEGV, Phase::idle, true},
                      SignalCase{SIGHUP, Phase::sender, true}),
    name_of);

TEST(Signals, HangUpWhileTheSenderRunsEndsTheProgram) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_SLEEP_MS=20000"});
    r.pty->send(" \r");
    ASSERT_TRUE(r.pty->wait_for([&] { return !slurp(r.record()).empty(); }));
    const int pid = r.program_pid();
    ASSERT_GT(pid, 0);
    r.pty->hang_up();
    const auto gone = [&] {
        return !fs::exists("/proc/" + std::to_string(pid) + "/stat") ||
               slurp("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos;
    };
    ASSERT_TRUE(r.pty->wait_for(gone));
}

TEST(Signals, HangUpWhileIdleEndsTheProgramWithoutSpinning) {
    Program r;
    r.files.file("a.txt");
    // No shell between: the program itself holds the terminal, and ignores nothing.
    Options o;
    o.dir = r.files.path();
    o.command = "exec " SKEINPORT_BIN;
    r.pty = std::make_unique<PtySession>(o);
    ASSERT_TRUE(r.title_shown());
    const int pid = r.pty->pid();
    r.pty->hang_up();
    EXPECT_TRUE(r.pty->wait_exit().has_value()) << "pid " << pid << " still running";
}

TEST(Signals, SuspendAndResumeFromAJobControlShellRedrawsEverything) {
    TempDir files;
    files.file("a.txt");
    Options o;
    o.dir = files.path();
    o.command = "PS1='$ ' exec bash --norc --noprofile -i";
    PtySession t(o);
    ASSERT_TRUE(t.wait_for_text(1, 1, "$ "));
    t.send(std::string(SKEINPORT_BIN) + "\r");
    ASSERT_TRUE(t.wait_for_text(11, 33, "Skeinport v1.1"));
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    ASSERT_EQ(std::system(("pkill -TSTP -P " + std::to_string(t.pid()) + " -x skeinport").c_str()),
              0);
    ASSERT_TRUE(t.wait_for([&] { return t.output().find("Stopped") != std::string::npos; }));
    t.send("fg\r");
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    t.settle(200);
    EXPECT_EQ(t.row(24, 13, 17), "The Otter's Perch");
    EXPECT_EQ(t.cell(12, 5).bg, 6);
    EXPECT_EQ(t.row(1, 2, 2), "╔═");
}

TEST(Signals, ResizeStormEndsInACorrectScreen) {
    Program r;
    r.files.file("a.txt");
    r.start();
    r.past_title();
    for (int i = 0; i < 40; ++i)
        r.pty->resize(i % 2 ? 20 : 40, i % 3 ? 60 : 120);
    r.pty->resize(25, 80);
    r.pty->settle(500);
    EXPECT_EQ(r.pty->row(24, 13, 17), "The Otter's Perch");
    EXPECT_EQ(r.pty->row(5, 12, 5), "A.TXT");
    EXPECT_EQ(r.pty->row(1, 2, 3), "╔══");
    EXPECT_EQ(r.pty->row(25, 78, 1), "╝");
    EXPECT_EQ(r.pty->cell(12, 5).bg, 6);
}

TEST(Memory, ScriptedSessionIsCleanUnderValgrind) {
#ifdef SKEINPORT_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a sanitized binary";
#endif
    if (std::system("command -v valgrind > /dev/null") != 0)
        GTEST_SKIP() << "valgrind is not installed";
    Program r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    const std::string s = r.state.path();
    Options o;
    o.dir = r.files.path();
    o.command = "valgrind -q --error-exitcode=99 --leak-check=full "
                "--errors-for-leak-kinds=definite " SKEINPORT_BIN "; echo $? > " +
                s + "/status; stty -g > " + s + "/after; exec sleep 60";
    r.pty = std::make_unique<PtySession>(o);
    ASSERT_TRUE(r.pty->wait_for_text(11, 33, "Skeinport v1.1", 20000));
    r.pty->send("\r");
    ASSERT_TRUE(r.pty->wait_for_text(5, 12, "A.TXT", 20000));
    r.pty->send(" \x1b[C \x1b[D \x1bOP");
    ASSERT_TRUE(r.pty->wait_for_text(2, 27, "Skeinport v1.1 HELP Screen", 20000));
    r.pty->send("\r\x1b");
    ASSERT_TRUE(r.pty->wait_for_text(12, 38, "Y/N ?", 20000));
    r.pty->send("y");
    ASSERT_TRUE(r.pty->wait_for([&] { return !slurp(s + "/after").empty(); }, 30000));
    EXPECT_EQ(slurp(s + "/status"), "0\n") << r.pty->output().substr(
        r.pty->output().size() > 3000 ? r.pty->output().size() - 3000 : 0);
}

} // namespace
} // namespace e2e
