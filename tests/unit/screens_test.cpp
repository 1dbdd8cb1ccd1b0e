// Boxes and the fixed screens, cell by cell and against golden screens.
#include "app/main_frame.hpp"
#include "app/title_screen.hpp"
#include "catalogue/page_display.hpp"
#include "golden.hpp"
#include "screen/box.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;
using test::Session;
using namespace test::keys;

TEST(Border, OneRowInteriorGetsOneRowOfSidesAndKeepsItsText) {
    Console con;
    con.gotoxy(3, 24);
    con.cputs("kept text");
    con.textcolor(14);
    border(con, 2, 23, 78, 25);
    EXPECT_EQ(row_text(con, 24, 1, 12), " ║kept text ");
    EXPECT_EQ(row_text(con, 24, 78, 1), "║");
    EXPECT_EQ(row_text(con, 23, 2, 3), "╔══");
    EXPECT_EQ(row_text(con, 25, 76, 3), "══╝");
    EXPECT_EQ(colour_at(con, 5, 24), "7 on 0"); // the interior keeps its own colours too
    EXPECT_EQ(colour_at(con, 2, 24), "14 on 0");
}

TEST(Border, DrawsRelativeToTheWindowAndLeavesTheCursorAfterTheLastCharacter) {
    Console con;
    con.window(11, 5, 69, 19);
    border(con, 14, 4, 46, 10);
    EXPECT_EQ(row_text(con, 8, 24, 1), "╔");
    EXPECT_EQ(row_text(con, 14, 56, 1), "╝");
    EXPECT_EQ(con.wherex(), 47);
    EXPECT_EQ(con.wherey(), 9);
}

TEST(MainFrame, MatchesGoldenScreen) {
    Console con;
    draw_main_frame(con);
    EXPECT_TRUE(test::matches_golden(con, "main_frame"));
}

TEST(MainFrame, DividerJoinsTheEdgesAndTheStatusLineFillsItsRow) {
    Console con;
    draw_main_frame(con);
    EXPECT_EQ(row_text(con, 23, 2, 1), "╠");
    EXPECT_EQ(row_text(con, 23, 78, 1), "╣");
    for (int col = 3; col <= 77; ++col)
        EXPECT_EQ(row_text(con, 23, col, 1), "═") << col;
    for (int row = 2; row <= 24; ++row) {
        if (row == 23) continue;
        EXPECT_EQ(row_text(con, row, 2, 1), "║") << row;
        EXPECT_EQ(row_text(con, row, 78, 1), "║") << row;
    }
    EXPECT_EQ(row_text(con, 24, 3, 75),
              "          The Otter's Perch  555-555-0142  750 Megs HST Amiga/IBM          ");
    EXPECT_EQ(colour_at(con, 3, 24), "15 on 1");
    EXPECT_EQ(colour_at(con, 77, 24), "15 on 1");
    EXPECT_EQ(colour_at(con, 78, 24), "14 on 0");
    EXPECT_EQ(row_text(con, 2, 33, 14), "Skeinport v1.1");
    EXPECT_EQ(colour_at(con, 33, 2), "10 on 0");
    EXPECT_EQ(row_text(con, 21, 23, 36), "Press F1 KEY for help with commands.");
    EXPECT_EQ(colour_at(con, 23, 21), "12 on 0");
    EXPECT_EQ(colour_at(con, 29, 21), "15 on 0");
    EXPECT_EQ(colour_at(con, 36, 21), "12 on 0");
    EXPECT_EQ(colour_at(con, 10, 4), "15 on 1");
    EXPECT_EQ(colour_at(con, 11, 5), "1 on 1");
    EXPECT_EQ(colour_at(con, 69, 18), "1 on 1");
    for (int col : {1, 79, 80})
        EXPECT_EQ(colour_at(con, col, 12), "14 on 0");
    EXPECT_EQ(con.cursor_col(), 11);
    EXPECT_EQ(con.cursor_row(), 5);
}

TEST(MainFrame, NameOnTheListWindowsLastPageRowNeitherScrollsNorBreaksTheEdge) {
    Console con;
    draw_main_frame(con);
    con.gotoxy(47, 14);
    con.cprintf("%s\n", "LAST.TXT    ");
    EXPECT_EQ(row_text(con, 18, 57, 12), "LAST.TXT    ");
    EXPECT_EQ(
        row_text(con, 19, 10, 61), "╚" + [] {
            std::string s;
            for (int i = 0; i < 59; ++i)
                s += "═";
            return s;
        }() + "╝");
    EXPECT_EQ(row_text(con, 4, 10, 1), "╔");
    EXPECT_EQ(con.wherey(), 15);
}

