// Senders that behave as ordinary Unix programs do, each on a terminal of its own shown in the
// progress screen's window, the user's terminal untouched by them.
#include "e2e_support.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace e2e {
namespace {

// The sender's window: screen rows 5 to 8, columns 11 to 69.
std::string window_row(PtySession& t, int n) {
    return t.row(4 + n, 11, 59);
}

bool window_shows(PtySession& t, const std::string& text) {
    for (int n = 1; n <= 4; ++n)
        if (window_row(t, n).find(text) != std::string::npos) return true;
    return false;
}

// Whether `text` shows anywhere on the screen but in the sender's window: on the bar and its
// figures, say.
bool shows_outside_window(PtySession& t, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        const std::string shown =
            row >= 5 && row <= 8 ? t.row(row, 1, 10) + " " + t.row(row, 70, 11) : t.row(row);
        if (shown.find(text) != std::string::npos) return true;
    }
    return false;
}

// Every cell of the progress screen its layout fixes: the name box, its line, the remaining
// files box, and the frame's edges beside the window.
std::vector<std::string> fixed_cells(PtySession& t) {
    std::vector<std::string> cells{t.row(4, 10, 61)};
    for (int row = 9; row <= 11; ++row)
        cells.push_back(t.row(row, 17, 47));
    for (int row = 15; row <= 17; ++row)
        cells.push_back(t.row(row, 27, 25));
    for (int row = 5; row <= 19; ++row)
        cells.push_back(t.row(row, 10, 1) + t.row(row, 70, 1));
    return cells;
}

TEST(SenderTerminal, PrintingSenderShowsInItsWindowAndNeverOnTheProgressScreen) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'progress 0 100' >&3; sleep 0.3\n"
                        "for n in 1 2 3 4 5 6; do echo \"Copying $1, part $n\"; "
                        "echo \"progress $((n * 10)) 100\" >&3; sleep 0.1; done\n"
                        "printf 'a line long enough to wrap at the edge of the window, it goes on "
                        "to the next row\\n'; echo 'progress 100 100' >&3; sleep 0.5\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(r.bar_ends_with("   0%"));
    const std::vector<std::string> fixed = fixed_cells(t);
    EXPECT_EQ(fixed[2], "║ A.TXT        ║  is now porting to your AMIGA!");
    bool intact = true;
    ASSERT_TRUE(t.wait_for([&] {
        intact = intact && fixed_cells(t) == fixed && !shows_outside_window(t, "part") &&
                 !shows_outside_window(t, "wrap");
        return window_shows(t, "to the next row");
    }));
    EXPECT_TRUE(intact);
    // The last lines in order, the long one wrapped at the window's width, the cursor's row
    // blank under them.
    EXPECT_EQ(window_row(t, 1), "Copying a.txt, part 6" + std::string(38, ' '));
    EXPECT_EQ(window_row(t, 2), "a line long enough to wrap at the edge of the window, it go");
    EXPECT_EQ(window_row(t, 3), "es on to the next row" + std::string(38, ' '));
    EXPECT_EQ(window_row(t, 4), std::string(59, ' '));
    // White on brown, as the screen's own text.
    EXPECT_EQ(t.cell(11, 5).fg, t.cell(40, 10).fg);
    EXPECT_EQ(t.cell(11, 5).bg, t.cell(40, 10).bg);
    EXPECT_TRUE(r.bar_ends_with(" 100%"));
    EXPECT_EQ(fixed_cells(t), fixed);
    ASSERT_TRUE(r.back_on_page_one());
}

TEST(SenderTerminal, PromptingSenderGetsItsAnswerEchoedAndEdited) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("printf 'Overwrite? '\n"
                        "read answer\n"
                        "printf '%s' \"$answer\" > \"$STATE/answer\"\n");
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.send_first());
    ASSERT_TRUE(t.wait_for([&] { return window_shows(t, "Overwrite? "); }));
    t.send("yse\x7f\x7f\x7fyes");
    ASSERT_TRUE(t.wait_for([&] { return window_row(t, 1).rfind("Overwrite? yes ", 0) == 0; }));
    EXPECT_EQ(t.cursor_row(), 5); // where the user types
    EXPECT_EQ(t.cursor_col(), 25);
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return !slurp(r.state.path() + "/answer").empty(); }));
    EXPECT_EQ(slurp(r.state.path() + "/answer"), "yes");
    ASSERT_TRUE(r.back_on_page_one());
    // Nothing typed for the sender came back as a key: no mark, the highlight where it was.
    EXPECT_FALSE(t.cell(12, 5).blink);
    EXPECT_EQ(t.cell(12, 5).bg, 6);
}

// What a sender does to its terminal, and what the program then does with keys.
struct OwnTerminalCase {
    const char* name;
    std::string script;                 // the sender's body; it ends once it wrote DONE
    std::string python;                 // the program it runs as $STATE/sender.py, if any
    std::string never_on_user_terminal; // bytes of the sender's that must not reach the user's
    std::function<void(Scripted&)> during = [](Scripted&) {};
    std::function<void(Scripted&)> after = [](Scripted&) {};
};

void PrintTo(const OwnTerminalCase& c, std::ostream* os) {
    *os << c.name;
}

class SenderOnItsOwnTerminal : public ::testing::TestWithParam<OwnTerminalCase> {};

