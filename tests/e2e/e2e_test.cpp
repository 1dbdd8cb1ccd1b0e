// The built program in a pseudo-terminal: what reaches the screen, keys, exits and restore.
#include "e2e_support.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <utility>

namespace e2e {
namespace {

constexpr int blue = 4, cyan = 6, black = 0, red = 1;
constexpr int bright_white = 15, yellow = 11, light_green = 10;

TEST(Screen, MainScreenCharactersAndColoursReachTheTerminal) {
    Program r;
    r.files.file("notes.txt");
    r.files.file("BOOT.BIN");
    r.files.file("Map.Dat");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    ASSERT_TRUE(t.wait_for_text(5, 12, "BOOT.BIN       MAP.DAT        NOTES.TXT"));
    EXPECT_EQ(t.row(1, 2, 3), "╔══");
    EXPECT_EQ(t.row(23, 1, 3), " ╠═");
    EXPECT_EQ(t.row(23, 77, 4), "═╣  ");
    EXPECT_EQ(t.row(2, 33, 14), "Skeinport v1.1");
    EXPECT_EQ(t.cell(33, 2).fg, light_green);
    EXPECT_EQ(t.cell(33, 2).bg, black);
    const CellInfo highlighted = t.cell(12, 5);
    EXPECT_EQ(highlighted.fg, bright_white);
    EXPECT_EQ(highlighted.bg, cyan);
    EXPECT_EQ(t.cell(23, 5).bg, cyan); // the highlight spans all 12 cells
    EXPECT_EQ(t.cell(24, 5).bg, blue);
    EXPECT_EQ(t.cell(27, 5).fg, yellow);
    EXPECT_EQ(t.cell(27, 5).bg, blue);
    EXPECT_EQ(t.cell(3, 24).bg, blue);
    EXPECT_EQ(t.cell(13, 24).fg, bright_white);
    EXPECT_EQ(t.cell(80, 12).bg, black);
    EXPECT_FALSE(highlighted.blink);
    EXPECT_EQ(t.cursor_col(), 12);
    EXPECT_EQ(t.cursor_row(), 5);
}

// Under the F1 hint, the real name of a highlighted alias, escaped as every shown name is.
TEST(Screen, HighlightedAliasShowsItsRealNameUnderTheHint) {
    Program r;
    r.files.file("a.txt");
    r.files.file("bad\x1b[2Jname.txt");
    r.files.file("Turrican (1990)(Rainbow Arts)[cr].adf");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    const std::string blank(75, ' ');
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    EXPECT_EQ(t.row(22, 3, 75), blank);
    t.send("\x1b[C");
    ASSERT_TRUE(t.wait_for_text(22, 31, "bad\\033[2Jname.txt"));
    EXPECT_EQ(t.cell(31, 22).bg, black);
    t.send("\x1b[C");
    ASSERT_TRUE(t.wait_for_text(22, 22, "Turrican (1990)(Rainbow Arts)[cr].adf"));
    t.send("\x1b[C"); // round to A.TXT, whose name is its own
    ASSERT_TRUE(t.wait_for([&] { return t.row(22, 3, 75) == blank; }));
    EXPECT_EQ(t.row(5, 12, 5), "A.TXT");
}

TEST(Screen, EightColourTerminalShowsBrightColoursAsBold) {
    Program r;
    r.files.file("A.TXT");
    r.start("screen");
    r.past_title();
    PtySession& t = *r.pty;
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    EXPECT_EQ(t.cell(12, 5).fg, 7);
    EXPECT_TRUE(t.cell(12, 5).bold);
    EXPECT_EQ(t.cell(12, 5).bg, cyan);
    EXPECT_EQ(t.cell(33, 2).fg, 2);
    EXPECT_TRUE(t.cell(33, 2).bold);
    EXPECT_EQ(t.row(1, 2, 2), "╔═");
}

TEST(Screen, WithoutUtf8TheBoxesUseTheTerminalsLineDrawing) {
    Program r;
    r.files.file("A.TXT");
    r.start("xterm-256color", {"LANG=C", "LC_ALL=C"});
    r.past_title();
    PtySession& t = *r.pty;
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    // The DEC line-drawing set, which the emulator shows as single lines.
    EXPECT_EQ(t.row(1, 2, 3), "┌──");
    EXPECT_EQ(t.row(23, 2, 2), "├─");
    EXPECT_EQ(t.row(2, 2, 1), "│");
    EXPECT_EQ(t.output().find("\xe2\x95"), std::string::npos); // no UTF-8 box bytes at all
}

TEST(Screen, TitleScreenBlinksTheProductNameAndParksTheCursor) {
    Program r;
    r.start();
    ASSERT_TRUE(r.title_shown());
    PtySession& t = *r.pty;
    t.settle();
    EXPECT_TRUE(t.cell(33, 11).blink);
    EXPECT_EQ(t.cell(33, 11).fg, bright_white);
    EXPECT_EQ(t.cell(33, 11).bg, black);
    EXPECT_EQ(t.cell(5, 5).bg, cyan);
    EXPECT_EQ(t.cell(80, 5).bg, -1); // column 80 keeps the terminal's own look
    EXPECT_EQ(t.cursor_col(), 33);
    EXPECT_EQ(t.cursor_row(), 11);
}

TEST(Exit, EscThenNShowsPageOneAgain) {
    Program r;
    r.files.file("A.TXT");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(10, 28, "Exit to Dos. Are you sure?"));
    EXPECT_EQ(t.cell(28, 10).bg, red);
    t.send("n");
    ASSERT_TRUE(t.wait_for([&] { return t.row(10, 28, 26) == std::string(26, ' '); }));
    EXPECT_EQ(t.cell(28, 10).bg, blue);
    EXPECT_EQ(t.row(8, 10, 1), "║"); // the list box's edge stays; the exit box's is gone
    EXPECT_EQ(t.row(8, 24, 1), " ");
}

TEST(Exit, EscAloneOpensTheBoxAtOnce) {
    Program r;
    r.start();
    r.past_title();
    const auto start = std::chrono::steady_clock::now();
    r.pty->send("\x1b");
    ASSERT_TRUE(r.pty->wait_for_text(10, 28, "Exit to Dos."));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_LT(ms, 400);
}

TEST(Exit, EscThenYLeavesTheFarewellAndRestoresTheTerminal) {
    Program r;
    r.files.file("A.TXT");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(12, 38, "Y/N ?"));
    t.send("y");
    ASSERT_TRUE(r.ended());
    ASSERT_TRUE(t.wait_for_text(3, 59, "PROMPT"));
    EXPECT_EQ(slurp(r.state.path() + "/status"), "0\n");
    EXPECT_EQ(slurp(r.state.path() + "/after"), slurp(r.state.path() + "/before"));
    EXPECT_EQ(t.row(2, 20, 39), "Thank you for using Vantorell Products!");
    EXPECT_EQ(t.cell(20, 2).fg, yellow);
    EXPECT_EQ(t.cell(20, 2).bg, black);
    EXPECT_EQ(t.cell(5, 10).bg, black);
    EXPECT_EQ(t.cell(80, 25).bg, black);
    EXPECT_EQ(t.row(1), std::string(80, ' '));
    // The shell's output after the program comes in plain colours.
    EXPECT_EQ(t.cell(59, 3).fg, -1);
    EXPECT_EQ(t.cell(59, 3).bg, -1);
    const std::string& out = t.output();
    const auto hidden = out.rfind("\x1b[?25l"), shown = out.rfind("\x1b[?25h");
    EXPECT_TRUE(hidden == std::string::npos || (shown != std::string::npos && shown > hidden));
    const auto keypad_on = out.rfind("\x1b[?1h"), keypad_off = out.rfind("\x1b[?1l");
    ASSERT_NE(keypad_off, std::string::npos);
    EXPECT_TRUE(keypad_on == std::string::npos || keypad_on < keypad_off);
}

