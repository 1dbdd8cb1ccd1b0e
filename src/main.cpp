// Wires the real platform into the program and runs it.
#include "app/program.hpp"
#include "bindings/real_platform.hpp"

#include <clocale>
#include <cstdio>
#include <memory>

int main() {
    std::setlocale(LC_ALL, "");
    skein::Console screen;
    try {
        skein::RealPlatform os(screen);
        auto program = std::make_unique<skein::Program>(os, screen);
        skein::run_program(*program);
    } catch (const skein::TerminalError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
