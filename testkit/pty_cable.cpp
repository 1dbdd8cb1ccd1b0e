// The relay of a pseudo-terminal cable: each direction reads what its credit of time allows,
// holds it for the latency, then writes it on.
#include "pty_cable.hpp"

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int open_master() {
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) throw std::runtime_error("no pty");
    return m;
}

// One way along the cable.
struct Direction {
    int from, to;
    double credit = 0;
    std::deque<std::pair<Clock::time_point, std::string>> in_flight;

    // Bytes delivered by this step.
    std::size_t step(double rate, std::chrono::milliseconds latency, Clock::duration elapsed,
                     Clock::time_point now) {
        // A few milliseconds of credit at most: a UART sends no faster after a pause.
        credit = std::min(credit + std::chrono::duration<double>(elapsed).count() * rate,
                          std::max(rate / 200, 16.0));
        char buf[4096];
        if (credit >= 1) {
            const auto want = std::min(sizeof buf, static_cast<std::size_t>(credit));
            const ssize_t n = read(from, buf, want);
            if (n > 0) {
                credit -= static_cast<double>(n);
                in_flight.emplace_back(now + latency, std::string(buf, static_cast<size_t>(n)));
            }
        }
        std::size_t delivered = 0;
        while (!in_flight.empty() && in_flight.front().first <= now) {
            std::string& bytes = in_flight.front().second;
            const ssize_t n = write(to, bytes.data(), bytes.size());
            if (n <= 0) break;
            delivered += static_cast<std::size_t>(n);
            bytes.erase(0, static_cast<std::size_t>(n));
            if (!bytes.empty()) break;
            in_flight.pop_front();
        }
        return delivered;
    }
};

} // namespace

PtyCable::PtyCable(double bytes_per_second, std::chrono::milliseconds latency)
    : rate_(bytes_per_second), latency_(latency) {
    line_m_ = open_master();
    far_m_ = open_master();
    device_ = ptsname(line_m_);
    far_device_ = ptsname(far_m_);
    // Held open here, so the device outlives each sender that opens and closes it.
    line_s_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    far_s_ = open(far_device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(far_s_, &t);
    cfmakeraw(&t);
    tcsetattr(far_s_, TCSANOW, &t);
}

PtyCable::~PtyCable() {
    for (const int fd : {line_m_, line_s_, far_m_, far_s_})
        close(fd);
}

void PtyCable::run() {
    Direction out{line_m_, far_m_, 0, {}}, back{far_m_, line_m_, 0, {}};
    auto last = Clock::now();
    while (!done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = Clock::now();
        const auto elapsed = now - last;
        last = now;
        if (stalled_) continue;
        carried_ += out.step(rate_, latency_, elapsed, now);
        back.step(rate_, latency_, elapsed, now);
    }
}