TEST(Exit, FarewellLeavesTheCursorAfterItsLineWithOrWithoutABatch) {
    for (const bool batch : {false, true}) {
        Scripted r;
        r.files.file("a.txt");
        r.start_with_script("exit 0\n");
        PtySession& t = *r.pty;
        if (batch) {
            ASSERT_TRUE(r.send_first());
            ASSERT_TRUE(r.back_on_page_one());
        }
        t.send("\x1b");
        ASSERT_TRUE(t.wait_for_text(12, 38, "Y/N ?"));
        t.send("y");
        ASSERT_TRUE(r.ended());
        // The shell goes on where the farewell's line feed left the cursor: column 59, row 3.
        EXPECT_TRUE(t.wait_for_text(3, 59, "PROMPT")) << batch << "\n"
                                                      << t.row(1) << "\n"
                                                      << t.row(3);
        EXPECT_EQ(t.row(1), std::string(80, ' ')) << batch;
        EXPECT_EQ(t.row(2, 20, 39), "Thank you for using Vantorell Products!") << batch;
    }
}

TEST(Exit, EscThenYLeavesTheTerminalAsItWasFoundAtAnySize) {
    for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{40, 100}}) {
        Program r;
        r.rows = rows;
        r.cols = cols;
        r.start();
        r.past_title();
        r.pty->send("\x1b");
        ASSERT_TRUE(r.pty->wait_for_text(12, 38, "Y/N ?"));
        r.pty->send("y");
        ASSERT_TRUE(r.ended());
        r.pty->settle(100);
        EXPECT_EQ(r.pty->probe_state(), r.pty->fresh_state()) << rows << "x" << cols;
    }
}

