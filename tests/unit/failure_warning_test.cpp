// The failure warning: each file with the reason its sender gave, or what its run came to.
#include "fake_platform.hpp"
#include "screen_text.hpp"
#include "transfer/failure_warning.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;

// A file whose DOS name is its own name.
Failure failure(const char* name, const RunResult& result, std::string reason = "") {
    return {{name, name}, result, std::move(reason)};
}

const RunResult exit1{RunResult::Outcome::exited, 1};

// The warning as the run shows it: in the list area, with `returns` RETURNs typed once it shows;
// when they do not close it, the page they led to stays on view.
struct Warning {
    Console con;
    test::FakePlatform os{con};
    bool closed = false;
    Warning(const std::vector<Failure>& failed, int total, std::size_t returns = 1) {
        con.window(11, 5, 69, 18);
        os.typed_later.assign(returns, 13);
        try {
            warn_failures(con, os, failed, total);
            closed = true;
        } catch (const test::OutOfKeys&) {
        }
    }
    // A row of the list area, screen columns 11 to 69.
    std::string row(int screen_row) const { return row_text(con, screen_row, 11, 59); }
};

std::string padded(const std::string& text) {
    std::string s = " " + text;
    s.resize(59, ' ');
    return s;
}

TEST(FailureWarning, EachFileWithTheReasonItsSenderGaveOrWhatSkeinportSaw) {
    const Warning w(
        {failure("BOOT.BIN", exit1, "no room on the disk image: needs 12 blocks, 3 free"),
         failure("MAP.DAT", exit1), failure("NOTES.TXT", {RunResult::Outcome::signalled, 9}),
         failure("X", {RunResult::Outcome::not_found, -1})},
        5);
    EXPECT_NE(w.row(8).find("4 of 5 files were not sent:"), std::string::npos);
    EXPECT_EQ(w.row(9), std::string(59, ' ')); // no shared reason line
    // Too long for one row, the reason goes on in the next, broken at a blank.
    EXPECT_EQ(w.row(10), padded("BOOT.BIN: no room on the disk image: needs 12 blocks, 3"));
    EXPECT_EQ(w.row(11), padded("  free"));
    EXPECT_EQ(w.row(12), padded("MAP.DAT: send.exe ended with exit status 1."));
    EXPECT_EQ(w.row(13), padded("NOTES.TXT: send.exe was stopped by signal 9."));
    EXPECT_EQ(w.row(14), padded("X: send.exe was not found along PATH (/usr/bin, /bin)."));
    EXPECT_EQ(colour_at(w.con, 12, 10), "14 on 6"); // the name in yellow
    EXPECT_EQ(colour_at(w.con, 20, 10), "14 on 6"); // its colon
    EXPECT_EQ(colour_at(w.con, 22, 10), "15 on 6"); // the reason in white
    EXPECT_EQ(test::screen_chars(w.con).find("or worse"), std::string::npos);
}

