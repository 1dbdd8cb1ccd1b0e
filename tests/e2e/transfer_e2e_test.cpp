// Sending through a real send.exe: arguments, a sender that shares the terminal, failures.
#include "e2e_support.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One run of the recording sender: its argv, and lines it read.
std::vector<std::vector<std::string>> runs_in(const std::string& record) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream in(slurp(record));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("read:", 0) == 0) continue;
        std::vector<std::string> argv;
        std::string arg;
        for (char c : line) {
            if (c == '\0') {
                argv.push_back(arg);
                arg.clear();
            } else {
                arg += c;
            }
        }
        runs.push_back(argv);
    }
    return runs;
}

TEST(Transfer, ThreeMarkedFilesGoInOrderWithTheirNames) {
    Sending r;
    r.files.file("notes.txt");
    r.files.file("boot.bin");
    r.files.file("map.dat");
    r.files.file("Long Name.text");
    r.start_with_sender();
    PtySession& t = *r.pty;
    // BOOT.BIN LONGNA~1.TEX MAP.DAT NOTES.TXT: mark NOTES.TXT, BOOT.BIN, LONGNA~1.TEX.
    t.send("\x1b[F \x1b[H \x1b[C \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    ASSERT_TRUE(t.wait_for([&] { return runs_in(r.record()).size() == 3; }));
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }, 6000)); // chime over, fresh pass
    const std::vector<std::vector<std::string>> expected = {
        {"send.exe", "boot.bin"}, {"send.exe", "Long Name.text"}, {"send.exe", "notes.txt"}};
    EXPECT_EQ(runs_in(r.record()), expected);
    t.settle();
    EXPECT_EQ(t.cell(27, 5).fg, 11); // no marks are left
}

TEST(Transfer, SendersWordsShowWhileItRunsAndAreGoneAfterwards) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_PRINT=SENDER SAYS HI", "SENDER_READ=1"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for([&] { return t.output().find("SENDER SAYS HI") != std::string::npos; }));
    t.settle();
    EXPECT_EQ(t.row(10, 35, 29), "is now porting to your AMIGA!"); // the progress screen stays
    t.send("typed line\r");
    ASSERT_TRUE(t.wait_for(
        [&] { return slurp(r.record()).find("read:typed line\n") != std::string::npos; }));
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }, 6000));
    t.settle();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(t.row(row).find("SENDER"), std::string::npos) << row;
    EXPECT_EQ(t.row(5, 12, 5), "A.TXT");
}

TEST(Transfer, FailingSenderIsReported) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_EXIT=3"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for(
        [&] { return t.row(9).find("send.exe ended with exit status 3.") != std::string::npos; }));
    EXPECT_NE(t.row(8).find("1 of 1 file was not sent:"), std::string::npos);
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }));
}

TEST(Transfer, WarningWaitsForAReturnPressedAfterItShows) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_SLEEP_MS=800", "SENDER_EXIT=1"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    t.send("\r\x1by"); // typed while the file goes
    ASSERT_TRUE(t.wait_for(
        [&] { return t.row(8).find("1 of 1 file was not sent:") != std::string::npos; }));
    t.settle(1200); // the beeps are over; nothing typed ahead closed the warning
    EXPECT_NE(t.row(8).find("1 of 1 file was not sent:"), std::string::npos);
    EXPECT_EQ(r.program_pid() > 0, true);
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }));
    t.settle(300);
    EXPECT_EQ(t.row(10, 28, 26).find("Exit to Dos"), std::string::npos);
}

// The warning for a send.exe not along PATH, naming the folders it was looked for in.
bool says_not_found(PtySession& t) {
    return t.wait_for([&] {
        return t.row(9).find("send.exe was not found along PATH") != std::string::npos &&
               t.row(10).find("/usr/bin, /bin).") != std::string::npos;
    });
}

// The folder install puts send.exe in is named only when send.exe is there, as a build run
// from its tree has installed nothing.
TEST(Transfer, NoSenderOnPathIsReported) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({}, false);
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(says_not_found(t)) << t.row(9) << '\n' << t.row(10);
    const bool installed = fs::exists(INSTALL_BINDIR "/send.exe");
    const std::string said = t.row(10) + t.row(11);
    EXPECT_EQ(said.find("installed send.exe is in") != std::string::npos, installed)
        << INSTALL_BINDIR << ": " << t.row(10) << '\n' << t.row(11);
}

TEST(Transfer, SenderInTheBrowsedDirectoryNeverRuns) {
    Sending r;
    r.files.file("a.txt");
    fs::copy_file(FAKE_SENDER, r.files.path() + "/send.exe");
    fs::permissions(r.files.path() + "/send.exe", fs::perms::owner_all);
    r.start_with_sender({}, false);
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(says_not_found(t)) << t.row(9) << '\n' << t.row(10);
    EXPECT_EQ(slurp(r.record()), "");
}

struct TypedAheadCase {
    const char* name;
    const char* keys; // typed while the sender runs
    // Whether the program, back from the batch, has read the keys as the keys they were.
    std::function<bool(Sending&)> arrived;
};

