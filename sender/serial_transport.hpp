// Sending a file over a serial line by ZMODEM, with sz from lrzsz.
#pragma once

#include <string>

namespace sender {

struct SerialSettings {
    int baud = 19200;
    bool hardware_flow = false;
    int timeout_s = 120; // the whole transfer, so an absent receiver cannot hold the batch
};

// Returns an error line, or an empty string when sz reported success.
std::string send_over_serial(const std::string& name, const std::string& device,
                             const SerialSettings& s);

// The termios speed constant for a baud rate, or 0 when the rate is not one.
unsigned speed_constant(int baud);

} // namespace sender
