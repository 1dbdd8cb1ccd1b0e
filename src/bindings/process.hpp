// Finding a program along PATH and running it to its end, with its status channel.
#pragma once

#include "bindings/sender_terminal.hpp"
#include "platform/platform.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace skein::process {

// The first executable regular file named `program` in the directories of `path`, in order;
// an empty entry means the current directory, and nothing else looks there.
std::optional<std::string> find_on_path(const std::string& program, const char* path);

// Our environment with the status channel named in it, built once for every run.
class SenderEnvironment {
  public:
    SenderEnvironment();
    char* const* envp() const { return pointers_.data(); }

  private:
    std::string channel_;
    std::vector<char*> pointers_;
};

// What the run tells while it waits.
struct RunWatch {
    std::function<void(std::string_view)> heard; // bytes from the status channel
    // After new bytes, at most every 100 ms, and when the milliseconds it last returned have
    // passed (none when negative), the screen presented after. Once more after the child's
    // end, when its last lines came, with `present` false: the caller presents what follows.
    std::function<int(bool present)> update;
    // The sender's screen changed, at most every 100 ms when nothing else is drawn: draw it
    // and present.
    std::function<void()> redraw;
    std::function<void()> resized; // the terminal changed size
};

// Runs it with argv {program, argument}, no shell between, as the session leader of
// `terminal`, and waits for its end, not for its channel's: a grandchild may hold that open.
// A signal to end the program ends the child's group (SIGKILL 2 s later), and the run
// returns; the signal stays pending for the caller.
RunResult run_and_wait(const std::string& program, const std::string& argument,
                       const SenderEnvironment& env, SenderTerminal& terminal,
                       const RunWatch& watch);

} // namespace skein::process
