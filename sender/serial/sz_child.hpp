// sz as a child of send.exe: found on the PATH's absolute entries, run in its own process
// group with its standard error piped back, paused and continued along with send.exe, always
// ended before send.exe is, and killed by the kernel should send.exe die first.
#pragma once

#include <string>
#include <vector>

namespace sender {

// `program` in the absolute entries of `path` (a PATH value; null for the system's default),
// or empty: a relative entry names whatever folder send.exe runs in, which the user browses.
std::string find_on_absolute_path(const std::string& program, const char* path);
// sz along PATH as above; empty, with `error` saying to install it, when it is not there.
std::string sz_program(std::string& error);

class SzChild {
  public:
    SzChild() = default;
    ~SzChild();
    SzChild(const SzChild&) = delete;
    SzChild& operator=(const SzChild&) = delete;

    // Runs `argv` (argv[0] the program's path) on `line` as its standard input and output,
    // and `file`, when given, as its descriptor 3; an error line, or empty.
    std::string start(const std::vector<std::string>& argv, int line, int file = -1);

    // Up to `timeout_ms` for what sz writes on its standard error; appends it to `out`.
    void read_output(int timeout_ms, std::string& out);

    // True once sz has ended, with its wait status in `status`.
    bool ended(int& status);

    void pause();
    void resume();

    // SIGTERM, then SIGKILL after `grace_ms`: sz's own handler may block on a full line.
    void end(int grace_ms = 2000);

  private:
    pid_t pid_ = -1; // also its process group; -1 once it has been waited for
    int err_ = -1;   // the read end of its standard error
};

} // namespace sender
