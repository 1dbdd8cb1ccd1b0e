// Real names to distinct DOS names.
#include "catalogue/dos_names.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace skein {
namespace {

struct Mapping {
    std::string real, dos;
};

void PrintTo(const Mapping& m, std::ostream* os) {
    *os << ::testing::PrintToString(m.real) << " as " << m.dos;
}

class DosClaim : public ::testing::TestWithParam<Mapping> {};

TEST_P(DosClaim, ValidNamesInCapitalsOthersAliased) {
    EXPECT_EQ(dos_claim(GetParam().real), GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosClaim,
    ::testing::Values(
        Mapping{"README.TXT", "README.TXT"}, Mapping{"ReadMe.txt", "README.TXT"},
        Mapping{"makefile", "MAKEFILE"}, Mapping{"A.B", "A.B"}, Mapping{"x-1_$~.{}", "X-1_$~.{}"},
        Mapping{"longfilename.txt", "LONGFI~1.TXT"}, Mapping{"my file.txt", "MYFILE~1.TXT"},
        Mapping{"a.b.c", "AB~1.C"}, Mapping{"archive.tar.gz", "ARCHIV~1.GZ"}, Mapping{"-rf", "-RF"},
        Mapping{"-", "-"}, Mapping{"a+b=c", "A_B_C~1"}, Mapping{"line\nbreak", "LINE_B~1"},
        Mapping{"tab\there", "TAB_HE~1"}, Mapping{"\x1b[2J", "__2J~1"},
        Mapping{"caf\xc3\xa9.txt", "CAF__~1.TXT"}, Mapping{"\xff\xfe", "__~1"},
        Mapping{"trailing.", "TRAILI~1"}, Mapping{"a.html", "A~1.HTM"}, Mapping{"   ", "_~1"},
        Mapping{"x.longext", "X~1.LON"}));

std::vector<NamedFile> select(const std::vector<std::string>& names, std::size_t capacity = 400) {
    NameSelector sel(capacity);
    for (const auto& n : names)
        sel.add(n);
    return sel.finish().files;
}

TEST(NameSelector, CollisionsGetNumberedAliasesInRealNameOrder) {
    const auto files = select({"longfilename2.txt", "longfilename1.txt", "LONGFI~1.TXT"});
    const std::vector<NamedFile> expected = {{"LONGFI~1.TXT", "LONGFI~1.TXT"},
                                             {"LONGFI~2.TXT", "longfilename1.txt"},
                                             {"LONGFI~3.TXT", "longfilename2.txt"}};
    EXPECT_EQ(files, expected);
}

TEST(NameSelector, NamesDifferingOnlyInCaseStayDistinct) {
    const auto files = select({"readme.txt", "README.TXT", "ReadMe.Txt"});
    const std::vector<NamedFile> expected = {{"README.TXT", "README.TXT"},
                                             {"README~1.TXT", "ReadMe.Txt"},
                                             {"README~2.TXT", "readme.txt"}};
    EXPECT_EQ(files, expected);
}

TEST(NameSelector, SameResultWhateverTheDirectoryOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("some long name " + std::to_string(i) + ".dat");
    names.push_back("short.dat");
    names.push_back("SOMELO~5.DAT");
    const auto first = select(names, 20);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(select(names, 20), first);
    std::rotate(names.begin(), names.begin() + 7, names.end());
    EXPECT_EQ(select(names, 20), first);
    std::set<std::string> dos;
    for (const auto& f : first)
        dos.insert(f.dos);
    EXPECT_EQ(dos.size(), first.size());
    for (const auto& f : first)
        EXPECT_LE(f.dos.size(), 12u);
}

TEST(NameSelector, AliasesBeyondNineShortenTheBase) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("verylongname" + std::to_string(100 + i));
    const auto files = select(names);
    ASSERT_EQ(files.size(), 12u);
    std::set<std::string> dos;
    for (const auto& f : files)
        dos.insert(f.dos);
    EXPECT_TRUE(dos.count("VERYLO~9"));
    EXPECT_TRUE(dos.count("VERYL~10"));
    EXPECT_TRUE(dos.count("VERYL~12"));
}

TEST(NameSelector, CountsWhatItLeftOut) {
    NameSelector sel(3);
    for (const char* n : {"E", "D", "C", "B", "A"})
        sel.add(n);
    const Listing l = sel.finish();
    EXPECT_EQ(l.left_out, 2u);
    const std::vector<NamedFile> expected = {{"A", "A"}, {"B", "B"}, {"C", "C"}};
    EXPECT_EQ(l.files, expected);
}

} // namespace
} // namespace skein
