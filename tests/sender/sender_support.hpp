// Running the built send.exe in a scratch tree of its own, for the sender's program tests.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sender_test {

namespace fs = std::filesystem;

// A fresh tree under /tmp: src/ for the files to send, dest/ for the folder they go to.
struct Scratch {
    fs::path root;
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void write(const fs::path& p, const std::string& content) const;
};

std::string slurp(const fs::path& p);

// The names in `dir`, sorted.
std::vector<std::string> listing(const fs::path& dir);

struct Result {
    int status; // the exit status, or 128 + the signal that ended it
    std::string err;
};

// Runs `program` with `args` in `dir`, the environment plus `env`, standard error into
// `err_file`; stdin and stdout as given, and `status_fd` as descriptor 3 when given.
pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& err_file, int in_fd = -1,
            int out_fd = -1, const char* program = SEND_EXE, int status_fd = -1);

// send.exe run to its end from src/, its standard error kept.
Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env);

// The same, under a shell that first runs `setup` (a umask, a ulimit).
Result send_after(const Scratch& s, const std::string& setup, const std::string& name,
                  const std::vector<std::string>& env);

std::string dest_env(const Scratch& s);

} // namespace sender_test
