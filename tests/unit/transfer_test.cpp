// The transfer run: order, arguments, progress screens, the chime and the failure warning.
#include "golden.hpp"
#include "session.hpp"
#include "transfer/transfer_run.hpp"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace skein {
namespace {

using test::colour_at;
using test::row_text;
using test::Session;
using namespace test::keys;

std::vector<std::string> arguments(const Session& s) {
    std::vector<std::string> out;
    for (const auto& r : s.os.runs) {
        EXPECT_EQ(r.program, "send.exe");
        out.push_back(r.argument);
    }
    return out;
}

// Marks the named cells (flat positions on page 1) in the order given, then RETURN.
void mark_and_send(Session& s, std::initializer_list<int> flats) {
    s.os.press({enter});
    for (int flat : flats) {
        s.os.press({home});
        s.os.press_times(down, flat / 4);
        s.os.press_times(right, flat % 4);
        s.os.press({space});
    }
    s.os.press({enter});
}

TEST(Transfer, SendsInAscendingOrderWhateverTheMarkingOrder) {
    Session s;
    s.os.names = {"notes.txt", "boot.bin", "map.dat"};
    mark_and_send(s, {2, 0, 1}); // NOTES.TXT, BOOT.BIN, MAP.DAT
    s.run();
    EXPECT_EQ(arguments(s), (std::vector<std::string>{"boot.bin", "map.dat", "notes.txt"}));
    // Then the chime, and a fresh pass: page 1, no marks.
    EXPECT_EQ(s.os.now_ms, 3075);
    EXPECT_EQ(s.program->catalogue.marks.total_send, 0);
    EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3");
    EXPECT_EQ(colour_at(s.con, 27, 5), "14 on 1");
}

TEST(Transfer, ArgumentIsTheLowerCaseNameOrElseTheRealName) {
    Session s;
    s.os.names = {"abcdefgh.txt",     "makefile", "1$#!-{}.~@", "Readme.txt",
                  "longfilename.txt", "Notes.md", "UPPER.TXT"};
    s.os.same_files = {{"notes.md", "Notes.md"}}; // as on a file system that ignores case
    mark_and_send(s, {0, 1, 2, 3, 4, 5, 6});
    s.run();
    // The lower-case name where it opens the file; the real name where it would not.
    EXPECT_EQ(arguments(s),
              (std::vector<std::string>{"1$#!-{}.~@", "abcdefgh.txt", "longfilename.txt",
                                        "makefile", "notes.md", "Readme.txt", "UPPER.TXT"}));
}

TEST(Transfer, RealNamesStayWithTheirFilesThroughSortingAndRemoval) {
    Session s;
    s.os.names = {"Bee.Txt", "Aye.Txt", "Cee.Txt", "Dee.Txt"}; // none opens as lower case
    mark_and_send(s, {3, 2, 0, 1, 0}); // DEE, CEE, AYE, BEE, then AYE unmarked
    s.run();
    EXPECT_EQ(arguments(s), (std::vector<std::string>{"Bee.Txt", "Cee.Txt", "Dee.Txt"}));
}

// A Latin-1 locale for as long as it lives, built with localedef into a folder of its own, so
// that a rule that asks the locale shows itself: there 0xC9 (É; ╔ in code page 437) lowers.
class Latin1Locale {
  public:
    Latin1Locale() {
        char dir[] = "/tmp/skein_locale_XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        const std::string build = "localedef -i en_US -f ISO-8859-1 " + dir_ + "/latin1 2>&1";
        if (std::system(build.c_str()) != 0) return;
        setenv("LOCPATH", dir_.c_str(), 1);
        active_ = std::setlocale(LC_CTYPE, "latin1") != nullptr;
    }
    ~Latin1Locale() {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;
    bool active() const { return active_; }

  private:
    std::string dir_;
    bool active_ = false;
};

TEST(Transfer, OnlyTheLettersAToZAreLowered) {
    const Latin1Locale latin1;
    ASSERT_TRUE(latin1.active()) << "no Latin-1 locale: localedef needs Debian's locales";
    ASSERT_EQ(std::tolower(0xC9), 0xE9);
    Session s;
    // The file's real name is its DOS name, and the file system opens it by the rightly
    // lowered name too: any other lowering falls back to the real name.
    const NamedFile file{"\x80\xC9Z9_.T~X", "\x80\xC9Z9_.T~X"};
    s.os.same_files = {{"\x80\xC9z9_.t~x", "\x80\xC9Z9_.T~X"}};
    EXPECT_EQ(sender_argument(file, s.os), "\x80\xC9z9_.t~x");
}

TEST(Transfer, ProgressScreenMatchesGolden) {
    Session s;
    s.os.names = {"notes.txt"};
    mark_and_send(s, {0});
    s.run();
    ASSERT_EQ(s.os.runs.size(), 1u);
    const Console& at_run = s.os.runs[0].screen;
    EXPECT_TRUE(test::matches_golden(at_run, "progress"));
    EXPECT_EQ(row_text(at_run, 10, 18, 46), " NOTES.TXT    ║  is now porting to your AMIGA!");
    EXPECT_EQ(colour_at(at_run, 18, 10), "14 on 3");
    EXPECT_EQ(colour_at(at_run, 19, 10), "142 on 3");
    EXPECT_EQ(colour_at(at_run, 30, 10), "142 on 3");
    EXPECT_EQ(colour_at(at_run, 31, 10), "14 on 3");
    EXPECT_EQ(colour_at(at_run, 35, 10), "15 on 6");
    EXPECT_EQ(row_text(at_run, 16, 28, 23), " Remaining files: 0    ");
    EXPECT_EQ(colour_at(at_run, 46, 16), "143 on 1");
    EXPECT_EQ(colour_at(at_run, 10, 4), "15 on 6");
    EXPECT_EQ(at_run.cursor_col(), 19);
    EXPECT_EQ(at_run.cursor_row(), 10);
}

TEST(Transfer, RemainingCountTakesItsLayout) {
    Session s;
    for (int i = 1; i <= 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        s.os.names.push_back(name);
    }
    s.os.press({enter});
    s.mark_all();
    s.os.press({enter});
    s.run();
    ASSERT_EQ(s.os.runs.size(), 400u);
    const std::pair<int, const char*> layouts[] = {{399, "399  "}, {100, "100  "}, {99, "99   "},
                                                   {10, "10   "},  {9, "9    "},   {0, "0    "}};
    for (auto [remain, text] : layouts) {
        const Console& at_run = s.os.runs[static_cast<std::size_t>(399 - remain)].screen;
        // Row 16: the box's inner row, screen columns 28 to 50, then its right edge.
        EXPECT_EQ(row_text(at_run, 16, 28, 24), " Remaining files: " + std::string(text) + "║")
            << remain;
    }
    EXPECT_EQ(s.os.runs.front().argument, "f001.txt");
    EXPECT_EQ(s.os.runs.back().argument, "f400.txt");
}

TEST(Transfer, ChimeSoundsWhileTheWarningStaysOnView) {
    Session at_chime;
    at_chime.numbered_files(3);
    at_chime.os.press({enter, enter});
    at_chime.run();
    // The chime: its tones and silences, 3075 ms in all, the warning on view throughout.
    std::vector<std::pair<long, int>> tones;
    for (const auto& t : at_chime.os.tones)
        tones.emplace_back(t.at_ms, t.hz);
    const std::vector<std::pair<long, int>> expected = {
        {0, 1000},    {300, 4000},  {700, 2500},  {900, 1000},  {1200, 4000},
        {1600, 2500}, {1800, 1000}, {2100, 4000}, {2500, 2500}, {2700, 3500},
        {2750, 0},    {2775, 3500}, {2825, 0},    {2850, 3500}, {2900, 0},
        {2925, 3500}, {2975, 0},    {3000, 3500}, {3050, 0},    {3075, 0}};
    EXPECT_EQ(tones, expected);
    for (const auto& sh : at_chime.os.shown)
        EXPECT_NE(sh.screen.find("WHOOPS!"), std::string::npos);
}

TEST(Transfer, WhoopsScreenMatchesGolden) {
    // The run on its own, after the first pass, shows what stays on view during the chime.
    Session w;
    w.numbered_files(3);
    w.os.press({enter});
    w.run();
    transfer_run(w.con, w.os, w.program->catalogue);
    EXPECT_TRUE(test::matches_golden(w.con, "whoops"));
    EXPECT_EQ(row_text(w.con, 8, 36, 7), "WHOOPS!");
    EXPECT_EQ(colour_at(w.con, 36, 8), "143 on 6");
    EXPECT_EQ(row_text(w.con, 10, 21, 40), "You didn't select any files to transfer!");
    EXPECT_EQ(colour_at(w.con, 21, 10), "15 on 6");
    EXPECT_EQ(row_text(w.con, 13, 19, 45), "Use the SPACE BAR to toggle files to be sent.");
    EXPECT_EQ(colour_at(w.con, 19, 13), "14 on 6");
    EXPECT_EQ(w.con.cursor_col(), 36);
    EXPECT_EQ(w.con.cursor_row(), 8);
}

TEST(Transfer, FailedFilesAreNamedInAWarningThatWaitsForReturn) {
    Session s;
    s.os.names = {"a.txt", "b.txt", "c.txt"};
    s.os.sender_result = [](const std::string& arg) {
        return arg == "b.txt" ? RunResult{} : RunResult{RunResult::Outcome::exited, 3};
    };
    mark_and_send(s, {0, 1, 2});
    s.os.typed_later = {'x', key::extended, key::enter}; // neither ends the warning
    s.run();
    EXPECT_EQ(s.os.runs.size(), 3u); // the batch went on through every file
    EXPECT_TRUE(test::matches_golden(s.con, "failure_warning"));
    EXPECT_NE(row_text(s.con, 8).find("2 of 3 files were not sent:"), std::string::npos);
    EXPECT_NE(row_text(s.con, 9).find("send.exe ended with exit status 3."), std::string::npos);
    EXPECT_NE(row_text(s.con, 11).find("A.TXT"), std::string::npos);
    EXPECT_NE(row_text(s.con, 11).find("C.TXT"), std::string::npos);
    EXPECT_EQ(row_text(s.con, 11).find("B.TXT"), std::string::npos);
    // The exit box's three beeps instead of the chime.
    EXPECT_EQ(s.os.now_ms, 600);
    s.os.press({enter});
    s.run();
    EXPECT_EQ(row_text(s.con, 24, 13, 17), "The Otter's Perch"); // back to a fresh pass
}

// Without a reason on the channel a failing sender is quoted by its screen's last line, its
// own name before it left out as with a reason; a Ctrl-C is said as such, whatever it showed.
TEST(Transfer, SenderWithoutAReasonIsQuotedByItsScreen) {
    Session s;
    s.os.names = {"a.txt", "b.txt", "c.txt"};
    s.os.sender_result = [](const std::string& arg) {
        if (arg == "a.txt")
            return RunResult{RunResult::Outcome::exited, 1, "a.txt: no route to host"};
        if (arg == "b.txt") return RunResult{RunResult::Outcome::signalled, 2, "^C"};
        return RunResult{RunResult::Outcome::exited, 1};
    };
    mark_and_send(s, {0, 1, 2});
    s.os.typed_later = {'x'}; // the warning stays
    s.run();
    const std::string shown = test::screen_chars(s.con);
    EXPECT_NE(shown.find("A.TXT: no route to host"), std::string::npos) << shown;
    EXPECT_NE(shown.find("B.TXT: send.exe was interrupted (Ctrl-C)."), std::string::npos) << shown;
    EXPECT_NE(shown.find("C.TXT: send.exe ended with exit status 1."), std::string::npos) << shown;
}

TEST(Transfer, KeysTypedAheadAreDroppedOnlyWhenTheWarningShows) {
    for (const bool fails : {false, true}) {
        Session s;
        s.os.names = {"a.txt", "b.txt"};
        s.os.sender_result = [&](const std::string&) {
            return fails ? RunResult{RunResult::Outcome::exited, 1} : RunResult{};
        };
        mark_and_send(s, {0});
        s.os.press({enter, esc, {'y'}}); // typed while the batch goes
        s.os.typed_later = {key::extended, scan::right};
        s.run();
        if (fails) {
            EXPECT_FALSE(s.exit_status); // the ESC and Y never reached the exit box
            ASSERT_EQ(s.os.flushed_on.size(), 1u);
            EXPECT_NE(s.os.flushed_on[0].find("WARNING!"), std::string::npos);
            EXPECT_NE(test::screen_chars(s.con).find("Press RETURN"), std::string::npos);
            s.os.press({enter}); // pressed once the warning is on view
            s.run();
            EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3"); // a fresh pass, cursor on A.TXT
        } else {
            // Without a warning every key typed ahead is read as it was typed: RETURN ends
            // the next pass, ESC and Y then leave.
            EXPECT_TRUE(s.os.flushed_on.empty());
            EXPECT_EQ(s.exit_status, 0);
            EXPECT_TRUE(std::any_of(s.os.shown.begin(), s.os.shown.end(), [](const auto& sh) {
                return sh.screen.find("WHOOPS!") != std::string::npos;
            }));
        }
    }
}

// Every page of the notice after a batch that `setup` makes: the run again and again with one
// more RETURN typed once the notice shows, until the RETURNs close it.
std::string notice_pages(const std::function<void(Session&)>& setup) {
    std::string pages;
    for (int returns = 0; returns < 12; ++returns) {
        Session s;
        setup(s);
        s.os.typed_later.assign(static_cast<std::size_t>(returns), key::enter);
        s.run();
        if (row_text(s.con, 17).find("Press RETURN ") == std::string::npos) {
            EXPECT_GT(returns, 0);
            EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3"); // the last page's RETURN: a fresh pass
            return pages;
        }
        pages += test::screen_chars(s.con);
    }
    ADD_FAILURE() << "the notice does not end";
    return pages;
}

TEST(Transfer, MissingSenderIsNamedAndManyFilesAreCounted) {
    const auto setup = [](Session& s) {
        s.numbered_files(40);
        s.os.sender_result = [](const std::string&) {
            return RunResult{RunResult::Outcome::not_found, -1};
        };
        s.os.press({enter});
        s.mark_all();
        s.os.press({enter});
    };
    Session s;
    setup(s);
    s.run();
    EXPECT_EQ(s.os.runs.size(), 40u);
    EXPECT_NE(test::screen_chars(s.con).find("40 of 40 files were not sent:"), std::string::npos);
    EXPECT_NE(test::screen_chars(s.con).find("send.exe was not found along PATH ("),
              std::string::npos);
    EXPECT_NE(test::screen_chars(s.con).find("+21 more"), std::string::npos);
    const std::string pages = notice_pages(setup);
    for (const std::string& name : s.os.names)
        EXPECT_NE(pages.find(name), std::string::npos) << name;
}

TEST(Transfer, EveryNameFilesWentUnderIsShownOnSomePageOfTheNotice) {
    const auto setup = [](Session& s) {
        s.numbered_files(12);
        s.os.sender_reports = [](const std::string& arg) {
            return std::vector<test::FakePlatform::Report>{
                {0, "sent-as renamed_" + arg + "_with_a_rather_long_suffix_here\n"}};
        };
        s.os.press({enter});
        s.mark_all();
        s.os.press({enter});
    };
    const std::string pages = notice_pages(setup);
    Session s;
    setup(s);
    for (const std::string& name : s.os.names)
        EXPECT_NE(pages.find("renamed_" + name + "_with_a_rather_long_suffix_here"),
                  std::string::npos)
            << name << "\n"
            << pages;
}

// Every row of a screen but 12 to 14, where the name sent under and the bar go.
std::string without_bar_rows(const Console& screen) {
    std::string out;
    for (int row = 1; row <= screen_rows; ++row)
        if (row < 12 || row > 14) out += row_text(screen, row) + "\n";
    return out;
}

TEST(Transfer, ReportedProgressDrawsTheBarAndLeavesTheRestAsItWas) {
    Session s;
    s.os.names = {"notes.txt"};
    s.os.sender_reports = [](const std::string&) {
        return std::vector<test::FakePlatform::Report>{{0, "version 1\nsent-as NOTES.TXT\n"},
                                                       {0, "progress 0 2000\n"},
                                                       {1000, "progress 1000 2000\n"},
                                                       {1000, "progress 2000 2000\n"}};
    };
    mark_and_send(s, {0});
    s.run();
    ASSERT_EQ(s.os.runs.size(), 1u);
    const auto& run = s.os.runs[0];
    ASSERT_EQ(run.updates.size(), 4u);
    EXPECT_EQ(row_text(run.updates[0], 13) + row_text(run.updates[0], 14),
              row_text(run.screen, 13) + row_text(run.screen, 14)); // no bar yet
    const auto bar_end = [&](std::size_t update) {
        return row_text(run.updates[update], 13, 49, 15);
    };
    EXPECT_EQ(bar_end(1), "░░░░░░░░░░   0%");
    EXPECT_EQ(row_text(run.updates[1], 14, 17, 13), "0 B of 2.0 KB");
    EXPECT_EQ(row_text(run.updates[2], 13, 17, 47),
              test::repeat("█", 21) + test::repeat("░", 21) + "  50%");
    EXPECT_EQ(row_text(run.updates[2], 14, 45, 19), "1.0 KB/s  0:01 left");
    EXPECT_EQ(bar_end(3), "██████████ 100%");
    for (const auto& shown : run.updates) {
        EXPECT_EQ(without_bar_rows(shown), without_bar_rows(run.screen));
        EXPECT_EQ(row_text(shown, 12, 11, 59), "      sent as NOTES.TXT" + std::string(36, ' '));
    }
}

// Three files, one delivered under another name, one said to go under its own; `fail_notes`
// makes the third fail.
void send_one_renamed(Session& s, bool fail_notes) {
    s.os.names = {"boot.bin", "longfilename.txt", "notes.txt"};
    s.os.sender_reports = [](const std::string& arg) {
        const std::string as = arg == "longfilename.txt" ? "longfilena.txt" : arg;
        return std::vector<test::FakePlatform::Report>{{0, "sent-as " + as + "\n"}};
    };
    s.os.sender_result = [=](const std::string& arg) {
        return fail_notes && arg == "notes.txt" ? RunResult{RunResult::Outcome::exited, 1}
                                                : RunResult{};
    };
    mark_and_send(s, {0, 1, 2});
    s.os.press({enter}); // typed while the batch went: it does not skip the notice
}

TEST(Transfer, FilesSentUnderOtherNamesAreShownAsTheyGoAndListedAtTheEnd) {
    Session s;
    send_one_renamed(s, false);
    s.run();
    ASSERT_EQ(s.os.runs.size(), 3u);
    const auto& long_run = s.os.runs[1];
    ASSERT_EQ(long_run.updates.size(), 1u);
    EXPECT_EQ(row_text(long_run.updates[0], 12, 17, 24), "sent as longfilena.txt  ");
    EXPECT_EQ(colour_at(long_run.updates[0], 17, 12), "15 on 6");
    EXPECT_EQ(long_run.updates[0].cursor_col(), 19); // on the name, as the screen left it
    EXPECT_EQ(long_run.updates[0].cursor_row(), 10);
    EXPECT_EQ(row_text(s.os.runs[0].updates[0], 12, 11, 59), std::string(59, ' '));
    // While an alias goes, its real name is under the hint; a file named by its own name
    // leaves the row blank.
    EXPECT_NE(row_text(long_run.screen, 22, 3, 75).find(" longfilename.txt "), std::string::npos);
    EXPECT_EQ(row_text(s.os.runs[0].screen, 22, 3, 75), std::string(75, ' '));
    // At the end only the one renamed file, with the chime, until a RETURN typed later.
    EXPECT_TRUE(test::matches_golden(s.con, "renamed_files"));
    EXPECT_EQ(row_text(s.con, 10, 12, 55),
              "LONGFI~1.TXT (longfilename.txt): sent as longfilena.txt");
    EXPECT_EQ(s.os.now_ms, 3075);
    ASSERT_EQ(s.os.flushed_on.size(), 1u);
    EXPECT_NE(s.os.flushed_on[0].find("TAKE NOTE!"), std::string::npos);
    s.os.press({enter});
    s.run();
    EXPECT_EQ(colour_at(s.con, 12, 5), "15 on 3"); // a fresh pass
}

TEST(Transfer, AfterTheFailureWarningTheRenamedFilesFollowWithoutTheChime) {
    Session s;
    send_one_renamed(s, true);
    s.os.type_after_flush(700, {key::enter}); // once the beeps are over
    s.run();
    ASSERT_EQ(s.os.flushed_on.size(), 2u);
    EXPECT_NE(s.os.flushed_on[0].find("1 of 3 files were not sent:"), std::string::npos);
    EXPECT_NE(s.os.flushed_on[1].find("1 of 3 files went to your AMIGA under another name:"),
              std::string::npos);
    EXPECT_EQ(s.os.now_ms, 700); // the warning's beeps alone
}

// Keys typed while the chime sounds are read as they come: each RETURN typed once a page of
// the notice shows turns one page at once, every page stays on view until its RETURN, and the
// last page's RETURN ends the notice, and the chime with it.
TEST(Transfer, NoticePagesTurnWhileTheChimeSounds) {
    Session s;
    s.numbered_files(7);
    s.os.sender_reports = [](const std::string& arg) {
        return std::vector<test::FakePlatform::Report>{{0, "sent-as amiga-" + arg + "\n"}};
    };
    s.os.press({enter});
    s.mark_all();
    s.os.press({enter});
    s.os.type_after_flush(500, {key::enter});
    s.os.type_after_flush(1000, {key::enter});
    s.run();
    ASSERT_EQ(s.os.flushed_on.size(), 1u);
    // Which page was on view, from when and for how long, note after note of the chime.
    std::vector<std::tuple<long, int, std::string>> on_view;
    for (const auto& sh : s.os.shown) {
        const auto prompt = sh.screen.find("Press RETURN");
        const std::string page = prompt == std::string::npos ? "" : sh.screen.substr(prompt, 22);
        if (!on_view.empty() && std::get<2>(on_view.back()) == page)
            std::get<1>(on_view.back()) += sh.ms;
        else
            on_view.emplace_back(sh.from_ms, sh.ms, page);
    }
    const std::vector<std::tuple<long, int, std::string>> expected = {
        {0, 500, "Press RETURN for more."}, {500, 500, "Press RETURN to go on."}};
    EXPECT_EQ(on_view, expected);
    EXPECT_EQ(s.os.now_ms, 1000);
    ASSERT_FALSE(s.os.tones.empty());
    EXPECT_EQ(s.os.tones.back().at_ms, 1000); // the speaker off as the notice ends
    EXPECT_EQ(s.os.tones.back().hz, 0);
    EXPECT_EQ(row_text(s.con, 24, 13, 17), "The Otter's Perch"); // a fresh pass
}

// A sender's note on a file that arrived (a disk image it made new) is in the notice, with the
// name the file went under when that was another.
TEST(Transfer, NotesOnFilesThatArrivedAreListedAtTheEnd) {
    Session s;
    s.os.names = {"a.txt", "b.txt", "c.txt"};
    s.os.sender_reports = [](const std::string& arg) {
        const std::string note = "note made a new disk t.adf (FFS, double density)\n";
        return std::vector<test::FakePlatform::Report>{{0, arg == "a.txt" ? note
                                                           : arg == "b.txt"
                                                               ? "sent-as b_.txt\n" + note
                                                               : ""}};
    };
    mark_and_send(s, {0, 1, 2});
    s.os.press({enter});
    s.run();
    ASSERT_EQ(s.os.flushed_on.size(), 1u);
    EXPECT_NE(s.os.flushed_on[0].find("2 of 3 files went to your AMIGA with notes:"),
              std::string::npos)
        << s.os.flushed_on[0];
    EXPECT_NE(s.os.flushed_on[0].find("A.TXT: made a new disk t.adf (FFS, double density)"),
              std::string::npos);
    EXPECT_NE(s.os.flushed_on[0].find("B.TXT: sent as b_.txt; made a new disk t.adf (FFS,"),
              std::string::npos);
    EXPECT_EQ(s.os.flushed_on[0].find("C.TXT"), std::string::npos);
}

TEST(Transfer, StalledTransferIsRedrawnAsTimePasses) {
    Session s;
    s.os.names = {"notes.txt"};
    s.os.sender_reports = [](const std::string&) {
        return std::vector<test::FakePlatform::Report>{{0, "progress 0 10000\n"},
                                                       {1000, "progress 5000 10000\n"},
                                                       {9000, "progress 10000 10000\n"}};
    };
    mark_and_send(s, {0});
    s.run();
    ASSERT_EQ(s.os.runs.size(), 1u);
    const auto& run = s.os.runs[0];
    std::vector<std::pair<long, std::string>> paces;
    for (std::size_t i = 0; i < run.updates.size(); ++i)
        paces.emplace_back(run.updated_at_ms[i], row_text(run.updates[i], 14, 44, 20));
    const std::vector<std::pair<long, std::string>> expected = {
        {0, std::string(20, ' ')},      {1000, " 4.9 KB/s  0:01 left"},
        {3000, "    stalled for 0:02"}, {4000, "    stalled for 0:03"},
        {5000, "    stalled for 0:04"}, {6000, "    stalled for 0:05"},
        {7000, "    stalled for 0:06"}, {8000, "    stalled for 0:07"},
        {9000, "    stalled for 0:08"}, {10000, "            1.0 KB/s"}};
    EXPECT_EQ(paces, expected);
}

TEST(Transfer, SilentSenderLeavesTheProgressScreenAsItWas) {
    Session at_run;
    at_run.os.names = {"notes.txt"};
    at_run.os.press({enter, space, enter});
    at_run.os.sender_reports = [](const std::string&) {
        // Nothing that makes a progress line: unknown, malformed, not ended.
        return std::vector<test::FakePlatform::Report>{{0, "hello\nprogress x 1\nerror \n"},
                                                       {0, "progress 1 2"}};
    };
    at_run.os.sender_result = [&](const std::string&) -> RunResult { throw test::OutOfKeys{}; };
    at_run.run();
    EXPECT_TRUE(test::matches_golden(at_run.con, "progress"));
}

TEST(Transfer, SenderReasonsThatRepeatTheNameAreGroupedOnce) {
    Session s;
    s.os.names = {"longfilename.txt", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    s.os.sender_result = [](const std::string&) {
        return RunResult{RunResult::Outcome::exited, 1};
    };
    s.os.sender_reports = [](const std::string& arg) {
        return std::vector<test::FakePlatform::Report>{{0, "error " + arg + ": no such file\n"}};
    };
    mark_and_send(s, {0, 1, 2, 3, 4, 5});
    s.run();
    const std::string screen = test::screen_chars(s.con);
    EXPECT_NE(row_text(s.con, 9).find(" no such file "), std::string::npos);
    EXPECT_EQ(row_text(s.con, 11, 12, 50), "A.TXT          B.TXT          C.TXT          D.TXT");
    // The alias, named with its real name, takes a row of its own; the reason said once
    // over the names does not repeat it.
    EXPECT_EQ(row_text(s.con, 12, 12, 27), "E.TXT                      ");
    EXPECT_EQ(row_text(s.con, 13, 12, 31), "LONGFI~1.TXT (longfilename.txt)");
    EXPECT_EQ(screen.find("longfilename"), screen.rfind("longfilename"));
    EXPECT_EQ(screen.find("more"), std::string::npos);
}

TEST(Transfer, WarningGivesEachFileTheReasonItsSenderReported) {
    Session s;
    s.os.names = {"boot.bin", "map.dat", "notes.txt"};
    s.os.sender_result = [](const std::string& arg) {
        return arg == "map.dat" ? RunResult{} : RunResult{RunResult::Outcome::exited, 1};
    };
    s.os.sender_reports = [](const std::string& arg) {
        if (arg != "boot.bin") return std::vector<test::FakePlatform::Report>{};
        return std::vector<test::FakePlatform::Report>{
            {0, "progress 0 6144\nerror no room: needs 12 blocks, 3 free\n"}};
    };
    mark_and_send(s, {0, 1, 2});
    s.run();
    EXPECT_NE(row_text(s.con, 8).find("2 of 3 files were not sent:"), std::string::npos);
    EXPECT_EQ(row_text(s.con, 10, 12, 45), "BOOT.BIN: no room: needs 12 blocks, 3 free   ");
    EXPECT_EQ(row_text(s.con, 11, 12, 45), "NOTES.TXT: send.exe ended with exit status 1.");
}

TEST(Transfer, ReasonLeftWithoutItsNewlineStillReachesTheWarning) {
    Session s;
    s.os.names = {"notes.txt"};
    s.os.sender_result = [](const std::string&) {
        return RunResult{RunResult::Outcome::exited, 1};
    };
    s.os.sender_reports = [](const std::string&) {
        return std::vector<test::FakePlatform::Report>{{0, "progress 0 10\nerror disk full"}};
    };
    mark_and_send(s, {0});
    s.run();
    EXPECT_NE(test::screen_chars(s.con).find("disk full"), std::string::npos);
    EXPECT_EQ(test::screen_chars(s.con).find("exit status 1"), std::string::npos);
}

} // namespace
} // namespace skein
