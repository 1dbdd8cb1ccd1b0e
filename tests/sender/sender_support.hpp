// Running the built send.exe in a scratch tree of its own, for the sender's program tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
    void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) const;
};

// A tmpfs of `size` (as mount's size=, "4m") mounted at `at` while it lives, to stand in for a
// small or full host file system; `why` says why not when it could not be (not root).
struct SmallFileSystem {
    fs::path at;
    std::string why;
    SmallFileSystem(fs::path where, const std::string& size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    // Fills what room is left with a file `name` of zeros.
    void fill(const std::string& name) const;
};

// `bytes` as a sparse file at `p`: its pages of zeros left as holes, as a hardfile made with
// `truncate` and written by an emulator is.
void write_sparse(const fs::path& p, const std::vector<std::uint8_t>& bytes);

std::string slurp(const fs::path& p);

// The names in `dir`, sorted.
std::vector<std::string> listing(const fs::path& dir);

// Bytes that vary enough for a transfer to show a lost or shifted block.
std::string pattern(size_t size);

struct Result {
    int status; // the exit status, or 128 + the signal that ended it
    std::string err;
    std::string out; // standard output, where send() kept it
};

// A program to start, and how.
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

// The child's pid, or -1 when it could not be started.
pid_t spawn(const Child& c);

// Sends `signal` to the child `pid` only: nothing when it is not a child's pid (0, -1).
void signal_child(pid_t pid, int signal);

// Runs `program` with `args` in `dir`, the environment plus `env`, standard error into
// `err_file`; stdin and stdout as given, and `status_fd` as descriptor 3 when given.
pid_t spawn(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& err_file, int in_fd = -1,
            int out_fd = -1, const char* program = SEND_EXE, int status_fd = -1);

// The wait status of `pid` once it ends, or nothing when it has not ended within `seconds`
// (it is then killed, so no test leaves it behind).
std::optional<int> wait_for(pid_t pid, double seconds);

// send.exe run to its end from src/ (a minute at most), its standard error and output kept.
Result send(const Scratch& s, const std::vector<std::string>& args,
            const std::vector<std::string>& env);

// The same, under a shell that first runs `setup` (a umask, a ulimit).
Result send_after(const Scratch& s, const std::string& setup, const std::string& name,
                  const std::vector<std::string>& env);

std::string dest_env(const Scratch& s);

} // namespace sender_test
