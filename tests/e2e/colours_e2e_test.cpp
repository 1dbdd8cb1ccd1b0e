// Every screen readable where the terminal has only 8 colours and bold is not brightened.
#include "e2e_support.hpp"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Every cell that holds a glyph in colours of its own shows them apart.
void expect_text_off_its_background(PtySession& t, const std::string& screen) {
    t.settle(150);
    int checked = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const CellInfo c = t.cell(col, row);
            if (c.text == " " || c.fg < 0 || c.bg < 0) continue;
            ++checked;
            EXPECT_NE(c.fg, c.bg) << screen << ": '" << c.text << "' at " << col << "," << row;
        }
    }
    EXPECT_GT(checked, 0) << screen; // the screen was drawn in colours at all
}

class EightColours : public ::testing::TestWithParam<const char*> {};

TEST_P(EightColours, EveryScreenKeepsItsTextOffItsBackground) {
    Program r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    r.start(GetParam());
    PtySession& t = *r.pty;
    ASSERT_TRUE(r.title_shown());
    expect_text_off_its_background(t, "title");
    t.send("\r");
    ASSERT_TRUE(r.main_shown());
    t.send("\r"); // nothing marked
    ASSERT_TRUE(t.wait_for_text(8, 36, "WHOOPS!"));
    expect_text_off_its_background(t, "whoops");
    ASSERT_TRUE(t.wait_for([&] { return t.row(8, 36, 7) != "WHOOPS!"; }));
    t.send(" \x1b[C"); // A.TXT marked, the cursor on B.TXT
    ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 5).bg == 6; }));
    expect_text_off_its_background(t, "main screen");
    t.send("\x1b[D"); // the cursor on the marked A.TXT
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }));
    expect_text_off_its_background(t, "marked cursor cell");
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for_text(10, 28, "Exit to Dos. Are you sure?"));
    expect_text_off_its_background(t, "exit box");
    t.send("n\x1bOP");
    ASSERT_TRUE(t.wait_for_text(2, 27, "Skeinport v1.1 HELP Screen"));
    expect_text_off_its_background(t, "help");
}