TEST(TitleScreen, MatchesGoldenScreenWithColumn80Untouched) {
    Session s;
    s.run();
    EXPECT_TRUE(test::matches_golden(s.con, "title"));
    for (int row = 1; row <= 25; ++row)
        EXPECT_TRUE(s.con.at(80, row).pristine) << row;
    EXPECT_EQ(row_text(s.con, 11, 32, 16), " Skeinport v1.1 ");
    EXPECT_EQ(colour_at(s.con, 32, 11), "143 on 0");
    EXPECT_EQ(colour_at(s.con, 31, 10), "14 on 0");
    EXPECT_EQ(row_text(s.con, 15, 26, 29), "To contact Night Ferrier call");
    EXPECT_EQ(colour_at(s.con, 37, 15), "15 on 3");
    EXPECT_EQ(colour_at(s.con, 26, 15), "0 on 3");
    EXPECT_EQ(row_text(s.con, 18, 34, 13), "(555)555-0142");
    EXPECT_EQ(row_text(s.con, 20, 33, 15), "Fido 1:2320/105");
    EXPECT_EQ(s.con.cursor_col(), 33);
    EXPECT_EQ(s.con.cursor_row(), 11);
}

struct TitleKey {
    std::vector<int> codes;
    bool ends_wait;
};

void PrintTo(const TitleKey& k, std::ostream* os) {
    *os << "codes " << ::testing::PrintToString(k.codes);
}

class TitleWait : public ::testing::TestWithParam<TitleKey> {};

TEST_P(TitleWait, OnlyReturnEscAndSpaceLeaveIt) {
    Session s;
    s.os.names = {"A.B"};
    s.os.press({GetParam().codes});
    s.run();
    EXPECT_EQ(s.os.directory_reads, GetParam().ends_wait ? 1 : 0);
    EXPECT_EQ(row_text(s.con, 11, 32, 16) == " Skeinport v1.1 ", !GetParam().ends_wait);
    EXPECT_EQ(row_text(s.con, 24, 13, 17) == "The Otter's Perch", GetParam().ends_wait);
    // The screen alone returns the key that ended its wait, the last code pressed.
    Console con;
    test::FakePlatform os{con};
    os.press({GetParam().codes});
    if (GetParam().ends_wait)
        EXPECT_EQ(title_screen(con, os), GetParam().codes.back());
    else
        EXPECT_THROW(title_screen(con, os), test::OutOfKeys);
}

INSTANTIATE_TEST_SUITE_P(Keys, TitleWait,
                         ::testing::Values(TitleKey{enter, true}, TitleKey{esc, true},
                                           TitleKey{space, true}, TitleKey{{'a'}, false},
                                           TitleKey{{'7'}, false}, TitleKey{f1, false},
                                           TitleKey{up, false}, TitleKey{down, false},
                                           // the second code of an extended key is read alone
                                           TitleKey{ext(key::enter), true},
                                           TitleKey{ext(key::esc), true},
                                           TitleKey{ext(key::space), true}));

// The version is set once, in CMake; the screens name it where they are drawn to. The rows are
// read with the version's own length, so a screen that names any other fails.
TEST(Screens, NameTheVersionCMakeSets) {
    const std::string version = "Skeinport v" SKEINPORT_VERSION;
    const int width = static_cast<int>(version.size());
    Session title;
    title.run();
    EXPECT_EQ(row_text(title.con, 11, 33, width + 1), version + " ");
    Session help;
    help.os.press({enter, f1});
    help.run();
    EXPECT_EQ(row_text(help.con, 2, 27, width + 12), version + " HELP Screen");
    Console frame;
    draw_main_frame(frame);
    EXPECT_EQ(row_text(frame, 2, 33, width + 1), version + " ");
}

TEST(HelpScreen, MatchesGoldenScreen) {
    Session s;
    s.os.press({enter, f1});
    s.run();
    EXPECT_TRUE(test::matches_golden(s.con, "help"));
    EXPECT_EQ(colour_at(s.con, 80, 10), "0 on 0");
    EXPECT_EQ(colour_at(s.con, 79, 10), "15 on 3");
    EXPECT_EQ(colour_at(s.con, 25, 24), "132 on 3");
    EXPECT_EQ(row_text(s.con, 5, 10, 61),
              "Use UP, DOWN, LEFT, RIGHT ARROW KEYS to move to desired file.");
    EXPECT_EQ(row_text(s.con, 18, 10, 29), "Press ESCAPE for Exit to DOS.");
    EXPECT_EQ(colour_at(s.con, 16, 18), "15 on 3");
    EXPECT_EQ(colour_at(s.con, 10, 18), "14 on 3");
    EXPECT_EQ(row_text(s.con, 3, 2, 1), "╠");
    EXPECT_EQ(row_text(s.con, 3, 78, 1), "╣");
    EXPECT_EQ(s.con.cursor_col(), 31);
    EXPECT_EQ(s.con.cursor_row(), 24);
}

