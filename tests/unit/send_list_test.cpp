// Marking with the space bar and the send list that follows the marks.
#include "app/main_frame.hpp"
#include "catalogue/navigation.hpp"
#include "catalogue/page_display.hpp"
#include "catalogue/send_list.hpp"
#include "session.hpp"
#include "transfer/transfer_run.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace skein {
namespace {

using test::colour_at;
using namespace scan;

struct Marking {
    test::Session s;
    CursorState cur{2, 1, 1};
    explicit Marking(std::vector<std::string> names) {
        s.os.names = std::move(names);
        int page = 0;
        dir_routine(cat(), page, s.os);
        draw_main_frame(s.con);
        print_out(s.con, cat(), cat().k, 1, cat().pages);
    }
    Catalogue& cat() { return s.program->catalogue; }
    SendList& list() { return cat().marks; }
    void space() { toggle_mark(s.con, cat(), cur); }
    void key(int scan) { navigate(s.con, cat(), cur, scan); }
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (int i = 0; i < list().total_send; ++i)
            out.emplace_back(cat().files[list().send_files[i].row][list().send_files[i].col]);
        return out;
    }
};

TEST(SendList, MarkThenUnmarkLeavesTheSameNamesInOrder) {
    Marking m({"D.TXT", "C.TXT", "B.TXT", "A.TXT"});
    m.key(end);
    m.space(); // D
    m.key(left);
    m.key(left);
    m.space(); // B
    m.key(left);
    m.space(); // A
    EXPECT_EQ(m.entries(),
              (std::vector<std::string>{"D.TXT       ", "B.TXT       ", "A.TXT       "}));
    EXPECT_EQ(colour_at(m.s.con, 12, 5), "143 on 3");
    m.key(right);
    m.key(right);
    m.space(); // C marked
    m.space(); // and unmarked again
    EXPECT_EQ(m.entries(),
              (std::vector<std::string>{"A.TXT       ", "B.TXT       ", "D.TXT       "}));
    EXPECT_EQ(search(m.cat(), 0, 2), 0);
    EXPECT_EQ(colour_at(m.s.con, 42, 5), "15 on 3");
    EXPECT_EQ(m.list().send_files[3], SendEntry{});
}

TEST(SendList, RemovalKeepsEveryOtherNameWhateverItsBytes) {
    // Names that sort after the letters, and bytes from 128 up, straight in the grid.
    Marking m({});
    const char* names[] = {"_UNDER.TXT  ",      "~TILDE      ", "\x80\x81.BIN    ",
                           "\xe9T\xe9.TXT    ", "ZED         ", "abc         "};
    for (int i = 0; i < 6; ++i) {
        std::strcpy(m.cat().files[i / 4][i % 4], names[i]);
        m.cat().named[i / 4][i % 4] = {names[i], "file" + std::to_string(i)};
    }
    for (int i = 0; i < 6; ++i)
        add_file(m.cat(), i / 4, i % 4, ++m.list().total_send);
    for (int victim : {2, 0, 5}) {
        remove_file(m.cat(), victim / 4, victim % 4, m.list().total_send);
        --m.list().total_send;
        EXPECT_EQ(search(m.cat(), victim / 4, victim % 4), 0);
    }
    EXPECT_EQ(m.entries(),
              (std::vector<std::string>{"ZED         ", "~TILDE      ", "\xe9T\xe9.TXT    "}));
}

TEST(SendList, CellsThatHoldNoFileCannotBeMarked) {
    Marking m({});
    m.space();
    m.key(right);
    m.space();
    EXPECT_EQ(m.list().total_send, 0);
}

TEST(SendList, EveryCellOfAFullCatalogueFillsTheList) {
    test::Session s;
    s.numbered_files(400);
    s.os.press({test::keys::enter});
    s.mark_all();
    s.run();
    const Catalogue& cat = s.program->catalogue;
    EXPECT_EQ(cat.marks.total_send, 400);
    std::vector<std::string> sent;
    for (const auto& e : cat.marks.send_files)
        sent.emplace_back(cat.files[e.row][e.col]);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(std::unique(sent.begin(), sent.end()), sent.end());
    EXPECT_EQ(sent.front(), "F001.TXT    ");
    EXPECT_EQ(sent.back(), "F400.TXT    ");
}

