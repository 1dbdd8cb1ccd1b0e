// The status channel from shell-script senders: the bar, hostile writers, a live terminal.
#include "e2e_support.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(Channel, SlowReportsMoveTheBarAndItsFigures) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("size=4096\n"
                        "for done in 0 1024 2048 4096; do\n"
                        "  echo \"progress $done $size\" >&3; sleep 0.6\n"
                        "done\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.bar_ends_with("   0%"));
    // Row 14 follows row 13 in the same frame.
    ASSERT_TRUE(t.wait_for([&] { return r.figures().substr(0, 13) == "0 B of 4.0 KB"; }));
    ASSERT_TRUE(r.bar_ends_with("  25%"));
    ASSERT_TRUE(r.bar_ends_with("  50%"));
    EXPECT_EQ(r.bar().substr(0, 3), "█");
    EXPECT_EQ(r.bar().substr(std::size_t{21} * 3, 3), "░");
    // A rate once two lines have come, and the time left at it.
    ASSERT_TRUE(t.wait_for([&] { return r.figures().find("/s  0:0") != std::string::npos; }));
    ASSERT_TRUE(r.bar_ends_with(" 100%"));
    // Colours that read on brown, on the brown of the list area.
    const CellInfo brown = t.cell(12, 13), bar = t.cell(17, 13), text = t.cell(63, 13);
    EXPECT_EQ(bar.bg, brown.bg);
    EXPECT_EQ(text.bg, brown.bg);
    EXPECT_NE(bar.fg, text.fg);
    // The rest of the progress screen as it was.
    EXPECT_EQ(t.row(10, 18, 46), " A.TXT        ║  is now porting to your AMIGA!");
    EXPECT_EQ(t.row(16, 28, 23), " Remaining files: 0    ");
    EXPECT_EQ(t.row(12, 11, 59), std::string(59, ' '));
    ASSERT_TRUE(r.back_on_page_one());
}

