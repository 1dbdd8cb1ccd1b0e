// Finding a program along PATH and running it to its end.
#pragma once

#include "platform/platform.hpp"

#include <functional>
#include <optional>
#include <string>

namespace skein::process {

// The first executable regular file named `program` in the directories of `path`, in order;
// an empty entry means the current directory, and nothing else looks there.
std::optional<std::string> find_on_path(const std::string& program, const char* path);

// Runs it with argv {program, argument}, no shell between, and waits. `on_signal` is asked
// while waiting when a signal came in; it may end the program.
RunResult run_and_wait(const std::string& program, const std::string& argument,
                       const std::function<void(int child)>& on_signal);

} // namespace skein::process
