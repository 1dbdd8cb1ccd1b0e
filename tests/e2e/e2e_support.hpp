// What the end-to-end tests share: the program run from a recording shell.
#pragma once

#include "pty_session.hpp"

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

    void start(const std::string& term = "xterm-256color", std::vector<std::string> env = {}) {
        const std::string s = state.path();
        Options o;
        o.dir = files.path();
        o.term = term;
        o.env = std::move(env);
        o.command = "stty -g > " + s + "/before; " SKEINPORT_BIN "; echo $? > " + s +
                    "/status; stty -g > " + s + "/after; printf 'PROMPT'; exec sleep 60";
        pty = std::make_unique<PtySession>(o);
    }
    bool title_shown() { return pty->wait_for_text(11, 33, "Skeinport v1.1"); }
    bool main_shown(int timeout_ms = 5000) {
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
};

} // namespace e2e