TEST(HelpScreen, DropsEveryKeyButReturnThenStartsAFreshPassWithoutSending) {
    Session s;
    s.os.names = {"A.TXT", "B.TXT"};
    s.os.press({enter, space, f1, esc, f1, {'y'}, ext(key::enter), down, space, enter});
    s.run();
    // Nothing was sent and no chime played: the pass after the help page shows page 1 afresh.
    EXPECT_TRUE(s.os.runs.empty());
    EXPECT_TRUE(s.os.tones.empty());
    EXPECT_FALSE(s.exit_status);
    EXPECT_EQ(s.program->catalogue.marks.total_send, 0);
    EXPECT_EQ(row_text(s.con, 5, 12, 12), "A.TXT       ");
    EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3");
    EXPECT_EQ(colour_at(s.con, 27, 5), "14 on 1");
}

TEST(ExitBox, MatchesGoldenScreen) {
    Session s;
    s.numbered_files(20);
    s.os.press({enter, esc});
    s.run();
    EXPECT_TRUE(test::matches_golden(s.con, "exit_box"));
    EXPECT_EQ(s.con.cursor_col(), 39);
    EXPECT_EQ(s.con.cursor_row(), 12);
}

struct ExitAnswer {
    std::vector<int> codes;
    enum { confirms, declines, ignored } effect;
};

void PrintTo(const ExitAnswer& a, std::ostream* os) {
    *os << "codes " << ::testing::PrintToString(a.codes);
}

class ExitAnswers : public ::testing::TestWithParam<ExitAnswer> {};

TEST_P(ExitAnswers, EachCodeOfAnAnswerIsTestedAlone) {
    Session s;
    s.numbered_files(120);
    s.os.press({enter, pgdn, space, esc, GetParam().codes});
    s.run();
    switch (GetParam().effect) {
    case ExitAnswer::confirms:
        EXPECT_EQ(s.exit_status, 0);
        EXPECT_TRUE(s.os.runs.empty());
        EXPECT_TRUE(test::matches_golden(s.con, "farewell"));
        break;
    case ExitAnswer::declines:
        EXPECT_FALSE(s.exit_status);
        EXPECT_EQ(row_text(s.con, 12, 42, 12), "F031.TXT    "); // page 1 again, over the box
        EXPECT_EQ(colour_at(s.con, 42, 12), "14 on 1");
        EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3");
        EXPECT_EQ(s.program->catalogue.marks.total_send, 1); // the mark on page 2 is kept
        EXPECT_EQ(search(s.program->catalogue, 14, 0), 1);
        EXPECT_EQ(s.program->cursor.page, 1);
        break;
    case ExitAnswer::ignored:
        EXPECT_FALSE(s.exit_status);
        EXPECT_EQ(row_text(s.con, 10, 28, 26), "Exit to Dos. Are you sure?");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExitAnswers,
    ::testing::Values(ExitAnswer{{'Y'}, ExitAnswer::confirms},
                      ExitAnswer{{'y'}, ExitAnswer::confirms},
                      // Shift+F6, Alt+2 and Alt+F7: scan codes that are the codes of Y, y and n
                      ExitAnswer{ext(scan::shift_f1 + 5), ExitAnswer::confirms},
                      ExitAnswer{ext(scan::alt_1 + 1), ExitAnswer::confirms},
                      ExitAnswer{{'N'}, ExitAnswer::declines},
                      ExitAnswer{{'n'}, ExitAnswer::declines},
                      ExitAnswer{{key::ctrl_a}, ExitAnswer::declines},
                      ExitAnswer{ext(scan::alt_f1 + 6), ExitAnswer::declines},
                      ExitAnswer{esc, ExitAnswer::ignored}, ExitAnswer{enter, ExitAnswer::ignored},
                      ExitAnswer{{'x'}, ExitAnswer::ignored}, ExitAnswer{up, ExitAnswer::ignored}));

TEST(ExitBox, BeepsThreeTimesBeforeReadingTheAnswer) {
    Session s;
    s.os.press({enter, esc});
    s.run();
    std::vector<std::pair<long, int>> tones;
    for (const auto& t : s.os.tones)
        tones.emplace_back(t.at_ms, t.hz);
    const std::vector<std::pair<long, int>> expected = {
        {0, 3500}, {100, 0}, {200, 3500}, {300, 0}, {400, 3500}, {500, 0}, {600, 0}};
    EXPECT_EQ(tones, expected);
    EXPECT_EQ(s.os.now_ms, 600);
    EXPECT_EQ(s.os.keys_read, 2); // the answer is read only after the beeps
}

} // namespace
} // namespace skein
