// A serial cable made of two pseudo-terminal pairs and a relay between their masters: bytes
// go at a set rate each way and arrive a set latency after they left, as on a UART behind a
// USB adapter. One end is the device a sender opens, the other the receiver's line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <termios.h>

class PtyCable {
  public:
    // `bytes_per_second` each way (a baud rate over 10, for 8N1), `latency` each way.
    PtyCable(double bytes_per_second, std::chrono::milliseconds latency = {});
    ~PtyCable();
    PtyCable(const PtyCable&) = delete;
    PtyCable& operator=(const PtyCable&) = delete;

    // The device the sender opens, and the far end's slave, raw, for the receiver.
    const std::string& device() const { return device_; }
    const std::string& far_device() const { return far_device_; }
    int far() const { return far_s_; }

    // Relays until stop() is called (from another thread or a signal handler).
    void run();
    void stop() { done_ = true; }
    // From now on nothing moves either way, as on a cable pulled out.
    void stall() { stalled_ = true; }
    // Bytes that have reached the far end.
    std::uint64_t carried() const { return carried_; }

  private:
    double rate_;
    std::chrono::milliseconds latency_;
    int line_m_ = -1, line_s_ = -1, far_m_ = -1, far_s_ = -1;
    std::string device_, far_device_;
    std::atomic<bool> done_{false}, stalled_{false};
    std::atomic<std::uint64_t> carried_{0};
};
