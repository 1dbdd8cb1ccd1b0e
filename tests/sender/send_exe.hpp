// Running the built send.exe from a test: a scratch folder, the program spawned with extra
// environment, its exit status and standard error.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test {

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

inline std::string slurp(const fs::path& p) {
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
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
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

inline Result send(const Scratch& s, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
    const pid_t pid = spawn(args, s.root / "src", env, s.root / "err");
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(s.root / "err")};
}

} // namespace test