// Where send.exe was looked for, shortened, and where make install put it when PATH lacks it.
TEST(FailureWarning, SenderNotFoundSaysWhereItLookedAndWhereItWasInstalled) {
    struct Case {
        std::optional<std::string> path;
        const char* text;
    };
    const Case cases[] = {
        {"/usr/bin:/bin",
         "send.exe was not found along PATH (/usr/bin, /bin). The installed send.exe is in "
         "/opt/sp/bin: add that folder to PATH."},
        {"/home/ann/bin:/opt/sp/bin/:/usr/bin",
         "send.exe was not found along PATH (~/bin, /opt/sp/bin, /usr/bin)."},
        {"/home/anne/bin::/a:/b:/c:/d",
         "send.exe was not found along PATH (/home/anne/bin, ., /a, /b and 2 more). The "
         "installed send.exe is in /opt/sp/bin: add that folder to PATH."},
        {"", "send.exe was not found along PATH (.). The installed send.exe is in /opt/sp/bin: "
             "add that folder to PATH."},
        {std::nullopt, "send.exe was not found: PATH is not set."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(not_found_text({c.path, "/home/ann", "/opt/sp/bin"}), c.text)
            << c.path.value_or("unset");
}

TEST(FailureWarning, LongReasonsAreCutAndHostileOnesEscaped) {
    const std::vector<Failure> failed{failure("A.TXT", exit1, std::string(300, 'r')),
                                      failure("B.TXT", exit1, "bad\033[2J\rname\n\xff"),
                                      failure("LONGNAME.TXT", exit1, "caf\xc3\xa9 \xe2\x82\xac")};
    // Too long for the page with the count under it: cut to fill it; no blank to break at, so
    // broken where each row ends.
    const Warning w(failed, 3, 0);
    EXPECT_EQ(w.row(10), padded("A.TXT: " + std::string(50, 'r')));
    for (int row = 11; row <= 13; ++row)
        EXPECT_EQ(w.row(row), padded("  " + std::string(55, 'r'))) << row;
    EXPECT_EQ(w.row(14), padded("  " + std::string(52, 'r') + "..."));
    EXPECT_EQ(row_text(w.con, 14, 69, 1), " "); // the last column stays free
    EXPECT_EQ(w.row(15), padded("+2 more"));
    const Warning next(failed, 3, 1);
    EXPECT_EQ(next.row(10), padded("B.TXT: bad\\033[2J\\015name\\012\\xff"));
    EXPECT_EQ(row_text(next.con, 11, 12, 20), "LONGNAME.TXT: café ?");
    EXPECT_EQ(next.con.cursor_col(), 36); // nothing moved the cursor off "WARNING!"
    EXPECT_EQ(next.con.cursor_row(), 6);
}

TEST(FailureWarning, LongReasonTakesTheRowsItNeedsWhileTheyAreFree) {
    const std::string reason = "the disk image in the drive is write protected, so nothing "
                               "can be written to it until the tab on its corner is moved "
                               "back; then try it again, at the end";
    struct Case {
        const char* what;
        std::vector<Failure> failed;
    };
    const Case cases[] = {
        {"one file", {failure("BOOT.BIN", exit1, reason)}},
        {"before others", {failure("BOOT.BIN", exit1, reason), failure("MAP.DAT", exit1)}},
        {"over its names", {failure("A.TXT", exit1, reason), failure("B.TXT", exit1, reason)}},
        {"in turn over names",
         {failure("A.TXT", exit1, reason), failure("B.TXT", exit1, reason),
          failure("C.TXT", exit1, "locked")}},
    };
    for (const Case& c : cases) {
        const Warning w(c.failed, 3);
        EXPECT_TRUE(w.closed) << c.what;
        const std::string screen = test::screen_chars(w.con);
        EXPECT_NE(screen.find("at the end"), std::string::npos) << c.what << "\n" << screen;
        EXPECT_EQ(screen.find("..."), std::string::npos) << c.what;
        EXPECT_EQ(screen.find("more"), std::string::npos) << c.what;
    }
}

TEST(FailureWarning, ReasonTooLongForItsRowsIsCutAfterAWholeWord) {
    // Words of every length, each said once, so that a piece of one is none of them.
    std::string reason;
    std::set<std::string> words{"A.TXT", "A.TXT:", "B.TXT", "C.TXT:", "locked", "+1", "more"};
    for (int i = 1; i <= 90; ++i) {
        const std::string word =
            std::to_string(i) + std::string(static_cast<std::size_t>(i % 8), 'x');
        reason += (i > 1 ? " " : "") + word;
        words.insert(word);
    }
    struct Case {
        const char* what;
        std::vector<Failure> failed;
        std::size_t returns; // RETURNs to the page that shows it
    };
    const Case cases[] = {
        {"one file", {failure("A.TXT", exit1, reason)}, 0},
        {"on the page after another",
         {failure("C.TXT", exit1, "locked"), failure("A.TXT", exit1, reason)},
         1},
        {"over its names", {failure("A.TXT", exit1, reason), failure("B.TXT", exit1, reason)}, 0},
    };
    for (const Case& c : cases) {
        const Warning w(c.failed, 3, c.returns);
        int cut = 0;
        for (int row = 9; row <= 15; ++row) {
            std::istringstream shown(w.row(row));
            for (std::string word; shown >> word;) {
                if (word.size() > 3 && word.ends_with("...")) {
                    word.resize(word.size() - 3);
                    ++cut;
                }
                EXPECT_TRUE(words.count(word)) << c.what << ": \"" << word << "\" in\n"
                                               << test::screen_chars(w.con);
            }
        }
        EXPECT_EQ(cut, 1) << c.what << "\n" << test::screen_chars(w.con);
    }
}

TEST(FailureWarning, MoreFilesThanLinesEndInACount) {
    std::vector<Failure> failed;
    for (int i = 0; i < 9; ++i)
        failed.push_back(failure(("F" + std::to_string(i) + ".TXT").c_str(), exit1,
                                 "reason " + std::to_string(i)));
    const Warning w(failed, 9, 0);
    EXPECT_EQ(w.row(14), padded("F4.TXT: reason 4"));
    EXPECT_EQ(w.row(15), padded("+4 more"));
    EXPECT_NE(w.row(17).find("Press RETURN for more."), std::string::npos);
    // RETURN shows the rest; the RETURN on the last page closes it.
    const Warning rest(failed, 9, 1);
    EXPECT_EQ(rest.row(10), padded("F5.TXT: reason 5"));
    EXPECT_EQ(rest.row(13), padded("F8.TXT: reason 8"));
    EXPECT_EQ(rest.row(14), std::string(59, ' '));
    EXPECT_NE(rest.row(17).find("Press RETURN to go on."), std::string::npos);
    EXPECT_TRUE(Warning(failed, 9, 2).closed);
    // A file that needs two rows where one is left gives its row to the count.
    std::vector<Failure> long_last(failed.begin(), failed.begin() + 4);
    long_last.push_back(failure("LAST.TXT", exit1, std::string(60, 'x')));
    long_last.push_back(failure("NEXT.TXT", exit1));
    const Warning w2(long_last, 6, 0);
    EXPECT_EQ(w2.row(13), padded("F3.TXT: reason 3"));
    EXPECT_EQ(w2.row(14), padded("+2 more"));
    EXPECT_EQ(w2.row(15), std::string(59, ' '));
    const Warning w2_rest(long_last, 6, 1);
    EXPECT_EQ(w2_rest.row(10), padded("LAST.TXT: " + std::string(47, 'x')));
    EXPECT_EQ(w2_rest.row(11), padded("  " + std::string(13, 'x')));
    EXPECT_EQ(w2_rest.row(12), padded("NEXT.TXT: send.exe ended with exit status 1."));
}

TEST(FailureWarning, WhatSkeinportSawForAllIsSaidOnceOverTheNames) {
    const Warning w({failure("A.TXT", exit1), failure("B.TXT", exit1)}, 2);
    EXPECT_NE(w.row(9).find(" send.exe ended with exit status 1. "), std::string::npos);
    EXPECT_EQ(row_text(w.con, 11, 12, 20), "A.TXT          B.TXT");
}

TEST(FailureWarning, EqualReasonsFromTheSenderAreSaidOnceOverTheirNames) {
    std::vector<Failure> six;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"})
        six.push_back(failure(name, exit1, "destination /media/amiga/work does not exist"));
    const Warning w(six, 6);
    EXPECT_NE(w.row(9).find(" destination /media/amiga/work does not exist "), std::string::npos);
    EXPECT_EQ(row_text(w.con, 11, 12, 50), "A.TXT          B.TXT          C.TXT          D.TXT");
    EXPECT_EQ(row_text(w.con, 12, 12, 20), "E.TXT          F.TXT");
    EXPECT_EQ(test::screen_chars(w.con).find("more"), std::string::npos);
}

TEST(FailureWarning, SeveralReasonsEachGoOverTheFilesThatShareThem) {
    const Warning w({failure("A.TXT", exit1, "no room"), failure("B.TXT", exit1),
                     failure("C.TXT", exit1, "no room"), failure("D.TXT", exit1, "locked"),
                     failure("E.TXT", exit1)},
                    5);
    EXPECT_EQ(w.row(10), padded("no room"));
    EXPECT_EQ(w.row(11), padded("A.TXT          C.TXT"));
    EXPECT_EQ(w.row(12), padded("send.exe ended with exit status 1."));
    EXPECT_EQ(w.row(13), padded("B.TXT          E.TXT"));
    EXPECT_EQ(w.row(14), padded("D.TXT: locked"));
    EXPECT_EQ(colour_at(w.con, 12, 10), "15 on 6"); // a shared reason in white
    EXPECT_EQ(colour_at(w.con, 12, 11), "14 on 6"); // its names in yellow
    // A group too long for the rows left loses its last names to the count.
    std::vector<Failure> many{failure("X.TXT", exit1, "locked")};
    for (int i = 0; i < 30; ++i)
        many.push_back(failure(("F" + std::to_string(i) + ".TXT").c_str(), exit1, "no room"));
    const Warning m(many, 31, 0);
    EXPECT_EQ(m.row(10), padded("X.TXT: locked"));
    EXPECT_EQ(m.row(11), padded("no room"));
    EXPECT_EQ(m.row(14), padded("F8.TXT         F9.TXT         F10.TXT        F11.TXT"));
    EXPECT_EQ(m.row(15), padded("+18 more"));
    // The next page says the reason again over the names left.
    const Warning m_rest(many, 31, 1);
    EXPECT_EQ(m_rest.row(10), padded("no room"));
    EXPECT_EQ(m_rest.row(11), padded("F12.TXT        F13.TXT        F14.TXT        F15.TXT"));
    EXPECT_EQ(m_rest.row(15), padded("F28.TXT        F29.TXT"));
    EXPECT_TRUE(Warning(many, 31, 2).closed);
}

TEST(FailureWarning, ReasonLosesALeadingRepeatOfTheFilesName) {
    struct Case {
        const char* reason;
        const char* alone;
    };
    const Case cases[] = {
        {"longfilename.txt: no such file", "no such file"},
        {"LONGFI~1.TXT: no such file", "no such file"},
        {"longfilename.txt: longfilename.txt: x", "longfilename.txt: x"}, // once only
        {"longfilename.txt:no such file", "longfilename.txt:no such file"},
        {"longfilename.txt: ", "longfilename.txt: "}, // nothing would be left
        {"long: no such file", "long: no such file"},
        {"no such file: longfilename.txt", "no such file: longfilename.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reason_alone(c.reason, {"LONGFI~1.TXT", "longfilename.txt"}), c.alone)
            << c.reason;
    EXPECT_EQ(reason_alone(": x", {""}), ": x");
}

} // namespace
} // namespace skein

namespace skein {
namespace {

Failure alias_failure(const char* dos, const char* real, std::string reason = "") {
    return {{dos, real}, exit1, std::move(reason)};
}

TEST(FailureWarning, AnAliasIsNamedWithItsRealNameMadeSafeAndCut) {
    const Warning one({alias_failure("BAD__2~1.TXT", "bad\x1b[2Jname.txt", "no room")}, 1);
    EXPECT_EQ(one.row(10), padded("BAD__2~1.TXT (bad\\033[2Jname.txt): no room"));
    // Too wide for a cell of the grid, the name takes a row of its own, cut to leave the
    // last cell free.
    const Warning shared({failure("A.TXT", exit1),
                          alias_failure("TURRIC~1.ADF", "Turrican (1990)(Rainbow Arts)[cr].adf"),
                          failure("B.TXT", exit1)},
                         3);
    EXPECT_EQ(shared.row(11), padded("A.TXT"));
    EXPECT_EQ(shared.row(12), padded("TURRIC~1.ADF (Turrican (1990)(Rainbow Ar...)"));
    EXPECT_EQ(shared.row(13), padded("B.TXT"));
}

// Page after page of one reason over names of both widths: each name is shown once, and
// each page's count is what the pages after it show.
TEST(FailureWarning, WideNamesGoOverThePagesEachOnce) {
    std::vector<Failure> failed;
    std::vector<std::string> dos;
    for (int i = 0; i < 23; ++i) {
        dos.push_back("F" + std::to_string(10 + i) + (i % 3 == 0 ? "~1.TXT" : ".TXT"));
        const std::string real = i % 3 == 0 ? "file number " + std::to_string(i) : dos.back();
        failed.push_back({{dos.back(), real}, exit1, ""});
    }
    std::map<std::string, int> seen;
    std::size_t shown = 0;
    for (std::size_t page = 0;; ++page) {
        ASSERT_LT(page, failed.size()) << "no end to the pages";
        const Warning w(failed, 23, page);
        const std::string screen = test::screen_chars(w.con);
        for (const std::string& d : dos)
            if (screen.find(d + (d.find('~') != std::string::npos ? " (file number" : " ")) !=
                std::string::npos) {
                ++seen[d];
                ++shown;
            }
        if (screen.find("Press RETURN to go on.") != std::string::npos) {
            EXPECT_EQ(screen.find("more"), std::string::npos);
            break;
        }
        EXPECT_NE(screen.find("+" + std::to_string(dos.size() - shown) + " more"),
                  std::string::npos)
            << screen;
    }
    for (const std::string& d : dos)
        EXPECT_EQ(seen[d], 1) << d;
}

} // namespace
} // namespace skein