TEST(Exit, SignalsGiveTheTerminalAndTheShellsScreenBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        Program r;
        r.setup = "printf 'shell line one\\nshell line two\\n'; ";
        r.start();
        ASSERT_TRUE(r.title_shown());
        // The program is the shell's child; signal it, not the shell.
        const std::string pids = std::to_string(r.pty->pid());
        ASSERT_EQ(std::system(
                      ("pkill -" + std::to_string(sig) + " -P " + pids + " -x skeinport").c_str()),
                  0);
        ASSERT_TRUE(r.ended()) << sig;
        EXPECT_EQ(slurp(r.state.path() + "/status"), std::to_string(128 + sig) + "\n");
        EXPECT_EQ(slurp(r.state.path() + "/after"), slurp(r.state.path() + "/before")) << sig;
        // Off the alternate screen, the shell's screen is as it was before the start, and the
        // shell goes on under its lines (its word on the signal first, for some).
        PtySession& t = *r.pty;
        int prompt_row = 0;
        ASSERT_TRUE(t.wait_for([&] {
            for (prompt_row = 3; prompt_row <= 5; ++prompt_row)
                if (t.row(prompt_row).find("PROMPT") != std::string::npos) return true;
            return false;
        })) << sig
            << "\n"
            << t.row(1) << "\n"
            << t.row(3);
        EXPECT_EQ(t.row(1), "shell line one" + std::string(66, ' ')) << sig;
        EXPECT_EQ(t.row(2), "shell line two" + std::string(66, ' ')) << sig;
        for (int row = prompt_row + 1; row <= 25; ++row)
            EXPECT_EQ(t.row(row), std::string(80, ' ')) << sig << " row " << row;
    }
}

TEST(Start, NotATerminalIsOneClearLineAndStatusOne) {
    TempDir d;
    const std::string cmd =
        std::string(SKEINPORT_BIN) + " < /dev/null > " + d.path() + "/out 2> " + d.path() + "/err";
    const int st = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(slurp(d.path() + "/err"),
              "skeinport: standard input and output must be a terminal\n");
    EXPECT_EQ(slurp(d.path() + "/out"), "");
}

TEST(Start, UnknownTermIsOneClearLineAndStatusOne) {
    Program r;
    r.start("no-such-terminal");
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(slurp(r.state.path() + "/status"), "1\n");
    EXPECT_NE(r.pty->output().find("skeinport: unknown terminal type 'no-such-terminal'"),
              std::string::npos);
    EXPECT_EQ(slurp(r.state.path() + "/after"), slurp(r.state.path() + "/before"));
}