struct HostileCase {
    const char* name;
    const char* script;
    const char* bar_end; // the end of row 13 once the sender has reported, "" for no bar
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, NeitherBlocksNorCorruptsTheScreen) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script(std::string(GetParam().script) + "\necho done > \"$STATE/reported\"\n"
                                                         "sleep 0.8\n");
    PtySession& t = *r.pty;
    const auto start = Clock::now();
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(t.wait_for([&] { return !slurp(r.state.path() + "/reported").empty(); }));
    t.settle(300);
    const std::string end = GetParam().bar_end;
    if (end.empty())
        EXPECT_EQ(r.bar(), std::string(47, ' '));
    else
        EXPECT_EQ(r.bar().substr(r.bar().size() - end.size()), end);
    EXPECT_EQ(t.row(10, 18, 46), " A.TXT        ║  is now porting to your AMIGA!");
    EXPECT_EQ(t.row(16, 28, 23), " Remaining files: 0    ");
    EXPECT_EQ(t.row(9, 11, 59), std::string(6, ' ') + "╔══════════════╗" + std::string(37, ' '));
    ASSERT_TRUE(r.back_on_page_one());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(
    Channel, Hostile,
    ::testing::Values(
        HostileCase{"MegabyteLine",
                    "head -c 1048576 /dev/zero | tr '\\0' x >&3; echo >&3\n"
                    "echo 'progress 1 2' >&3",
                    "  50%"},
        HostileCase{"ControlBytes",
                    "printf 'progress 1 4\\n\\033[2J\\033[31m\\033]0;t\\007\\n' >&3", "  25%"},
        HostileCase{"NumbersOutOfRange",
                    "echo 'progress 99999999999999999999 1' >&3; echo 'progress -5 10' >&3\n"
                    "echo 'progress 1e3 10' >&3",
                    ""},
        HostileCase{"DoneBeyondTotal", "echo 'progress 900 100' >&3", " 100%"},
        HostileCase{"Flood", "yes 'progress 1 3' | head -n 300000 >&3; echo 'progress 2 3' >&3",
                    "  66%"},
        HostileCase{"ClosedAtOnce", "exec 3>&-", ""},
        HostileCase{"OtherVersion", "echo 'version 2' >&3; echo 'progress 1 2' >&3", ""}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Channel, WithoutUtf8TheBarUsesTheTerminalsOwnGlyphs) {
    // xterm selects line drawing into G0; screen's entry designates it into G1 and shifts out,
    // so a frame drawn over a sender must bring that designation back too.
    for (const char* term : {"TERM=xterm-256color", "TERM=screen"}) {
        SCOPED_TRACE(term);
        Scripted r;
        r.files.file("a.txt");
        r.start_with_script("echo 'progress 1 2' >&3\nsleep 2\n", {"LANG=C", "LC_ALL=C", term});
        PtySession& t = *r.pty;
        ASSERT_TRUE(r.send_first());
        ASSERT_TRUE(r.bar_ends_with("  50%"));
        // Done is solid, a blank in reverse video; what is to do the lighter checkerboard.
        EXPECT_EQ(t.row(13, 17, 1), " ");
        EXPECT_TRUE(t.cell(17, 13).reverse);
        EXPECT_EQ(t.row(13, 58, 1), "\u2592");
        EXPECT_FALSE(t.cell(58, 13).reverse);
        EXPECT_EQ(t.row(13, 2, 1), "\u2502");                      // the frame beside it
        EXPECT_FALSE(t.cell(12, 13).reverse);                      // nothing else of the screen
        EXPECT_EQ(t.output().find("\xe2\x96"), std::string::npos); // no UTF-8 block bytes at all
    }
}

TEST(Channel, BarIsRedrawnAtMostTenTimesASecond) {
    Scripted r;
    r.files.file("a.txt");
    // About 300 lines in two seconds, each changing the bar's figures.
    r.start_with_script("i=0; while [ $i -lt 300 ]; do\n"
                        "  echo \"progress $i 300\" >&3; i=$((i+1)); sleep 0.005\n"
                        "done\n"
                        "echo done > \"$STATE/reported\"; sleep 0.5\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    const std::size_t before = t.output().size();
    const auto start = Clock::now();
    ASSERT_TRUE(t.wait_for([&] { return !slurp(r.state.path() + "/reported").empty(); }, 20000));
    t.settle(200);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A frame of the bar is well under 150 bytes; a frame a line would be twice the bound.
    EXPECT_LT(static_cast<double>(t.output().size() - before), 150 * 10 * (seconds + 1))
        << seconds << " s";
    EXPECT_NE(r.bar().find('%'), std::string::npos);
}

// Between the files of a batch; the next pass of the main loop starts from a full repaint
// whatever the senders did, since their children may write after them.
// What a sender writes goes to its own terminal: neither sender costs a repaint.
TEST(Channel, NoSenderCostsAFullRepaint) {
    for (const bool writes : {false, true}) {
        Scripted r;
        r.files.file("a.txt");
        r.files.file("b.txt");
        r.start_with_script(std::string(writes ? "printf . >&2\n" : "") +
                            "echo 'progress 1 1' >&3\n");
        PtySession& t = *r.pty;
        const std::size_t before = t.output().size();
        t.send(" \x1b[C \r");
        ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
        ASSERT_TRUE(r.back_on_page_one());
        const std::string after = t.output().substr(before);
        int clears = 0;
        for (auto at = after.find("\x1b[2J"); at != std::string::npos;
             at = after.find("\x1b[2J", at + 1))
            ++clears;
        EXPECT_EQ(clears, 0) << writes;
    }
}

TEST(Channel, FloodingSenderCostsAFewPercentOfACore) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("timeout 3 yes 'progress 1 3' >&3\n"
                        "echo 'progress 2 3' >&3; sleep 0.5\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    const int pid = r.program_pid();
    ASSERT_GT(pid, 0);
    t.settle(500);
    const long long before = cpu_ns(pid);
    const auto start = Clock::now();
    t.settle(2000);
    const double share =
        static_cast<double>(cpu_ns(pid) - before) /
        static_cast<double>(std::chrono::nanoseconds(Clock::now() - start).count());
#ifdef SKEINPORT_SANITIZED
    const double bound = 0.25; // the sanitizers parse ten times slower; reading it all is 95%
#else
    const double bound = 0.05;
#endif
    EXPECT_LT(share, bound) << share;
    EXPECT_NE(r.bar().find("33%"), std::string::npos);
    ASSERT_TRUE(r.bar_ends_with("  66%"));
}

TEST(Channel, ReasonAfterAMegabyteOfProgressArrives) {
    Scripted r;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        r.files.file(name);
    r.start_with_script("yes 'progress 1 3' | head -n 70000 >&3\n"
                        "echo \"error no room for $1\" >&3; exit 1\n");
    PtySession& t = *r.pty;
    t.send(" \x1b[C \x1b[C \r");
    const auto shown = [&](const std::string& text) {
        for (int row = 8; row <= 17; ++row)
            if (t.row(row).find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(t.wait_for([&] { return shown("3 of 3 files were not sent"); }, 20000));
    t.settle(200); // the whole warning
    for (const char* reason : {"no room for a.txt", "no room for b.txt", "no room for c.txt"})
        EXPECT_TRUE(shown(reason)) << reason;
}

TEST(Channel, InheritedChannelVariableIsReplacedForTheSender) {
    Scripted r;
    r.files.file("a.txt");
    // The environment as the sender was started with it, before a shell picks one entry.
    r.start_with_script("tr '\\0' '\\n' < /proc/$$/environ | grep '^SKEINPORT_STATUS_FD=' > "
                        "\"$STATE/seen\"\n"
                        "echo 'progress 1 2' >&3; sleep 0.5\n",
                        {"SKEINPORT_STATUS_FD=1"});
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.bar_ends_with("  50%"));
    EXPECT_EQ(slurp(r.state.path() + "/seen"), "SKEINPORT_STATUS_FD=3\n");
}

TEST(Channel, GrandchildHoldingThePipeDoesNotHoldTheBatch) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'progress 1 2' >&3\n"
                        "trap '' HUP; sleep 30 &\n" // as nohup starts it
                        "echo $! > \"$STATE/grandchild\"\n");
    const auto start = Clock::now();
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.back_on_page_one());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6)); // the chime's 3 s and no more
    const int grandchild = std::atoi(slurp(r.state.path() + "/grandchild").c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(kill(grandchild, 0), 0); // still there, still holding the pipe
    kill(grandchild, SIGKILL);
}

