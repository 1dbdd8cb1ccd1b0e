// The sender's one clock for throttling lines: steady, in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace sender {

inline std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace sender