TEST_P(EightColours, TransferScreensKeepTheirTextOffTheirBackground) {
    Sending r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    r.start_with_sender({"SENDER_SLEEP_MS=1500", "SENDER_EXIT=1"}, true, GetParam());
    PtySession& t = *r.pty;
    t.send(" \x1b[C \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    expect_text_off_its_background(t, "progress");
    const auto warned = [&] {
        for (int row = 1; row <= 25; ++row)
            if (t.row(row).find("Press RETURN to go on.") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(t.wait_for(warned));
    expect_text_off_its_background(t, "failure warning");
}

INSTANTIATE_TEST_SUITE_P(Terminals, EightColours, ::testing::Values("screen", "xterm"));

// A colour as the terminal got it: a palette number, or 0xRRGGBB with `rgb`.
struct Shown {
    int fg, bg;
};

struct FormCase {
    const char* name;
    const char* term;
    std::vector<std::string> env;
    bool rgb;
    Shown highlight, list, whoops; // 15 on 3, 14 on 1, 15 on 6
    bool bold;                     // bright colours in bold
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class ColourForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ColourForms, PcColoursReachTheTerminalInItsForm) {
    const FormCase& c = GetParam();
    Program r;
    r.files.file("a.txt");
    r.files.file("b.txt");
    r.start(c.term, c.env);
    PtySession& t = *r.pty;
    // Still there once the program waits for a key: reading one draws nothing over it.
    ASSERT_TRUE(r.title_shown());
    t.settle(300);
    EXPECT_EQ(t.row(11, 33, 14), "Skeinport v1.1");
    t.send("\r");
    ASSERT_TRUE(r.main_shown());
    t.settle(100);
    const auto expect_shown = [&](int col, int row, Shown want, const char* what) {
        const CellInfo cell = t.cell(col, row);
        EXPECT_EQ(c.rgb ? cell.fg_rgb : cell.fg, want.fg) << what;
        EXPECT_EQ(c.rgb ? cell.bg_rgb : cell.bg, want.bg) << what;
        EXPECT_EQ(cell.bold, c.bold) << what;
    };
    ASSERT_TRUE(t.wait_for_text(5, 12, "A.TXT"));
    expect_shown(12, 5, c.highlight, "highlight");
    expect_shown(27, 5, c.list, "list");
    t.send("\r"); // nothing marked
    ASSERT_TRUE(t.wait_for_text(8, 36, "WHOOPS!"));
    t.settle(100);
    expect_shown(21, 10, c.whoops, "whoops");
    EXPECT_EQ(t.row(2, 33, 14), "Skeinport v1.1"); // the box and its bell leave the rest
    const std::string& out = t.output();
    EXPECT_EQ(out.find(";2;") != std::string::npos, c.rgb);
    if (!c.rgb) {
        EXPECT_EQ(out.find("38;5;") != std::string::npos, c.highlight.fg > 15);
    }
    // Too small a terminal: the notice alone, on a clear screen, and then the picture again.
    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for_text(1, 1, "Skeinport needs at least 80x24"));
    t.settle(100);
    for (int row = 2; row <= 20; ++row)
        EXPECT_EQ(t.row(row).find_first_not_of(' '), std::string::npos) << "row " << row;
    t.resize(25, 80);
    ASSERT_TRUE(r.main_shown());
    EXPECT_EQ(t.row(5, 12, 5), "A.TXT");
}

const std::string pc_colours = "SKEINPORT_PALETTE=", truecolor = "COLORTERM=truecolor";

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColourForms,
    ::testing::Values(
        FormCase{"Xterm256",
                 "xterm-256color",
                 {pc_colours},
                 false,
                 {231, 37},
                 {227, 19},
                 {231, 130},
                 false},
        FormCase{"Xterm256Truecolor",
                 "xterm-256color",
                 {pc_colours, truecolor},
                 true,
                 {0xFFFFFF, 0x00AAAA},
                 {0xFFFF55, 0x0000AA},
                 {0xFFFFFF, 0xAA5500},
                 false},
        FormCase{"Xterm256TwentyFourBit",
                 "xterm-256color",
                 {pc_colours, "COLORTERM=24bit"},
                 true,
                 {0xFFFFFF, 0x00AAAA},
                 {0xFFFF55, 0x0000AA},
                 {0xFFFFFF, 0xAA5500},
                 false},
        FormCase{"Tmux256",
                 "tmux-256color",
                 {pc_colours},
                 false,
                 {231, 37},
                 {227, 19},
                 {231, 130},
                 false},
        FormCase{"Tmux256Truecolor",
                 "tmux-256color",
                 {pc_colours, truecolor},
                 true,
                 {0xFFFFFF, 0x00AAAA},
                 {0xFFFF55, 0x0000AA},
                 {0xFFFFFF, 0xAA5500},
                 false},
        // A terminal of eight colours is taken at its word, whatever its environment says.
        FormCase{"Screen", "screen", {pc_colours, truecolor}, false, {7, 6}, {3, 4}, {7, 3}, true},
        // The terminal's own palette, as its user chose.
        FormCase{
            "OwnPalette", "xterm-256color", {truecolor}, false, {15, 6}, {11, 4}, {15, 3}, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Where nothing blinks, a marked name under the highlight would look unmarked: what blinks is
// underlined there instead, on a terminal whose terminfo has no blink or when the user says so.
TEST(Blinking, WhereNothingBlinksWhatBlinksIsUnderlined) {
    TempDir terminfo;
    // xterm-256color without its blink, compiled under a name of its own.
    const std::string compile = "infocmp -x xterm-256color | sed -e 's/^xterm-256color|/noblink|/' "
                                "-e 's/blink=[^,]*, //' | tic -x -o '" +
                                terminfo.path() + "' - 2>/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    ASSERT_NE(
        std::system(("infocmp -A '" + terminfo.path() + "' noblink | grep -q 'blink='").c_str()),
        0);
    const struct {
        const char* what;
        const char* term;
        std::vector<std::string> env;
        bool blinks;
    } cases[] = {
        {"terminfo with blink", "xterm-256color", {}, true},
        {"terminfo without blink", "noblink", {"TERMINFO=" + terminfo.path()}, false},
        {"SKEINPORT_BLINK=off", "xterm-256color", {"SKEINPORT_BLINK=off"}, false},
        {"SKEINPORT_BLINK=off in 24-bit colour",
         "xterm-256color",
         {"SKEINPORT_BLINK=off", "COLORTERM=truecolor"},
         false},
    };
    for (const auto& c : cases) {
        Program r;
        r.files.file("A.TXT");
        r.files.file("B.TXT");
        r.start(c.term, c.env);
        r.past_title();
        PtySession& t = *r.pty;
        t.send(" "); // A.TXT marked, under the highlight
        ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).blink || t.cell(12, 5).underline; }))
            << c.what;
        t.settle(100);
        const CellInfo marked = t.cell(12, 5), unmarked = t.cell(27, 5);
        EXPECT_EQ(marked.blink, c.blinks) << c.what;
        EXPECT_EQ(marked.underline, !c.blinks) << c.what;
        EXPECT_FALSE(unmarked.blink || unmarked.underline) << c.what;
        t.send("\x1b[C"); // the highlight on B.TXT, unmarked: plain
        ASSERT_TRUE(t.wait_for([&] { return t.cell(27, 5).bg != unmarked.bg; })) << c.what;
        t.settle(100);
        EXPECT_FALSE(t.cell(27, 5).blink || t.cell(27, 5).underline) << c.what;
        EXPECT_EQ(t.cell(12, 5).underline, !c.blinks) << c.what; // still marked, off the cursor
    }
}

} // namespace
} // namespace e2e
