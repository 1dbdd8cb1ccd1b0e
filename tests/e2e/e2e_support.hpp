// What the end-to-end tests share: the program run from a recording shell.
#pragma once

#include "pty_session.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program run from a shell that records the terminal's modes before and after.
struct Program {
    TempDir files;
    TempDir state;
    std::unique_ptr<PtySession> pty;
    std::string arguments;  // the command line after the program's name, as for sh
    std::string started_in; // the shell's directory; `files` when empty
    std::string setup;      // shell commands run first, such as limits or a terminal size
    std::string launcher;   // a command the program is run under, such as setsid
    int rows = 25, cols = 80;

    void start(const std::string& term = "xterm-256color", std::vector<std::string> env = {}) {
        const std::string s = state.path();
        Options o;
        o.dir = started_in.empty() ? files.path() : started_in;
        o.term = term;
        o.env = std::move(env);
        o.rows = rows;
        o.cols = cols;
        o.command = setup + "stty -g > " + s + "/before; " + launcher + SKEINPORT_BIN " " +
                    arguments + "; echo $? > " + s + "/status; stty -g > " + s +
                    "/after; printf 'PROMPT'; exec sleep 60";
        pty = std::make_unique<PtySession>(o);
    }
    bool title_shown() { return pty->wait_for_text(11, 33, "Skeinport v1.1"); }
    bool main_shown(int timeout_ms = patient_ms) {
        return pty->wait_for_text(24, 13, "The Otter's Perch", timeout_ms);
    }
    void past_title() {
        ASSERT_TRUE(title_shown());
        pty->send("\r");
        ASSERT_TRUE(main_shown());
        pty->settle(100); // the rest of the frame, cursor move included
    }
    bool ended() {
        return pty->wait_for([&] { return !slurp(state.path() + "/after").empty(); });
    }
    bool restored() { return slurp(state.path() + "/after") == slurp(state.path() + "/before"); }
    // The program's own process id (the shell's child); 0 when it is not running.
    int program_pid() {
        const std::string cmd =
            "pgrep -P " + std::to_string(pty->pid()) + " -x skeinport > " + state.path() + "/pid";
        if (std::system(cmd.c_str()) != 0) return 0;
        return std::atoi(slurp(state.path() + "/pid").c_str());
    }
};

// The program with the recording send.exe of the tests first on PATH.
struct Sending : Program {
    TempDir bin;
    std::string record() const { return state.path() + "/args"; }
    // Starts with the sender installed (or not) and `env` for its behaviour.
    void start_with_sender(std::vector<std::string> env = {}, bool install = true,
                           const std::string& term = "xterm-256color") {
        if (install) {
            std::filesystem::copy_file(FAKE_SENDER, bin.path() + "/send.exe");
            std::filesystem::permissions(bin.path() + "/send.exe",
                                         std::filesystem::perms::owner_all);
        }
        env.push_back("PATH=" + bin.path() + ":/usr/bin:/bin");
        env.push_back("RECORD_ARGS=" + record());
        start(term, env);
        past_title();
    }
};

// The program with a shell script as send.exe; $STATE is a folder the script may write to.
struct Scripted : Program {
    TempDir bin;
    void start_with_script(const std::string& body, std::vector<std::string> env = {}) {
        bin.executable("send.exe", "#!/bin/sh\n" + body);
        env.push_back("PATH=" + bin.path() + ":/usr/bin:/bin");
        env.push_back("STATE=" + state.path());
        start("xterm-256color", env);
        past_title();
    }
    // Marks the first file and sends it; true once its progress screen shows.
    bool send_first() {
        pty->send(" \r");
        return pty->wait_for_text(10, 35, "is now porting to your AMIGA!");
    }
    // The bar's two rows, screen columns 17 to 63.
    std::string bar() { return pty->row(13, 17, 47); }
    std::string figures() { return pty->row(14, 17, 47); }
    bool bar_ends_with(const std::string& percent, int timeout_ms = patient_ms) {
        return pty->wait_for([&] { return bar().find(percent) != std::string::npos; }, timeout_ms);
    }
    // The chime is over and the next pass has drawn page 1 afresh.
    bool back_on_page_one(int timeout_ms = patient_ms) {
        return pty->wait_for([&] { return pty->row(5, 12, 5) == "A.TXT"; }, timeout_ms);
    }
};

// Nanoseconds a process has run on a processor.
inline long long cpu_ns(int pid) {
    return std::atoll(slurp("/proc/" + std::to_string(pid) + "/schedstat").c_str());
}

// Kilobytes of the peak resident set of a running process.
inline long peak_rss_kb(int pid) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace e2e