void PrintTo(const TypedAheadCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedAhead : public ::testing::TestWithParam<TypedAheadCase> {};

TEST_P(TypedAhead, KeysAreNotEchoedAndArriveAfterwardsAsTyped) {
    Sending r;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        r.files.file(name);
    r.start_with_sender({"SENDER_SLEEP_MS=1500"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    t.settle(200);
    std::vector<std::string> progress;
    for (int row = 1; row <= 25; ++row)
        progress.push_back(t.row(row));
    const int col = t.cursor_col(), row = t.cursor_row();
    t.send(GetParam().keys);
    t.settle(300);
    ASSERT_TRUE(runs_in(r.record()).size() == 1 && slurp(r.state.path() + "/after").empty())
        << "the sender is still running";
    for (int n = 1; n <= 25; ++n)
        EXPECT_EQ(t.row(n), progress[static_cast<std::size_t>(n - 1)]) << "row " << n;
    EXPECT_EQ(t.cursor_col(), col); // nothing echoed, not even a blank
    EXPECT_EQ(t.cursor_row(), row);
    EXPECT_TRUE(t.wait_for([&] { return GetParam().arrived(r); }));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAhead,
    ::testing::Values(
        // RETURN starts the next batch, with nothing marked
        TypedAheadCase{"Return", "\r",
                       [](Sending& r) { return r.pty->row(8, 36, 7) == "WHOOPS!"; }},
        TypedAheadCase{"Arrow", "\x1b[C", [](Sending& r) { return r.pty->cell(27, 5).bg == 6; }},
        // no line editing: the third arrow moves from where the first two left the highlight
        TypedAheadCase{"ArrowsAroundLineKill", "\x1b[C\x1b[C\x15\x1b[C",
                       [](Sending& r) { return r.pty->cell(57, 5).bg == 6; }},
        TypedAheadCase{"ArrowsAroundErase", "\x1b[C\x1b[C\x7f\x1b[C",
                       [](Sending& r) { return r.pty->cell(57, 5).bg == 6; }},
        TypedAheadCase{
            "SpaceBar", " ",
            [](Sending& r) { return r.pty->cell(12, 5).blink && r.pty->cell(12, 5).bg == 6; }},
        // ESC opens the exit box and Y leaves; an arrow between keeps ESC and Y apart
        TypedAheadCase{
            "Letter", "\x1b\x1b[Cy",
            [](Sending& r) { return slurp(r.state.path() + "/status") == "0\n" && r.restored(); }}),
    [](const ::testing::TestParamInfo<TypedAheadCase>& test_info) { return test_info.param.name; });

// Typed while the sender runs, ESC and Y reach the program together once it reads again: two
// keys, the exit box and its answer, not Alt-Y.
TEST(Transfer, EscapeThenYTypedDuringARunLeaves) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_SLEEP_MS=1500"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    t.send("\x1b");
    t.settle(300);
    t.send("y");
    EXPECT_TRUE(
        t.wait_for([&] { return slurp(r.state.path() + "/status") == "0\n" && r.restored(); }));
}

// Ctrl-C interrupts the sender whether it reads its terminal or not; Ctrl-\ reaches it
// while it reads; Skeinport goes on either way.
TEST(Transfer, InterruptKeysReachTheSenderNotSkeinport) {
    const struct {
        const char* key;
        const char* behaviour;
        const char* reason;
    } cases[] = {
        {"\x03", "SENDER_SLEEP_MS=20000", "send.exe was interrupted (Ctrl-C)."},
        {"\x03", "SENDER_READ=1", "send.exe was interrupted (Ctrl-C)."},
        {"\x1c", "SENDER_READ=1", "send.exe was stopped by signal 3."},
    };
    for (const auto& c : cases) {
        Sending r;
        r.files.file("a.txt");
        r.start_with_sender({c.behaviour});
        PtySession& t = *r.pty;
        t.send(" \r");
        ASSERT_TRUE(t.wait_for([&] { return runs_in(r.record()).size() == 1; }));
        const auto start = std::chrono::steady_clock::now();
        t.send(c.key);
        ASSERT_TRUE(t.wait_for([&] { return t.row(9).find(c.reason) != std::string::npos; }))
            << c.behaviour << " " << t.row(9);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(slurp(r.state.path() + "/after"), "");
    }
}

// Nothing here keeps a stopped job: the sender goes on, and the batch with it.
TEST(Transfer, CtrlZStopsTheSenderOnlyForAMoment) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_SLEEP_MS=1500"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for([&] { return runs_in(r.record()).size() == 1; }));
    t.send("\x1a");
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; })); // chime over, page 1
    EXPECT_EQ(t.output().find("was stopped by signal"), std::string::npos);
    EXPECT_EQ(slurp(r.state.path() + "/after"), "");
}

TEST(Transfer, StoppedSenderIsResumed) {
    Sending r;
    r.files.file("a.txt");
    r.start_with_sender({"SENDER_STOP=1", "SENDER_PRINT=RESUMED"});
    PtySession& t = *r.pty;
    t.send(" \r");
    ASSERT_TRUE(t.wait_for([&] { return t.output().find("RESUMED") != std::string::npos; }));
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }, 6000));
}

TEST(Transfer, InstalledSenderCarriesABatchIntoAFolder) {
    TempDir prefix, drive;
    ASSERT_EQ(
        std::system(
            ("cmake --install " BUILD_DIR " --prefix " + prefix.path() + " > /dev/null").c_str()),
        0);
    ASSERT_TRUE(fs::exists(prefix.path() + "/bin/send.exe"));
    Program r;
    r.files.file("boot.bin", std::string(3000, 'b'));
    r.files.file("map.dat", "map\n");
    r.files.file("notes.txt", "notes\n");
    r.start("xterm-256color",
            {"PATH=" + prefix.path() + "/bin:/usr/bin:/bin", "SKEINPORT_DEST=" + drive.path()});
    r.past_title();
    PtySession& t = *r.pty;
    t.send(" \x1b[C \x1b[C \r");
    ASSERT_TRUE(t.wait_for_text(10, 35, "is now porting to your AMIGA!"));
    ASSERT_TRUE(t.wait_for([&] { return t.cell(12, 5).bg == 6; }));
    for (const char* name : {"boot.bin", "map.dat", "notes.txt"})
        EXPECT_EQ(slurp(drive.path() + "/" + name), slurp(r.files.path() + "/" + name)) << name;
}

} // namespace
} // namespace e2e