TEST(Channel, SenderReasonIsShownEscapedInTheWarning) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("printf 'error no room: \\033[2J needs 12 blocks\\n' >&3\nexit 1\n");
    PtySession& t = *r.pty;
    t.send(" \r"); // the sender ends at once: its progress screen may never be seen
    ASSERT_TRUE(t.wait_for([&] {
        return t.row(10).find("A.TXT: no room: \\033[2J needs 12 blocks") != std::string::npos;
    }));
    EXPECT_NE(t.row(8).find("1 of 1 file was not sent:"), std::string::npos);
}

TEST(Channel, StalledSenderLooksStalledAndSaysForHowLong) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'progress 1024 4096' >&3; sleep 0.6\n"
                        "echo 'progress 2048 4096' >&3; sleep 4.5\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    const auto says = [&](const char* text, int timeout_ms) {
        return t.wait_for([&] { return r.figures().find(text) != std::string::npos; }, timeout_ms);
    };
    ASSERT_TRUE(says("/s  0:0", 3000)); // a rate while it moves
    // No new line comes: the screen is redrawn on its own, and counts the stall on.
    ASSERT_TRUE(says("stalled for 0:02", 3000)) << r.figures();
    ASSERT_TRUE(says("stalled for 0:03", 1500)) << r.figures();
    EXPECT_EQ(r.figures().find("/s"), std::string::npos);
    EXPECT_NE(r.bar().find("  50%"), std::string::npos);
    ASSERT_TRUE(r.back_on_page_one());
}

TEST(Channel, NameSentUnderIsShownAsItGoesAndListedAtTheEnd) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'sent-as a_renamed.txt' >&3\nsleep 1\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(t.wait_for_text(12, 17, "sent as a_renamed.txt"));
    ASSERT_TRUE(t.wait_for([&] { return t.row(10, 12, 30) == "A.TXT: sent as a_renamed.txt  "; }));
    EXPECT_NE(t.row(6).find("TAKE NOTE!"), std::string::npos);
    t.settle(3500); // the chime is over, and the list stays
    EXPECT_NE(t.row(17).find("Press RETURN to go on."), std::string::npos);
    t.send("\r");
    ASSERT_TRUE(r.back_on_page_one(3000));
}

