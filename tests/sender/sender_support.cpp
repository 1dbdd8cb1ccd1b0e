// The scratch tree and the spawning of send.exe that the sender's program tests share.
#include "sender_support.hpp"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sender_test {

Scratch::Scratch() {
    char tmpl[] = "/tmp/skein-sender-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "src");
    fs::create_directories(root / "dest");
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::permissions(root / "dest", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
}

void Scratch::write(const fs::path& p, const std::string& content) const {
    std::ofstream(p, std::ios::binary) << content;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& err_file, int in_fd, int out_fd,
            const char* program, int status_fd) {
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
    if (status_fd >= 0) posix_spawn_file_actions_adddup2(&io, status_fd, 3);
    pid_t pid = 0;
    posix_spawnp(&pid, program, &io, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&io);
    return pid;
}

namespace {

Result finish(pid_t pid, const fs::path& err_file) {
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(err_file)};
}

} // namespace

Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
    return finish(spawn(args, s.root / "src", env, s.root / "err"), s.root / "err");
}

Result send_after(const Scratch& s, const std::string& setup, const std::string& name,
                  const std::vector<std::string>& env) {
    const std::string script = setup + "; exec " SEND_EXE " \"$0\"";
    return finish(
        spawn({"sh", "-c", script, name}, s.root / "src", env, s.root / "err", -1, -1, "sh"),
        s.root / "err");
}

std::string dest_env(const Scratch& s) {
    return "SKEINPORT_DEST=" + (s.root / "dest").string();
}

} // namespace sender_test
