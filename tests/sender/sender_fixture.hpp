// What the sender's tests share: a scratch folder, running send.exe (or its counterparts) as a
// child, and waiting for it within a bound.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sender_test {

namespace fs = std::filesystem;

// A fresh folder with src/ (where send.exe runs) and dest/, removed afterwards.
struct Scratch {
    fs::path root;
    Scratch();
    ~Scratch();
    void write(const fs::path& p, const std::string& content) const;
};

std::string slurp(const fs::path& p);

// Bytes that vary enough for a transfer to show a lost or shifted block.
std::string pattern(size_t size);

struct Child {
    std::vector<std::string> args;
    fs::path dir;
    std::vector<std::string> env; // NAME=VALUE, over the test's own environment
    fs::path err_file;            // standard error, unless err_fd is given
    int in_fd = -1, out_fd = -1, err_fd = -1;
    int status_fd = -1;     // becomes the child's descriptor 3
    bool own_group = false; // its own process group, so a stop signal stops only it
    const char* program = SEND_EXE;
};

pid_t spawn(const Child& c);

// The wait status of `pid` once it ends, or nothing when it has not ended within `seconds`
// (it is then killed, so no test leaves it behind).
std::optional<int> wait_for(pid_t pid, double seconds);

struct Result {
    int status; // exit status, or 128 + the signal that ended it
    std::string err;
};

// send.exe with `args` in src/, its standard error kept, waited for up to a minute.
Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env);

std::string dest_env(const Scratch& s);

} // namespace sender_test
