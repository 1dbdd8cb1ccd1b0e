// Senders that behave as ordinary Unix programs do, sharing the terminal with the program.
#include "e2e_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace e2e {
namespace {

struct LentCase {
    const char* name;
    std::string script; // the sender's body
    // While the sender runs, from its progress screen on; then once page 1 is back.
    std::function<void(Scripted&)> during = [](Scripted&) {};
    std::function<void(Scripted&)> after = [](Scripted&) {};
};

void PrintTo(const LentCase& c, std::ostream* os) {
    *os << c.name;
}

class SenderSharingTheTerminal : public ::testing::TestWithParam<LentCase> {};

TEST_P(SenderSharingTheTerminal, LeavesTheScreenAndTheTerminalSound) {
    Scripted r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    r.start_with_script(GetParam().script);
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    GetParam().during(r);
    ASSERT_TRUE(r.back_on_page_one());
    t.settle(300);
    // Page 1 as a pass draws it on a screen known to be blank.
    EXPECT_EQ(t.row(1, 2, 3), "╔══");
    EXPECT_EQ(t.row(5, 12, 20), "A.TXT          B.TXT");
    EXPECT_EQ(t.row(24, 13, 17), "The Otter's Perch");
    EXPECT_EQ(t.cell(12, 5).bg, 6);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_FALSE(t.cell(col, row).reverse) << col << "," << row;
    GetParam().after(r);
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(12, 38, "Y/N ?"));
    t.send("y");
    ASSERT_TRUE(r.ended());
    EXPECT_TRUE(r.restored());
    EXPECT_EQ(t.probe_state(), t.fresh_state());
}

INSTANTIATE_TEST_SUITE_P(
    Senders, SenderSharingTheTerminal,
    ::testing::Values(
        LentCase{"InTheForegroundFromItsStart",
                 "set -- $(cut -d' ' -f5,8 /proc/$$/stat)\n"
                 "[ \"$1\" = \"$2\" ] && echo yes > \"$STATE/foreground\"\n",
                 [](Scripted&) {},
                 [](Scripted& r) { EXPECT_EQ(slurp(r.state.path() + "/foreground"), "yes\n"); }},
        LentCase{"TakesTheForegroundAndExits", "SENDER_TAKE_FOREGROUND=1 exec " FAKE_SENDER "\n",
                 [](Scripted&) {},
                 [](Scripted& r) {
                     // Keys still come, and waiting for them costs nothing.
                     const int pid = r.program_pid();
                     const long long before = cpu_ns(pid);
                     r.pty->send("\x1b[C");
                     EXPECT_TRUE(r.pty->wait_for([&] { return r.pty->cell(27, 5).bg == 6; }));
                     r.pty->settle(1000);
                     EXPECT_LT(cpu_ns(pid) - before, 100'000'000);
                 }},
        LentCase{"PrintsBetweenProgressLines",
                 "echo 'progress 0 100' >&3; sleep 0.4\n"
                 "echo \"Copying $1...\"; echo 'progress 10 100' >&3; sleep 0.6\n",
                 [](Scripted& r) {
                     ASSERT_TRUE(r.bar_ends_with("   0%"));
                     const std::string left = r.pty->row(13, 1, 16);
                     ASSERT_TRUE(r.bar_ends_with("  10%"));
                     r.pty->settle(100);
                     EXPECT_EQ(r.pty->row(13, 1, 16), left);
                     EXPECT_EQ(r.bar().substr(0, 3), "█");
                 }},
        LentCase{"LeavesAChildThatPrintsAfterItsEnd",
                 "(sleep 0.5; printf '\\033[1;1HLATE LINE') &\n", [](Scripted&) {},
                 [](Scripted& r) {
                     for (int row = 1; row <= 25; ++row)
                         EXPECT_EQ(r.pty->row(row).find("LATE"), std::string::npos) << row;
                 }},
        LentCase{"LeavesAChildThatPrintsWhileTheProgramWaitsForAKey",
                 "(sleep 4.5; printf '\\033[5;12HLATE LINE') &\n", [](Scripted&) {},
                 [](Scripted& r) {
                     r.pty->settle(2500);
                     for (int row = 1; row <= 25; ++row)
                         EXPECT_EQ(r.pty->row(row).find("LATE"), std::string::npos) << row;
                     r.pty->send("\x1b[C");
                     ASSERT_TRUE(r.pty->wait_for([&] { return r.pty->cell(27, 5).bg == 6; }));
                     r.pty->send("\x1b[D");
                     ASSERT_TRUE(r.pty->wait_for([&] { return r.pty->cell(12, 5).bg == 6; }));
                     EXPECT_EQ(r.pty->row(5, 12, 20), "A.TXT          B.TXT");
                 }},
        LentCase{"LeavesReverseVideo", "printf '\\033[7mreversed'\n"},
        LentCase{"LeavesG0LineDrawing", "printf '\\033(0'\n"},
        LentCase{"LeavesG1LineDrawingShiftedIn", "printf '\\033)0\\016'\n"},
        LentCase{"LeavesModesSet",
                 "printf '\\033[?25l\\033[?7l\\033[?1000h\\033[4h\\033[?2004h\\033[?1h\\033='\n"
                 "printf '\\033[3;10r\\033[?6h'\n"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A child of the sender takes the foreground after the run: the next key's read fails, and
// the program ends as on a hang-up instead of spinning on it.
TEST(SenderSharingTheTerminal, ForegroundLostForGoodEndsTheProgramAsAHangUp) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("(sleep 0.3; SENDER_TAKE_FOREGROUND=1 exec " FAKE_SENDER
                        " < /dev/tty) &\n");
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.back_on_page_one());
    r.pty->send("\x1b[C");
    ASSERT_TRUE(r.pty->wait_for([&] { return !slurp(r.state.path() + "/status").empty(); }));
    EXPECT_EQ(slurp(r.state.path() + "/status"), "129\n");
}

// On a terminal that is not its controlling one there is no foreground to lend; the sender
// runs all the same.
TEST(SenderSharingTheTerminal, WithoutAControllingTerminalTheSenderStillRuns) {
    Sending r;
    r.launcher = "setsid -w ";
    r.files.file("a.txt");
    r.start_with_sender();
    r.pty->send(" \r");
    ASSERT_TRUE(r.pty->wait_for([&] { return !slurp(r.record()).empty(); }));
    r.pty->settle(3500); // the chime, then page 1
    EXPECT_EQ(r.pty->row(5, 12, 5), "A.TXT");
    EXPECT_EQ(r.pty->output().find("not sent"), std::string::npos);
}

} // namespace
} // namespace e2e
