// The reference send.exe, run as a program: folder copies and ZMODEM over a pseudo-terminal.
#include "sender_support.hpp"
#include "unadf.hpp"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace sender_test;

TEST(FolderTransport, FileArrivesByteForByteWithItsTime) {
    Scratch s;
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content += static_cast<char>(i * 7 % 256);
    s.write(s.root / "src" / "game.adf", content);
    const auto old_time = fs::file_time_type(std::chrono::seconds(1000000000));
    fs::last_write_time(s.root / "src" / "game.adf", old_time);
    const Result r = send(s, {"send.exe", "game.adf"}, {dest_env(s)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "game.adf"), content);
    EXPECT_EQ(fs::last_write_time(s.root / "dest" / "game.adf"), old_time);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

TEST(FolderTransport, OlderCopyIsReplacedAndOddNamesAreFileNames) {
    Scratch s;
    s.write(s.root / "dest" / "--help", "old");
    s.write(s.root / "src" / "--help", "new");
    const Result r = send(s, {"send.exe", "--help"}, {dest_env(s)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "--help"), "new");
}

TEST(FolderTransport, FailedCopyLeavesTheOlderCopyIntact) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    Scratch s;
    s.write(s.root / "dest" / "a.txt", "old");
    s.write(s.root / "src" / "a.txt", "new");
    fs::permissions(s.root / "dest", fs::perms::owner_read | fs::perms::owner_exec);
    const Result r = send(s, {"send.exe", "a.txt"}, {dest_env(s)});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot write into"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(s.root / "dest" / "a.txt"), "old");
}

TEST(FolderTransport, WriteFailureLeavesTheOlderCopyAndNoTemporaryFile) {
    Scratch s;
    s.write(s.root / "dest" / "big.bin", "old");
    s.write(s.root / "src" / "big.bin", std::string(100000, 'n'));
    // A file size limit makes every write past 512 bytes fail, for root too.
    const std::string script = "ulimit -f 1; exec " SEND_EXE " big.bin";
    const pid_t pid =
        spawn({"sh", "-c", script}, s.root / "src", {dest_env(s)}, s.root / "err", -1, -1, "sh");
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_NE(slurp(s.root / "err").find("cannot write into"), std::string::npos)
        << slurp(s.root / "err");
    EXPECT_EQ(slurp(s.root / "dest" / "big.bin"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

TEST(FolderTransport, VanishedSourceLeavesTheOlderCopyAndSaysWhy) {
    Scratch s;
    s.write(s.root / "dest" / "a.txt", "old");
    const Result r = send(s, {"send.exe", "a.txt"}, {dest_env(s)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "send.exe: a.txt: no such file\n");
    EXPECT_EQ(slurp(s.root / "dest" / "a.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "dest"), fs::directory_iterator()), 1);
}

struct BadSetup {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string message;
};

class SenderErrors : public ::testing::TestWithParam<BadSetup> {};

TEST_P(SenderErrors, EachMistakeHasItsOwnLine) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    mkfifo((s.root / "src" / "fifo").c_str(), 0600); // opening it must not wait for a writer
    fs::create_symlink("loop", s.root / "src" / "loop");
    std::vector<std::string> env = GetParam().env;
    for (auto& e : env)
        if (e == "DEST")
            e = dest_env(s);
        else if (e == "PLAIN_FILE")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "a.txt").string();
        else if (e == "FIFO")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "fifo").string();
        else if (e == "LOOP")
            e = "SKEINPORT_DEST=" + (s.root / "src" / "loop").string();
    const Result r = send(s, GetParam().args, env);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderErrors,
    ::testing::Values(
        BadSetup{{"send.exe"}, {"DEST"}, 2, "usage: send.exe NAME"},
        BadSetup{{"send.exe", "a.txt", "b.txt"}, {"DEST"}, 2, "usage: send.exe NAME"},
        BadSetup{{"send.exe", "a.txt"}, {"SKEINPORT_DEST="}, 1, "SKEINPORT_DEST is not set"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=/nonexistent/x"},
                 1,
                 "destination /nonexistent/x does not exist"},
        BadSetup{{"send.exe", "a.txt"}, {"PLAIN_FILE"}, 1, "not an Amiga floppy image (1 bytes"},
        BadSetup{{"send.exe", "a.txt"}, {"LOOP"}, 1, "/loop is one of a loop of links\n"},
        BadSetup{{"send.exe", "a.txt"},
                 {"FIFO"},
                 1,
                 "is neither a folder, a disk image nor a serial device"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=new.adf", "SKEINPORT_LABEL=a:b"},
                 1,
                 "SKEINPORT_LABEL is not a name an Amiga disk can have"},
        BadSetup{{"send.exe", "missing.txt"}, {"DEST"}, 1, "missing.txt: no such file"},
        BadSetup{{"send.exe", "."}, {"DEST"}, 1, ".: not a plain file"},
        BadSetup{{"send.exe", "fifo"}, {"DEST"}, 1, "fifo: not a plain file"}));

// With its standard descriptors closed, the first file send.exe opens would take descriptor 2,
// and what it says would land in what it delivers.
TEST(Sender, ClosedStandardDescriptorsLeaveTheDeliveredFileIntact) {
    const std::string content = "a file of its own\n";
    for (const char* dest : {"dest", "dest/new.adf"}) {
        SCOPED_TRACE(dest);
        Scratch s;
        s.write(s.root / "src" / "x:y.txt", content); // a changed name: send.exe says it
        const fs::path where = s.root / dest;
        const Result r = send_after(s, "exec 0<&- 1>&- 2>&-", "x:y.txt",
                                    {"SKEINPORT_DEST=" + where.string()});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> delivered;
        if (fs::is_directory(where)) {
            for (const std::string& n : listing(where))
                delivered.push_back(slurp(where / n));
        } else {
            EXPECT_EQ(fs::file_size(where), 901120u);
            const test::UnadfView view = test::unadf_read(where.string());
            EXPECT_TRUE(view.listed) << view.log;
            for (const auto& [name, contents] : view.files)
                delivered.push_back(contents);
        }
        EXPECT_EQ(delivered, std::vector<std::string>{content});
    }
}

} // namespace
