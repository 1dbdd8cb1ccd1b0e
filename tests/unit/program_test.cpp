// The main loop's dispatch and passes.
#include "golden.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;
using test::Session;
using namespace test::keys;

TEST(MainLoop, FirstPassShowsPageOneOfTheDirectory) {
    Session s;
    s.os.names = {"notes.txt", "BOOT.BIN", "MAP.DAT"};
    s.os.press({enter});
    s.run();
    EXPECT_TRUE(test::matches_golden(s.con, "main_screen"));
}

TEST(MainLoop, UnknownKeysChangeNothing) {
    Session s;
    s.numbered_files(10);
    s.os.press({space,
                ext(scan::f1 + 1),
                ext(scan::insert),
                ext(scan::del),
                {'M'},
                {'K'},
                {'x'},
                ext(200)});
    s.run();
    const std::string before = test::screen_picture(s.con);
    Session t;
    t.numbered_files(10);
    t.os.press({space});
    t.run();
    EXPECT_EQ(before, test::screen_picture(t.con));
    EXPECT_EQ(s.program->cursor.x, 2);
    EXPECT_EQ(s.program->cursor.y, 1);
}

TEST(MainLoop, ReturnRightAfterStartWarnsForTheChimeThenStartsAFreshPass) {
    Session s;
    s.numbered_files(3);
    s.os.press({enter, enter});
    s.run();
    long whoops_ms = 0;
    for (const auto& shown : s.os.shown)
        if (shown.screen.find("WHOOPS!") != std::string::npos) whoops_ms += shown.ms;
    EXPECT_EQ(whoops_ms, 3075);
    EXPECT_TRUE(s.os.runs.empty());
    EXPECT_EQ(row_text(s.con, 5, 12, 8), "F001.TXT"); // the next pass
    EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3");
}

TEST(MainLoop, OverflowNoticeSaysHowManyFilesWereLeftOut) {
    Session s;
    s.numbered_files(450);
    s.os.press({enter});
    s.run();
    EXPECT_EQ(row_text(s.con, 20, 10, 62),
              "First 400 files listed, 50 left out: use -m PATTERN to choose.");
    EXPECT_EQ(colour_at(s.con, 10, 20), "7 on 0");
    EXPECT_EQ(s.program->catalogue.k, 400);
}

struct PassEnd {
    const char* how;
    std::vector<std::vector<int>> keys; // after the title screen
    std::size_t runs;
};

void PrintTo(const PassEnd& c, std::ostream* os) {
    *os << c.how;
}

class NextPass : public ::testing::TestWithParam<PassEnd> {};

TEST_P(NextPass, StartsOnPageOneWithNoMarks) {
    Session s;
    s.numbered_files(150); // three pages
    s.os.press({enter});
    for (const auto& k : GetParam().keys)
        s.os.press({k});
    s.run();
    EXPECT_EQ(s.os.runs.size(), GetParam().runs);
    EXPECT_EQ(s.program->cursor.page, 1);
    EXPECT_EQ(row_text(s.con, 5, 12, 8), "F001.TXT");
    EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3");
    EXPECT_EQ(s.program->catalogue.marks.total_send, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NextPass,
    ::testing::Values(PassEnd{"BatchSentFromPageTwo", {pgdn, space, down, space, enter}, 2},
                      PassEnd{"HelpClosedOnPageThree", {pgdn, pgdn, space, f1, enter}, 0}),
    [](const auto& test_info) { return std::string(test_info.param.how); });

} // namespace
} // namespace skein
