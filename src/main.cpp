// Wires the command line and the real platform into the program and runs it.
#include "app/command_line.hpp"
#include "app/program.hpp"
#include "bindings/real_platform.hpp"
#include "bindings/start_folder.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Prints an answer on standard output; a script reading it must learn when it was cut short.
int answer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "skeinport: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Everything up to the terminal answers on plain streams, so it works in pipes and scripts.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const skein::CommandLine line = skein::parse_command_line(args);
    switch (line.action) {
    case skein::CommandLine::Action::help:
        return answer(skein::help_text());
    case skein::CommandLine::Action::version:
        return answer(skein::version_line() + "\n");
    case skein::CommandLine::Action::usage_error:
        std::fprintf(stderr, "%s\n%s", line.error.c_str(), skein::usage_text().c_str());
        return 2;
    case skein::CommandLine::Action::run:
        break;
    }
    if (const auto problem = skein::settings_problem(std::getenv("SKEINPORT_PALETTE"),
                                                     std::getenv("SKEINPORT_BLINK"))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    if (line.folder) {
        if (const auto refused = skein::enter_start_folder(*line.folder)) {
            std::fprintf(stderr, "%s\n", refused->c_str());
            return 1;
        }
    }

    std::setlocale(LC_ALL, "");
    skein::Console screen;
    try {
        skein::RealPlatform os(screen);
        auto program = std::make_unique<skein::Program>(os, screen);
        program->catalogue.patterns = line.patterns;
        skein::run_program(*program);
    } catch (const skein::TerminalError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