TEST(Start, TwentyFourRowTerminalShowsTheTopRowsAndWorks) {
    Program r;
    r.files.file("A.TXT");
    r.start();
    r.pty->resize(24, 80);
    r.pty->settle(100);
    r.pty->send("\r");
    ASSERT_TRUE(r.main_shown());
    EXPECT_EQ(r.pty->row(5, 12, 5), "A.TXT");
    EXPECT_EQ(r.pty->row(23, 2, 1), "╠");
}

TEST(Start, TooSmallTerminalSaysSoAndKeepsKeysUntilItFits) {
    Program r;
    r.files.file("A.TXT");
    r.start();
    ASSERT_TRUE(r.title_shown());
    r.pty->resize(20, 60);
    ASSERT_TRUE(
        r.pty->wait_for_text(1, 1, "Skeinport needs at least 80x24; this terminal is 60x20."));
    r.pty->send("\r");
    r.pty->settle(200);
    r.pty->resize(25, 80);
    ASSERT_TRUE(r.main_shown()); // the RETURN typed meanwhile was kept
    EXPECT_EQ(r.pty->row(5, 12, 5), "A.TXT");
}

TEST(Keys, ArrowsPageKeysAndSpaceMoveAndMark) {
    Program r;
    for (int i = 1; i <= 60; ++i)
        r.files.file("f" + std::to_string(100 + i) + ".txt");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1b[B"); // Down, normal cursor mode
    t.send(" ");
    t.send("\x1bOC"); // Right, application cursor mode
    ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 6).bg == cyan; }));
    t.settle();
    EXPECT_EQ(t.row(6, 12, 8), "F105.TXT");
    EXPECT_TRUE(t.cell(12, 6).blink);
    EXPECT_EQ(t.cell(12, 6).fg, bright_white);
    EXPECT_EQ(t.cell(12, 6).bg, blue);
    EXPECT_EQ(t.cell(27, 6).fg, bright_white);
    EXPECT_FALSE(t.cell(27, 6).blink);
    EXPECT_EQ(t.cell(12, 5).fg, yellow); // the first cell lost its highlight
    t.send("\x1b[6~");                   // PAGE-DOWN
    ASSERT_TRUE(t.wait_for_text(5, 12, "F157.TXT"));
    t.send("\x1b[4~"); // END
    ASSERT_TRUE(t.wait_for([&] { return t.cell(57, 5).bg == cyan; }));
    t.send("\x1b[5~"); // PAGE-UP
    ASSERT_TRUE(t.wait_for_text(5, 12, "F101.TXT"));
    t.settle();
    EXPECT_TRUE(t.cell(12, 6).blink); // the mark is still there
    t.send("\x1b[F");                 // END, another variant
    ASSERT_TRUE(t.wait_for([&] { return t.cell(57, 18).bg == cyan; }));
    t.send("\x1bOH"); // HOME
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == cyan; }));
}

TEST(Keys, UnknownSequenceIsDroppedWholeNotTakenForEsc) {
    Program r;
    r.files.file("A.TXT");
    r.files.file("B.TXT");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1b[99;5~\x1b[1;5P\x1bOC"); // two unknown sequences, then Right
    ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 5).bg == cyan; }));
    t.settle(300);
    EXPECT_EQ(t.row(10, 28, 4), "    ");
}

struct Report {
    const char* what;
    const char* bytes;
    bool while_busy; // arriving during the chime, read after it
    const char* term = "xterm-256color";
};

void PrintTo(const Report& r, std::ostream* os) {
    *os << r.what << (r.while_busy ? " while busy" : "") << " on " << r.term;
}

class TerminalReport : public ::testing::TestWithParam<Report> {};

// Replies to a sender's queries, or reports the terminal sends unasked, swallowed whole.
TEST_P(TerminalReport, IsNoKey) {
    Program r;
    r.files.file("A.TXT");
    r.files.file("B.TXT");
    r.start(GetParam().term);
    r.past_title();
    PtySession& t = *r.pty;
    if (GetParam().while_busy) {
        t.send("\r");
        ASSERT_TRUE(t.wait_for_text(8, 36, "WHOOPS!"));
        t.send(GetParam().bytes);
        ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT", 8000));
    } else {
        t.send(GetParam().bytes);
    }
    // Then Right: the highlight moves, and nothing else happened.
    t.send("\x1b[C");
    ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 5).bg == cyan; }));
    t.settle(100);
    EXPECT_FALSE(t.cell(12, 5).blink);   // no mark toggled
    EXPECT_EQ(t.row(10, 28, 4), "    "); // no exit box
}

