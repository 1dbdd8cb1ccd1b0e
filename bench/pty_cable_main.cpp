// pty_cable BAUD LATENCY_MS: a throttled serial cable as a process. Prints the sender's device
// and the receiver's, one line, then relays until its standard input ends or SIGTERM.
#include "pty_cable.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

PtyCable* cable = nullptr;

void stop(int) {
    cable->stop();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: pty_cable BAUD LATENCY_MS (BAUD 0: as fast as the ptys go)\n", stderr);
        return 2;
    }
    const double baud = std::atof(argv[1]);
    PtyCable c(baud > 0 ? baud / 10 : 1e9, std::chrono::milliseconds(std::atoi(argv[2])));
    cable = &c;
    std::signal(SIGTERM, stop);
    std::printf("%s %s\n", c.device().c_str(), c.far_device().c_str());
    std::fflush(stdout);
    std::thread([&c] {
        char b;
        while (read(0, &b, 1) > 0) {
        }
        c.stop();
    }).detach();
    c.run();
}
