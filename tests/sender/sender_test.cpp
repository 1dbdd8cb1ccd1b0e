// The reference send.exe, run as a program: folder copies and ZMODEM over a pseudo-terminal.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    Scratch() {
        char tmpl[] = "/tmp/skein-sender-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "src");
        fs::create_directories(root / "dest");
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(root / "dest", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    void write(const fs::path& p, const std::string& content) const {
        std::ofstream(p, std::ios::binary) << content;
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int status;
    std::string err;
};

// Runs send.exe with `args` in `dir`, the environment plus `env`; stdin and stdout as given.
pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& err_file, int in_fd = -1,
            int out_fd = -1, const char* program = SEND_EXE) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> envp, argv;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addchdir_np(&io, dir.c_str());
    posix_spawn_file_actions_addopen(&io, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&io, in_fd, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&io, out_fd, 1);
    pid_t pid = 0;
    posix_spawnp(&pid, program, &io, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&io);
    return pid;
}

Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
    const pid_t pid = spawn(args, s.root / "src", env, s.root / "err");
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(s.root / "err")};
}

std::string dest_env(const Scratch& s) {
    return "SKEINPORT_DEST=" + (s.root / "dest").string();
}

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
    s.write(s.root / "plain.txt", "not a folder");
    // "DEST" stands for the scratch folder, "@" for the scratch root.
    const auto in_scratch = [&](std::string text) {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, s.root.string());
        return text == "DEST" ? dest_env(s) : text;
    };
    std::vector<std::string> env;
    for (const auto& e : GetParam().env)
        env.push_back(in_scratch(e));
    const Result r = send(s, GetParam().args, env);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(in_scratch(GetParam().message)), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderErrors,
    ::testing::Values(
        BadSetup{{"send.exe"}, {"DEST"}, 2, "usage: send.exe NAME"},
        BadSetup{{"send.exe", "a.txt", "b.txt"}, {"DEST"}, 2, "usage: send.exe NAME"},
        BadSetup{{"send.exe", "a.txt"}, {"SKEINPORT_DEST="}, 1, "SKEINPORT_DEST is not set"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=@/nonexistent/x"},
                 1,
                 "destination @/nonexistent/x does not exist"},
        BadSetup{{"send.exe", "a.txt"},
                 {"SKEINPORT_DEST=@/plain.txt"},
                 1,
                 "destination @/plain.txt is neither a folder nor a serial device"},
        BadSetup{{"send.exe", "missing.txt"}, {"DEST"}, 1, "missing.txt: no such file"},
        BadSetup{{"send.exe", "."}, {"DEST"}, 1, ".: not a plain file"}));

// A pseudo-terminal pair stands for the cable: rz on the master end is the Amiga.
struct Cable {
    int master = -1;
    std::string slave;
    Cable() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Cable() { close(master); }
};

TEST(SerialTransport, FileArrivesByZmodem) {
    Scratch s;
    std::string content;
    for (int i = 0; i < 50000; ++i)
        content += static_cast<char>((i * 31 + 7) % 256);
    s.write(s.root / "src" / "demo.lha", content);
    Cable cable;
    fs::create_directories(s.root / "amiga");
    const pid_t rz = spawn({"rz", "-b", "-y"}, s.root / "amiga", {}, s.root / "rz.err",
                           cable.master, cable.master, "rz");
    const Result r = send(s, {"send.exe", "demo.lha"},
                          {"SKEINPORT_DEST=" + cable.slave, "SKEINPORT_TIMEOUT=30"});
    int st = 0;
    waitpid(rz, &st, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(s.root / "amiga" / "demo.lha"), content);
}

TEST(SerialTransport, AbsentReceiverFailsInBoundedTime) {
    Scratch s;
    s.write(s.root / "src" / "demo.lha", std::string(10000, 'z'));
    Cable cable;
    const auto start = std::chrono::steady_clock::now();
    const Result r =
        send(s, {"send.exe", "demo.lha"}, {"SKEINPORT_DEST=" + cable.slave, "SKEINPORT_TIMEOUT=3"});
    EXPECT_NE(r.status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(r.err.empty());
}

TEST(SerialTransport, BadSpeedIsRefused) {
    Scratch s;
    s.write(s.root / "src" / "a.txt", "x");
    Cable cable;
    const Result r =
        send(s, {"send.exe", "a.txt"}, {"SKEINPORT_DEST=" + cable.slave, "SKEINPORT_BAUD=12345"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SKEINPORT_BAUD is not a serial speed"), std::string::npos);
}

} // namespace