// A long random walk of moves, page changes and space bar presses against a plain model.
TEST(SendList, FollowsTheMarksThroughARandomWalk) {
    std::vector<std::string> names;
    const char* stems[] = {"_lead",    "~home", "zz top",         "Read.Me", "a.b.c",
                           "-rf",      "x",     "archive.tar.gz", "AB",      "ab.txt",
                           "Makefile", "#1",    "{brace}",        "it's"};
    for (int i = 0; i < 130; ++i)
        names.push_back(std::string(stems[i % 14]) + std::to_string(i / 14));
    Marking m(names);
    std::mt19937 rng(20261222);
    const int keys[] = {right, left, up, down, page_up, page_down, home, end};
    std::set<std::pair<int, int>> model;
    for (int step = 0; step < 3000; ++step) {
        const int choice = static_cast<int>(rng() % 12);
        if (choice < 8) {
            m.key(keys[choice]);
        } else {
            const std::pair<int, int> cell{find_a(m.cur.y - 1, m.cur.page), m.cur.x / 15};
            if (!model.erase(cell)) model.insert(cell);
            m.space();
        }
        ASSERT_EQ(m.list().total_send, static_cast<int>(model.size())) << step;
        std::vector<std::string> expected;
        for (auto [r, c] : model)
            expected.emplace_back(m.cat().files[r][c]);
        std::vector<std::string> actual = m.entries();
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        ASSERT_EQ(actual, expected) << step;
        for (int r = 0; r < grid_rows; ++r)
            for (int c = 0; c < grid_cols; ++c)
                ASSERT_EQ(search(m.cat(), r, c), model.count({r, c}) ? 1 : 0);
        // Every name on the page in the colours its mark and the cursor call for.
        const int first = (m.cur.page - 1) * 14;
        for (int y = 1; y <= 14; ++y)
            for (int c = 0; c < 4; ++c) {
                const int row = first + y - 1;
                if (row * 4 + c >= m.cat().k) continue;
                const bool cursor = m.cur.y == y && m.cur.x == 2 + 15 * c;
                const bool marked = model.count({row, c}) > 0;
                const std::string want = std::string(marked   ? "143"
                                                     : cursor ? "15"
                                                              : "14") +
                                         " on " + (cursor ? "3" : "1");
                ASSERT_EQ(colour_at(m.s.con, 12 + 15 * c, 4 + y), want) << step;
            }
    }
    EXPECT_GT(model.size(), 5u);
}

} // namespace
} // namespace skein

namespace skein {
namespace {

std::vector<std::string> sent_arguments(const test::Session& s) {
    std::vector<std::string> out;
    for (const auto& r : s.os.runs)
        out.push_back(r.argument);
    return out;
}

// Two cells whose names differ only in case: unmarking one leaves the other's file marked.
TEST(SendList, UnmarkFindsTheEntryByItsCell) {
    Marking m({"Alpha.txt", "beta.txt"});
    std::strcpy(m.cat().files[0][1], "alpha.txt   "); // planted over BETA.TXT
    m.space();                                        // ALPHA.TXT
    m.key(scan::right);
    m.space(); // the planted cell
    m.space(); // and unmarked again
    transfer_run(m.s.con, m.s.os, m.cat());
    EXPECT_EQ(sent_arguments(m.s), (std::vector<std::string>{"Alpha.txt"}));
    EXPECT_EQ(search(m.cat(), 0, 0), 1);
    EXPECT_EQ(search(m.cat(), 0, 1), 0);
}

struct MarksAcrossPages {
    const char* how;
    std::vector<std::vector<int>> keys; // after the title screen, before RETURN
    std::vector<std::string> sent;
};

void PrintTo(const MarksAcrossPages& c, std::ostream* os) {
    *os << c.how;
}

class AcrossPages : public ::testing::TestWithParam<MarksAcrossPages> {};

// Marks made and removed on several pages, each removal of the cell it was made on.
TEST_P(AcrossPages, EachMarkIsFoundByItsCell) {
    test::Session s;
    s.numbered_files(150); // three pages: F001 to F056, F057 to F112, F113 to F150
    s.os.press({test::keys::enter});
    for (const auto& k : GetParam().keys)
        s.os.press({k});
    s.os.press({test::keys::enter});
    s.run();
    EXPECT_EQ(sent_arguments(s), GetParam().sent);
}

namespace k = test::keys;
INSTANTIATE_TEST_SUITE_P(
    Pages, AcrossPages,
    ::testing::Values(
        MarksAcrossPages{"MiddlePageUnmarked",
                         {k::space, k::pgdn, k::space, k::pgdn, k::space, k::pgup, k::space},
                         {"F001.TXT", "F113.TXT"}},
        MarksAcrossPages{"LastCellsUnmarkedAfterAWrap",
                         {k::end, k::space, k::pgdn, k::end, k::space, k::pgdn, k::end, k::space,
                          k::home, k::pgup, k::end, k::space, k::pgup, k::end, k::space},
                         {"F056.TXT"}},
        MarksAcrossPages{"MarkedAgainOnAnotherPage",
                         {k::space, k::pgdn, k::down, k::space, k::pgup, k::space, k::pgdn,
                          k::space, k::space, k::pgup, k::space},
                         {"F001.TXT", "F061.TXT"}}),
    [](const auto& test_info) { return std::string(test_info.param.how); });

} // namespace
} // namespace skein
