// What the serial tests share: a throttled pseudo-terminal cable with rz on its far end, and
// send.exe started on it with or without a status channel.
#pragma once

#include "pty_cable.hpp"
#include "sender_support.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace sender_test {

// What 19200 baud really carries, and a line faster than any transfer here needs.
constexpr double slow = 1920;
constexpr double fast = 500000;

// A PtyCable relaying on a thread of the test. The line starts with settings no transfer would
// use (9600 baud, cooked, XON/XOFF on), so that putting them back shows.
class Cable {
  public:
    explicit Cable(double rate, std::chrono::milliseconds latency = {});
    ~Cable();
    const std::string& device() const { return cable_.device(); }
    int far() const { return cable_.far(); }
    const termios& found() const { return found_; }
    std::uint64_t carried() const { return cable_.carried(); }
    void stall() { cable_.stall(); }
    // Waits up to `seconds` for `bytes` to have reached the receiver's end.
    bool wait_carried(std::uint64_t bytes, double seconds) const;

  private:
    PtyCable cable_;
    termios found_{};
    std::thread relay_;
};

termios settings_of(const std::string& device);
void expect_same_settings(const termios& a, const termios& b);

// Processes other than this test that have `device` open.
std::vector<pid_t> holders(const std::string& device);

// The one holder of the cable's device that is not send.exe `sender`: its sz, or -1.
pid_t sz_of(const Cable& c, pid_t sender);

// The state letter of a process (R, S, T, ...), or 0 when it is gone.
char state_of(pid_t pid);
bool wait_state(pid_t pid, char state, double seconds);

// rz on the cable's far end, receiving into amiga/.
struct Receiver {
    pid_t pid;
    fs::path dir;
    Receiver(const Scratch& s, const Cable& c,
             const std::vector<std::string>& args = {"rz", "-b", "-y"});
    ~Receiver() { finish(); }
    // Ends rz. It has closed the file once sz has called it complete; it may still wait for
    // the protocol's last two bytes, which sz can flush away at exit before the relay passes
    // them on.
    void finish();
};

// Where send.exe is told to keep its temporary link folders: tmp/ in the scratch tree.
std::string tmp_env(const Scratch& s);

// The exit status of a wait status, 128 + the signal that ended it, or -1 for none.
int exit_status(const std::optional<int>& st);

struct SendOptions {
    bool channel = false;     // a status channel on descriptor 3, read by channel()
    bool reader_gone = false; // the channel's reader closed before send.exe starts
    bool own_group = false; // a process group of its own, so a stop signal stops only it
    int err_fd = -1;        // standard error there, else into the scratch tree's err
    std::vector<std::string> before{}; // a program send.exe runs under, its arguments first
};

// send.exe sending `name` from src/ over the cable, the cable and tmp/ added to `env`.
class Sending {
  public:
    Sending(const Scratch& s, const std::string& name, const Cable& c,
            std::vector<std::string> env, const SendOptions& o = {});
    ~Sending();
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
    pid_t pid() const { return pid_; }
    // Its exit status once it ends within `seconds`, else -1 (it is then killed).
    int status(double seconds = 30);
    // The wait status itself, for a test of how it ended.
    std::optional<int> wait(double seconds);
    // The wait status once it has ended, without waiting.
    std::optional<int> ended();
    // Every line on the channel, once send.exe has ended.
    std::string channel();
    // The channel's read end, for a test that reads it as it goes.
    int channel_fd() const { return channel_; }
    // What it wrote on standard error.
    std::string err() const { return slurp(err_file_); }

  private:
    pid_t pid_ = -1;
    int channel_ = -1;
    fs::path err_file_;
};

} // namespace sender_test
