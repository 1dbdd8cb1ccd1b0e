// Building the catalogue: counts, padding, order and the cell after the last name.
#include "catalogue/catalogue.hpp"
#include "fake_platform.hpp"
#include "session.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace skein {
namespace {

struct Counts {
    int k, pages, last_y, last_x;
};

void PrintTo(const Counts& c, std::ostream* os) {
    *os << c.k << " names";
}

class CatalogueCounts : public ::testing::TestWithParam<Counts> {};

TEST_P(CatalogueCounts, NamesArePaddedSortedAndCountedIntoPagesAndRows) {
    const Counts& c = GetParam();
    test::Session s;
    s.numbered_files(c.k);
    int page = 0;
    dir_routine(s.program->catalogue, page, s.os);
    const Catalogue& cat = s.program->catalogue;
    EXPECT_EQ(cat.k, c.k);
    EXPECT_EQ(cat.pages, c.pages);
    EXPECT_EQ(cat.last_y, c.last_y);
    EXPECT_EQ(cat.last_x, c.last_x);
    EXPECT_EQ(page, 1);
    // Names in ascending order, each padded to 12, then one blank cell, then empty cells.
    for (int flat = 0; flat < c.k; ++flat) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "F%03d.TXT    ", flat + 1);
        EXPECT_STREQ(cat.files[flat / 4][flat % 4], expected);
    }
    if (c.k < capacity) {
        EXPECT_STREQ(cat.files[c.k / 4][c.k % 4], "            ");
    }
    if (c.k + 1 < capacity) {
        EXPECT_STREQ(cat.files[(c.k + 1) / 4][(c.k + 1) % 4], "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CatalogueCounts,
                         ::testing::Values(Counts{0, 0, 0, 47}, Counts{1, 1, 1, 2},
                                           Counts{5, 1, 2, 2}, Counts{56, 1, 14, 47},
                                           Counts{57, 2, 15, 2}, Counts{60, 2, 15, 47},
                                           Counts{113, 3, 29, 2}, Counts{400, 8, 100, 47}));

Catalogue built_from(std::vector<std::string> names, std::vector<std::string> patterns = {}) {
    Console con;
    test::FakePlatform os(con);
    os.names = std::move(names);
    Catalogue cat;
    cat.patterns = std::move(patterns);
    int page = 0;
    dir_routine(cat, page, os);
    return cat;
}

TEST(Catalogue, SortsPaddedNamesSoAPrefixAndTheDotComeFirst) {
    const Catalogue cat =
        built_from({"README.TXT", "AB.TXT", "READ.ME", "AB", "MAKEFILE", "ABCDEFGH.TXT"});
    const char* expected[] = {"AB          ", "AB.TXT      ", "ABCDEFGH.TXT",
                              "MAKEFILE    ", "READ.ME     ", "README.TXT  "};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(cat.files[i / 4][i % 4], expected[i]);
}

TEST(Catalogue, KeepsEachCellsNames) {
    const Catalogue cat = built_from({"notes.txt", "Long File Name.text", "A.B"});
    EXPECT_STREQ(cat.files[0][0], "A.B         ");
    EXPECT_EQ(cat.named[0][0], (NamedFile{"A.B", "A.B"}));
    EXPECT_STREQ(cat.files[0][1], "LONGFI~1.TEX");
    EXPECT_EQ(cat.named[0][1], (NamedFile{"LONGFI~1.TEX", "Long File Name.text"}));
    EXPECT_STREQ(cat.files[0][2], "NOTES.TXT   ");
    EXPECT_EQ(cat.named[0][2], (NamedFile{"NOTES.TXT", "notes.txt"}));
    EXPECT_FALSE(cat.holds_file(0, 3)); // the blank cell after the last name
}

TEST(Catalogue, MoreThan400FilesKeepsTheFirst400AndCountsTheRest) {
    std::vector<std::string> names;
    for (int i = 999; i >= 0; --i)
        names.push_back("N" + std::to_string(1000 + i));
    const Catalogue cat = built_from(names);
    EXPECT_EQ(cat.k, 400);
    EXPECT_EQ(cat.left_out, 600u);
    EXPECT_STREQ(cat.files[0][0], "N1000       ");
    EXPECT_STREQ(cat.files[99][3], "N1399       ");
}

// The real names listed, in byte order.
std::vector<std::string> listed(const Catalogue& cat) {
    std::vector<std::string> out;
    for (int i = 0; i < cat.k; ++i)
        out.push_back(cat.named[i / 4][i % 4].real);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Catalogue, ListsOnlyTheNamesThatMatchAPattern) {
    const std::vector<std::string> names = {
        "Turrican (1990).adf", "turrican2.ADF", "notes.txt", "Readme",
        "readme.txt",          "a[1].adf",      "x.adf.bak"};
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{},
         {"Readme", "Turrican (1990).adf", "a[1].adf", "notes.txt", "readme.txt", "turrican2.ADF",
          "x.adf.bak"}},
        {{"*.adf"}, {"Turrican (1990).adf", "a[1].adf", "turrican2.ADF"}},
        {{"TURRICAN*"}, {"Turrican (1990).adf", "turrican2.ADF"}},
        {{"*.txt", "readme"}, {"Readme", "notes.txt", "readme.txt"}},
        {{"*[0-9].*"}, {"turrican2.ADF"}},
        {{"a\\[1].adf"}, {"a[1].adf"}},
        {{"*[!f]"}, {"Readme", "notes.txt", "readme.txt", "x.adf.bak"}},
        {{"nothing*"}, {}},
    };
    for (const Case& c : cases) {
        const Catalogue cat = built_from(names, c.patterns);
        EXPECT_EQ(listed(cat), c.listed) << (c.patterns.empty() ? "" : c.patterns.front());
        EXPECT_EQ(cat.left_out, 0u);
    }
    // What was left out is counted among the names that match.
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back("N" + std::to_string(1000 + i) + (i % 2 ? ".adf" : ".txt"));
    const Catalogue adf = built_from(many, {"*.ADF"});
    EXPECT_EQ(adf.k, 400);
    EXPECT_EQ(adf.left_out, 100u);
    EXPECT_STREQ(adf.files[0][0], "N1001.ADF   ");
}

} // namespace
} // namespace skein