TEST(Channel, NoticePagesTurnWhileTheChimeSounds) {
    Scripted r;
    for (int i = 1; i <= 7; ++i)
        r.files.file("f" + std::to_string(i) + ".txt");
    r.start_with_script("echo \"sent-as amiga-$1\" >&3\n");
    PtySession& t = *r.pty;
    // The four files of the first row marked, then the three of the second, right to left.
    t.send(" \x1b[C \x1b[C \x1b[C \x1b[D\x1b[B \x1b[D \x1b[D \r");
    const auto prompt = [&](const char* text) {
        return t.wait_for([&] { return t.row(17).find(text) != std::string::npos; }, 8000);
    };
    ASSERT_TRUE(prompt("Press RETURN for more.")) << [&] {
        std::string all;
        for (int row = 1; row <= 25; ++row)
            all += t.row(row) + "\n";
        return all;
    }();
    const auto shown = Clock::now(); // the chime starts as the first page shows
    t.send("\r");
    ASSERT_TRUE(prompt("Press RETURN to go on."));
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text(24, 13, "The Otter's Perch"));
    // Both pages turned while the chime's 3 s went on, which ended with the notice.
    EXPECT_LT(Clock::now() - shown, std::chrono::milliseconds(2500));
}

TEST(Channel, ResizeWhileTheSenderRunsRedrawsAtOnce) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'progress 1 2' >&3\n"
                        "sleep 4\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.bar_ends_with("  50%"));
    const auto start = Clock::now();
    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for_text(1, 1, "Skeinport needs at least 80x24", 1500));
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_for(
        [&] {
            return t.row(10, 35, 29) == "is now porting to your AMIGA!" &&
                   r.bar().find("  50%") != std::string::npos &&
                   t.row(24, 13, 17) == "The Otter's Perch";
        },
        1500));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)); // while the sender still ran
}

TEST(Channel, TermEndsASenderThatIgnoresItWithinTwoSeconds) {
    Scripted r;
    r.files.file("a.txt");
    // The sender and the child it starts both ignore SIGTERM.
    r.start_with_script("trap '' TERM\n"
                        "sleep 30 &\n"
                        "echo \"$$ $!\" > \"$STATE/pids\"\n"
                        "wait\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(t.wait_for([&] { return !slurp(r.state.path() + "/pids").empty(); }));
    std::istringstream pids(slurp(r.state.path() + "/pids"));
    int sender = 0, child = 0;
    pids >> sender >> child;
    const int pid = r.program_pid();
    ASSERT_GT(pid, 0);
    const auto start = Clock::now();
    kill(pid, SIGTERM);
    ASSERT_TRUE(r.ended());
    const auto took = Clock::now() - start;
    EXPECT_GT(took, std::chrono::milliseconds(1800)); // given its time to end
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    EXPECT_EQ(slurp(r.state.path() + "/status"), "143\n");
    EXPECT_TRUE(r.restored());
    const auto gone = [](int p) {
        return kill(p, 0) != 0 ||
               slurp("/proc/" + std::to_string(p) + "/stat").find(") Z") != std::string::npos;
    };
    EXPECT_TRUE(t.wait_for([&] { return gone(sender) && gone(child); }, 1000));
}

TEST(Channel, ReferenceSenderShowsItsBarAndItsReason) {
    const std::string path = "PATH=" BUILD_DIR "/sender:/usr/bin:/bin";
    {
        TempDir drive;
        Program r;
        r.files.file("big.bin", std::string(32 << 20, 'b'));
        r.start("xterm-256color", {path, "SKEINPORT_DEST=" + drive.path()});
        r.past_title();
        PtySession& t = *r.pty;
        t.send(" \r");
        // The last file's screen stays while the chime plays, its bar full.
        ASSERT_TRUE(t.wait_for(
            [&] {
                return t.row(13, 59, 5) == " 100%" && t.row(14, 17, 18) == "32.0 MB of 32.0 MB";
            },
            20000));
        ASSERT_TRUE(t.wait_for_text(5, 12, "BIG.BIN"));
        EXPECT_EQ(fs::file_size(drive.path() + "/big.bin"), 32u << 20);
    }
    Program r;
    r.files.file("a.txt");
    r.start("xterm-256color", {path, "SKEINPORT_DEST=" + r.state.path() + "/nowhere"});
    r.past_title();
    PtySession& t = *r.pty;
    t.send(" \r");
    // Too long for one row, the reason goes on in the next.
    ASSERT_TRUE(t.wait_for([&] {
        return t.row(10).find("A.TXT: destination ") != std::string::npos &&
               t.row(11, 11, 59).find("  not exist") != std::string::npos;
    })) << t.row(10)
        << "\n"
        << t.row(11);
}

} // namespace
} // namespace e2e