TEST_P(SenderOnItsOwnTerminal, LeavesTheUsersTerminalAsItWas) {
    const OwnTerminalCase& c = GetParam();
    Scripted r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    if (!c.python.empty()) r.state.file("sender.py", c.python);
    r.start_with_script(c.script);
    PtySession& t = *r.pty;
    const std::size_t before = t.output().size();
    ASSERT_TRUE(r.send_first());
    c.during(r);
    ASSERT_TRUE(r.back_on_page_one());
    if (!c.never_on_user_terminal.empty()) {
        EXPECT_EQ(t.output().find(c.never_on_user_terminal, before), std::string::npos);
    }
    t.settle(300);
    EXPECT_EQ(t.row(5, 12, 20), "A.TXT          B.TXT");
    EXPECT_EQ(t.row(24, 13, 17), "The Otter's Perch");
    EXPECT_EQ(t.cell(12, 5).bg, 6); // the highlight: no key of the sender's moved or marked it
    EXPECT_FALSE(t.cell(12, 5).blink);
    for (int row = 1; row <= 25; ++row)
        ASSERT_FALSE(t.cell(20, row).reverse) << row;
    c.after(r);
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(12, 38, "Y/N ?"));
    t.send("y");
    ASSERT_TRUE(r.ended());
    EXPECT_TRUE(r.restored());
    EXPECT_EQ(t.probe_state(), t.fresh_state());
}

const char* const curses_sender = R"(import curses, os
def main(screen):
    screen.addstr(0, 0, "CURSES")
    screen.refresh()
    key = screen.getch()
    with open(os.environ["STATE"] + "/key", "w") as f:
        f.write(str(key))
curses.wrapper(main)
)";

// Asks the terminal for its attributes and keeps the answer.
const char* const querying_sender = R"(import os, sys, termios, tty
tty.setraw(0)
os.write(1, b"\033[c")
answer = b""
while not answer.endswith(b"c"):
    answer += os.read(0, 1)
termios.tcsetattr(0, termios.TCSANOW, termios.tcgetattr(0))
with open(os.environ["STATE"] + "/answer", "wb") as f:
    f.write(answer)
)";

INSTANTIATE_TEST_SUITE_P(
    Senders, SenderOnItsOwnTerminal,
    ::testing::Values(
        OwnTerminalCase{"IsTheSessionLeaderInTheForeground",
                        "set -- $(cut -d' ' -f5,6,8 /proc/$$/stat)\n"
                        "[ \"$1\" = \"$$\" ] && [ \"$2\" = \"$$\" ] && [ \"$1\" = \"$3\" ] && "
                        "echo yes > \"$STATE/leader\"\n",
                        "", "", [](Scripted&) {},
                        [](Scripted& r) { EXPECT_EQ(slurp(r.state.path() + "/leader"), "yes\n"); }},
        OwnTerminalCase{
            "DrawsWithCurses", "exec python3 \"$STATE/sender.py\"\n", curses_sender, "\x1b[?1049l",
            [](Scripted& r) {
                ASSERT_TRUE(r.pty->wait_for([&] { return window_shows(*r.pty, "CURSES"); }));
                r.pty->send("x");
                ASSERT_TRUE(
                    r.pty->wait_for([&] { return !slurp(r.state.path() + "/key").empty(); }));
                EXPECT_EQ(slurp(r.state.path() + "/key"), "120");
            }},
        OwnTerminalCase{"QueriesTheTerminal", "exec python3 \"$STATE/sender.py\"\n",
                        querying_sender, "\x1b[c",
                        [](Scripted& r) {
                            ASSERT_TRUE(r.pty->wait_for(
                                [&] { return !slurp(r.state.path() + "/answer").empty(); }));
                            EXPECT_EQ(slurp(r.state.path() + "/answer").rfind("\x1b[?", 0), 0u);
                        }},
        // A version query answered after the run would have opened the exit box.
        OwnTerminalCase{"AsksTheTerminalsVersionAndExits", "printf '\\033[>q'\n", "", "\x1b[>q"},
        // A click's report would have toggled a mark.
        OwnTerminalCase{"SwitchesOnTheMouse", "printf '\\033[?1000h\\033[?1006hDONE'; sleep 0.3\n",
                        "", "\x1b[?1000h"},
        OwnTerminalCase{"SetsATitle", "printf '\\033]0;A TITLE\\007DONE'; sleep 0.3\n", "",
                        "A TITLE"},
        OwnTerminalCase{"LeavesG0LineDrawing", "printf '\\033(0qqq'; sleep 0.3\n", "", "\x1b(0q"},
        OwnTerminalCase{"LeavesReverseVideo", "printf '\\033[7mreversed'; sleep 0.3\n", "",
                        "\x1b[7m"},
        OwnTerminalCase{
            "LeavesModesSet",
            "printf '\\033[?25l\\033[?7l\\033[4h\\033[?2004h\\033[?1h\\033=\\033[2;3r\\033[?6h'\n",
            "", "\x1b[2;3r"},
        OwnTerminalCase{"LeavesAChildThatPrintsAfterItsEnd",
                        "trap '' HUP; (sleep 0.5; printf '\\033[1;1HLATE LINE') &\n", "", "LATE",
                        [](Scripted&) {},
                        [](Scripted& r) {
                            r.pty->settle(700);
                            EXPECT_EQ(r.pty->output().find("LATE"), std::string::npos);
                        }}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(SenderTerminal, FailingSenderIsQuotedInTheWarning) {
    Scripted r;
    r.files.file("a.txt");
    r.start_with_script("echo 'connecting...'\n"
                        "echo 'cannot reach the Amiga: no route to host' >&2\n"
                        "echo; exit 1\n");
    ASSERT_TRUE(r.send_first());
    EXPECT_TRUE(r.pty->wait_for([&] {
        return r.pty->row(10).find("A.TXT: cannot reach the Amiga: no route to host") !=
               std::string::npos;
    })) << r.pty->row(10);
    EXPECT_NE(r.pty->row(8).find("1 of 1 file was not sent:"), std::string::npos);
}

// On a terminal that is not its controlling one the sender runs all the same.
TEST(SenderTerminal, WithoutAControllingTerminalTheSenderStillRuns) {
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