const Report reports[] = {
    {"CursorPosition", "\x1b[12;40R", false},
    {"Dcs", "\x1bP1$r0;1 q\x1b\\", false},
    {"OscEndedByBel", "\x1b]11;rgb:0000/0000/aaaa\x07", false},
    {"OscEndedBySt", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", false},
    {"Focus", "\x1b[I\x1b[O", false},
    {"X10Mouse", "\x1b[M !!\x1b[M#!!", false},
    {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5m", false},
    {"UrxvtMouse", "\x1b[32;10;5M", false},
    {"CursorPosition", "\x1b[12;40R", true},
    {"Dcs", "\x1bP1$r0;1 q\x1b\\", true},
    {"OscEndedByBel", "\x1b]11;rgb:0000/0000/aaaa\x07", true},
    {"X10Mouse", "\x1b[M !!\x1b[M#!!", true},
    {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5m", true},
    {"TerminalVersion", "\x1b[>41;390;0c\x1bP>|XTerm(390)\x1b\\", true},
    // where terminfo names the oldest mouse report's start as a key (kmous)
    {"X10MouseOnScreen", "\x1b[M !!\x1b[M#!!", false, "screen"},
    {"SgrMouseOnScreen", "\x1b[<0;10;5M\x1b[<0;10;5m", false, "screen"},
    {"X10MouseOnScreen", "\x1b[M !!\x1b[M#!!", true, "screen"},
};

INSTANTIATE_TEST_SUITE_P(Keys, TerminalReport, ::testing::ValuesIn(reports),
                         [](const ::testing::TestParamInfo<Report>& p) {
                             return std::string(p.param.what) +
                                    (p.param.while_busy ? "WhileBusy" : "");
                         });

TEST(Keys, AltWithALetterOrDigitIsIgnoredNotTakenForEsc) {
    Program r;
    r.files.file("A.TXT");
    r.files.file("B.TXT");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1bx\x1bY\x1by\x1b"
           "1\x1b[C"); // Alt+x, Alt+Y (both cases), Alt+1, then Right
    ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 5).bg == cyan; }));
    t.settle(300);
    EXPECT_EQ(t.row(10, 28, 4), "    "); // no exit box
    EXPECT_EQ(slurp(r.state.path() + "/after"), "");
}

TEST(Keys, F1ShowsHelpAndReturnComesBackToAFreshPageOne) {
    Program r;
    r.files.file("A.TXT");
    r.files.file("B.TXT");
    r.start();
    r.past_title();
    PtySession& t = *r.pty;
    t.send("\x1b[C \x1bOP"); // Right, mark B.TXT, F1
    ASSERT_TRUE(t.wait_for_text(2, 27, "Skeinport v1.1 HELP Screen"));
    t.settle();
    EXPECT_TRUE(t.cell(25, 24).blink);
    EXPECT_EQ(t.cell(25, 24).fg, red);
    EXPECT_EQ(t.cell(80, 10).bg, black);
    EXPECT_EQ(t.cell(79, 10).bg, cyan);
    EXPECT_EQ(t.cursor_col(), 31);
    EXPECT_EQ(t.cursor_row(), 24);
    t.send("x\x1b[A\r");
    ASSERT_TRUE(r.main_shown());
    t.settle();
    EXPECT_EQ(t.cell(12, 5).bg, cyan);
    EXPECT_FALSE(t.cell(27, 5).blink); // the mark is gone and nothing was sent
    EXPECT_EQ(t.row(10, 36, 7), "       ");
}

TEST(Keys, CtrlCIsAnOrdinaryKey) {
    Program r;
    r.start();
    r.past_title();
    r.pty->send("\x03");
    r.pty->settle(300);
    EXPECT_EQ(r.pty->row(24, 13, 17), "The Otter's Perch");
    EXPECT_EQ(slurp(r.state.path() + "/after"), "");
}

} // namespace
} // namespace e2e
